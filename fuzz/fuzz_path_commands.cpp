// Runs the path commands' logic on arbitrary text, one path per line (the first line is
// "the" path, the second doubles as an extension), for a fixed user profile. Besides
// crashes it checks two promises: a path resolved beneath the resource folder stays in it
// on the host, and resolve always ends at an absolute path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "commands/path/PathCommands.h"

using namespace kesto;
using namespace kesto::commands::path;
using kesto::fuzz::require;

namespace {

constexpr std::string_view IDENTIFIER = "com.talvo.tourmanagement";
constexpr std::string_view RESOURCE_HOST_FOLDER = "/opt/talvo";

paths::HostProfile const& profile()
{
    static paths::HostProfile const profile = [] {
        paths::HostEnvironment environment;
        environment.user_name = "bob";
        environment.home = "/home/bob";
        environment.tmpdir = "/tmp";
        environment.current_folder = "/home/bob/work";
        environment.executable_path = std::string(RESOURCE_HOST_FOLDER) + "/talvo";
        return paths::HostProfile(std::move(environment));
    }();
    return profile;
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> found;
    for (;;) {
        auto const end = text.find('\n');
        found.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return found;
        text.remove_prefix(end + 1);
    }
}

bool within_resource_folder(std::string_view host_path)
{
    return host_path == RESOURCE_HOST_FOLDER || (host_path.starts_with(RESOURCE_HOST_FOLDER) && host_path[RESOURCE_HOST_FOLDER.size()] == '/');
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const elements = lines(input);
    std::string_view const path = elements.front();
    std::optional<std::string_view> const ext = elements.size() > 1 ? std::optional<std::string_view>(elements[1]) : std::nullopt;

    (void)normalize(path);
    (void)join(elements);
    (void)dirname(path);
    (void)extname(path);
    (void)basename(path, ext);
    (void)is_absolute(path);

    auto const resolved = resolve(profile(), elements);
    require(resolved && is_absolute(*resolved), "resolve did not end at an absolute path", input);

    for (int64_t code = 1; code <= 23; ++code) {
        auto const base = base_directory_from_code(code).value();
        auto const directory = resolve_directory(profile(), IDENTIFIER, base, path);
        if (base != BaseDirectory::Resource || !directory)
            continue;
        auto const host_path = profile().to_host_path(*directory);
        require(host_path && within_resource_folder(*host_path), "a resource path leaves the resource folder", input);
    }
    return 0;
}
