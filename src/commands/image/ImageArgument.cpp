/*
 * Turns JSON command arguments into byte arrays and image arguments, and resolves an image
 * argument into a shared image. read_bytes checks the bytes for both ByteArray and the
 * encoded-bytes form, and read_pixels builds the pixel form from those bytes and two u32 fields.
 * ImageArgument::from_json picks the form. resolve later refuses paths and bytes, looks handles up
 * in a handle table, and wraps pixels in a new image.
 */
#include "commands/image/ImageArgument.h"

#include "bridge/Arguments.h"
#include "commands/image/ImageResource.h"

namespace kesto::commands::image {

namespace {

// The array's byte values, or none when it is not an array of bytes.
Result<std::vector<uint8_t>> read_bytes(Json const& value)
{
    if (!value.is_array())
        return failure(bridge::Arguments::invalid_type(value, "a sequence of bytes"));
    std::vector<uint8_t> bytes;
    bytes.reserve(value.size());
    for (auto const& element : value) {
        // Integers above 255 and negative integers get the integer message; anything else gets the
        // type message. So 256 or -1 give "invalid value: integer `256`, expected u8", while 1.5
        // or "a" give an invalid-type error.
        if (element.is_number_unsigned() && element.get<uint64_t>() <= 255) {
            bytes.push_back(static_cast<uint8_t>(element.get<uint64_t>()));
            continue;
        }
        if (element.is_number_integer())
            return failure("invalid value: integer `" + element.dump() + "`, expected u8");
        return failure(bridge::Arguments::invalid_type(element, "u8"));
    }
    return bytes;
}

std::optional<ImageArgument::Pixels> read_pixels(Json const& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto const rgba = value.find("rgba");
    auto const width = value.find("width");
    auto const height = value.find("height");
    if (rgba == value.end() || width == value.end() || height == value.end())
        return std::nullopt;
    auto bytes = read_bytes(*rgba);
    auto width_value = bridge::decode_u32(*width);
    auto height_value = bridge::decode_u32(*height);
    // Any field error is dropped here, so a malformed pixel object ends in from_json's general
    // failure rather than a message about the field.
    if (!bytes || !width_value || !height_value)
        return std::nullopt;
    return ImageArgument::Pixels { std::move(*bytes), *width_value, *height_value };
}

}

Result<ByteArray> ByteArray::from_json(Json const& value)
{
    auto bytes = read_bytes(value);
    if (!bytes)
        return std::unexpected(bytes.error());
    return ByteArray { std::move(*bytes) };
}

Result<ImageArgument> ImageArgument::from_json(Json const& value)
{
    if (value.is_string())
        return ImageArgument { FilePath { value.get<std::string>() } };
    // An array that is not all bytes, or a number that does not fit u32, falls through to the
    // later forms and, matching none, to the general failure.
    if (value.is_array()) {
        if (auto bytes = read_bytes(value))
            return ImageArgument { EncodedBytes { std::move(*bytes) } };
    }
    if (value.is_number()) {
        if (auto rid = bridge::decode_u32(value))
            return ImageArgument { *rid };
    }
    if (auto pixels = read_pixels(value))
        return ImageArgument { std::move(*pixels) };
    return failure("data did not match any image form: a path, encoded bytes, a resource id or {\"rgba\", \"width\", \"height\"}");
}

Result<std::shared_ptr<Image const>> ImageArgument::resolve(resources::HandleTable const& table) &&
{
    if (std::holds_alternative<FilePath>(value))
        return failure(FOUND_FILE_PATH);
    if (std::holds_alternative<EncodedBytes>(value))
        return failure(FOUND_RAW_BYTES);
    if (auto const* rid = std::get_if<resources::Rid>(&value)) {
        auto image = table.get<ImageResource>(*rid);
        if (!image)
            return std::unexpected(image.error());
        return (*image)->image();
    }
    auto& pixels = std::get<Pixels>(value);
    return std::make_shared<Image const>(Image::unchecked(std::move(pixels.rgba), pixels.width, pixels.height));
}

}
