// kesto_bundle_marker EXECUTABLE SUFFIX
//
// Overwrites the suffix of the packaging marker in EXECUTABLE with SUFFIX (DEB, RPM, APP,
// MSI or NSS name a package kind; anything else makes the program report none), in place.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/app/PackagingMarker.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EXECUTABLE SUFFIX\n", argv[0]);
        return 2;
    }
    std::string const path = argv[1];
    std::string file;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (auto rewritten = kesto::commands::app::rewrite_packaging_marker(file, argv[2]); !rewritten) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), rewritten.error().message.c_str());
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out || !out.write(file.data(), static_cast<std::streamsize>(file.size()))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
