#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/Image.h"
#include "base/Json.h"
#include "base/Result.h"
#include "commands/resources/HandleTable.h"

namespace kesto::commands::image {

inline constexpr char const* FOUND_FILE_PATH = "expected RGBA image data, found a file path";
inline constexpr char const* FOUND_RAW_BYTES = "expected RGBA image data, found raw bytes";

// A JSON array of byte values (integers 0 to 255).
struct ByteArray {
    std::vector<uint8_t> bytes;

    static Result<ByteArray> from_json(Json const&);
};

// An image as a command argument. The value is read as the first of these forms that
// fits: a file path (a string), encoded file bytes (an array of bytes), the handle of an
// image (a number), or raw pixels ({"rgba": […], "width": w, "height": h}). A value that
// fits none is an argument error.
struct ImageArgument {
    struct FilePath {
        std::string path;
    };
    struct EncodedBytes {
        std::vector<uint8_t> bytes;
    };
    struct Pixels {
        std::vector<uint8_t> rgba;
        uint32_t width { 0 };
        uint32_t height { 0 };
    };

    std::variant<FilePath, EncodedBytes, resources::Rid, Pixels> value;

    static Result<ImageArgument> from_json(Json const&);

    // The image the argument names. No decoder for encoded images is built in, so paths
    // and bytes are refused; a handle must name an image in the table searched; pixels
    // make a new image, stored as given.
    Result<std::shared_ptr<Image const>> resolve(resources::HandleTable const& table) &&;
};

}
