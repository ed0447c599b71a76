#pragma once

#include <string>

#include "config/SemanticVersion.h"

namespace kesto::config {

// What the program says about itself as a package; the app commands report its name and
// version.
struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

PackageInfo package_info();

}
