#pragma once

#include <filesystem>

#include "base/Result.h"

namespace kesto {

// Makes the folder, and every missing parent, readable by its owner only (mode 0700), so
// that what the program keeps there (the profile, the automation port file) is no one
// else's to read. Folders that exist already are left as they are.
Result<void> create_private_folder(std::filesystem::path const& folder);

}
