/*
 * write_profile_preferences first makes sure the Default profile folder exists, then reads its
 * Preferences file through read_preferences. It overlays each owned preference through set_path
 * and writes the result to a temporary file, which is renamed over the old one. A missing file
 * starts from an empty object, and an owned value replaces whatever the file held at the same
 * path.
 */
#include "shell/webview/chromium/ProfilePreferences.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/PrivateFolder.h"

namespace kesto::webview::chromium {

static constexpr char const* PROFILE = "Default";
static constexpr char const* PREFERENCES_FILE = "Preferences";

Json const& owned_profile_preferences()
{
    static Json const preferences {
        // 1: no incognito windows, and no key or menu item that offers one.
        { "incognito.mode_availability", 1 },
        { "credentials_enable_service", false },
        { "profile.password_manager_enabled", false },
        { "translate.enabled", false },
        { "browser.enable_spellchecking", false },
        { "spellcheck.use_spelling_service", false },
        { "safebrowsing.enabled", false },
        { "search.suggest_enabled", false },
        { "alternate_error_pages.enabled", false },
        { "settings.a11y.enable_accessibility_image_labels", false },
        { "media_router.enable_media_router", false },
    };
    return preferences;
}

namespace {

// Sets a dotted path, making (or replacing) the objects on the way.
void set_path(Json& root, std::string const& path, Json const& value)
{
    // Example: "safebrowsing.enabled" makes root["safebrowsing"] an object, replacing a value that
    // is not one, and sets its "enabled". A path with no dot, such as
    // "credentials_enable_service", is set on root itself.
    Json* node = &root;
    size_t start = 0;
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
        Json& child = (*node)[path.substr(start, dot - start)];
        if (!child.is_object())
            child = Json::object();
        node = &child;
        start = dot + 1;
    }
    (*node)[path.substr(start)] = value;
}

Result<Json> read_preferences(std::filesystem::path const& file)
{
    std::error_code error;
    // A file whose existence cannot be checked counts as missing here.
    if (!std::filesystem::exists(file, error))
        return Json::object();
    std::ifstream input(file, std::ios::binary);
    if (!input)
        return failure("cannot read " + file.string());
    std::ostringstream text;
    text << input.rdbuf();
    // Parsing runs without exceptions. Text that is not JSON comes back discarded, and like valid
    // JSON that is not an object, it is set aside below.
    Json parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_object())
        return parsed;
    std::filesystem::path bad = file;
    bad += ".bad";
    std::filesystem::rename(file, bad, error);
    if (error)
        return failure("cannot set aside the unreadable " + file.string() + ": " + error.message());
    return Json::object();
}

}

Result<void> write_profile_preferences(std::filesystem::path const& user_data_folder)
{
    auto const folder = user_data_folder / PROFILE;
    if (auto created = create_private_folder(folder); !created)
        return created;
    auto const file = folder / PREFERENCES_FILE;
    auto preferences = read_preferences(file);
    if (!preferences)
        return std::unexpected(preferences.error());
    for (auto const& [path, value] : owned_profile_preferences().items())
        set_path(*preferences, path, value);

    // Written whole next to the file and then put in its place: a crash midway leaves the
    // old file, never half of one.
    std::filesystem::path partial = file;
    partial += ".kesto-new";
    {
        // The inner scope closes the stream before the rename moves the file.
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        output << preferences->dump();
        if (!output.flush())
            return failure("cannot write " + partial.string());
    }
    std::error_code error;
    // The new file gets owner read and write only before it replaces the old one.
    std::filesystem::permissions(partial, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    std::filesystem::rename(partial, file, error);
    if (error)
        return failure("cannot write " + file.string() + ": " + error.message());
    return {};
}

}
