#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesto::paths {

// The folder that user-dirs.dirs gives for `key` (such as "XDG_DESKTOP_DIR"). Its lines
// read KEY="$HOME/name" or KEY="/absolute/path"; any other value is not a folder and is
// ignored, as are comments. The last line for a key wins, as when a shell sources the
// file. None when the text has no usable line for the key.
std::optional<std::string> user_dir(std::string_view file_text, std::string_view key, std::string_view home);

}
