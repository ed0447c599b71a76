#include "base/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace kesto {

Result<void> create_private_folder(std::filesystem::path const& folder)
{
    std::error_code error;
    auto const absolute = std::filesystem::absolute(folder, error);
    if (error)
        return failure(error.message());
    std::vector<std::filesystem::path> missing;
    for (auto path = absolute; !std::filesystem::exists(path, error) && path != path.parent_path(); path = path.parent_path())
        missing.push_back(path);
    // Outermost first. mkdir applies the mode as it creates, where a later chmod would
    // leave the folder open for a moment (the umask can only narrow it further).
    for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
        if (::mkdir(path->c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return failure("cannot create " + path->string() + ": " + std::strerror(errno));
    }
    if (!std::filesystem::is_directory(absolute, error))
        return failure(absolute.string() + " is not a folder");
    return {};
}

}
