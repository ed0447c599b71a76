// Usage: kesto_icon_pixels <input.png> <output.cpp> <width> <height>
//
// Decodes the PNG into 8-bit RGBA (not premultiplied, rows top to bottom) and writes a C++
// source that defines `kesto::config::default_icon_pixels()` over one constant block.
// Fails, and so fails the build, unless the picture is exactly width × height pixels.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int fail(std::string const& message)
{
    std::cerr << "kesto_icon_pixels: " << message << '\n';
    return EXIT_FAILURE;
}

bool parse_dimension(char const* text, uint32_t& out)
{
    char* end = nullptr;
    unsigned long const value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value == 0 || value > 4096)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc != 5)
        return fail("usage: kesto_icon_pixels <input.png> <output.cpp> <width> <height>");
    std::string const input = argv[1];
    std::filesystem::path const output = argv[2];
    uint32_t expected_width = 0;
    uint32_t expected_height = 0;
    if (!parse_dimension(argv[3], expected_width) || !parse_dimension(argv[4], expected_height))
        return fail("width and height must be numbers from 1 to 4096");

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, input.c_str()))
        return fail(input + ": " + image.message);
    if (image.width != expected_width || image.height != expected_height) {
        png_image_free(&image);
        return fail(input + ": the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height)
            + " pixels, expected " + std::to_string(expected_width) + " x " + std::to_string(expected_height));
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return fail(input + ": " + image.message);

    size_t const expected_bytes = size_t { expected_width } * expected_height * 4;
    if (pixels.size() != expected_bytes)
        return fail(input + ": decoded " + std::to_string(pixels.size()) + " bytes, expected " + std::to_string(expected_bytes));

    std::filesystem::create_directories(output.parent_path());
    std::filesystem::path const temporary = output.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "// Generated at build time by kesto_icon_pixels from " << std::filesystem::path(input).filename().string()
            << ". Do not edit.\n\n"
            << "#include \"config/DefaultIconPixels.h\"\n\n"
            << "namespace kesto::config {\n\n"
            << "namespace {\n\n"
            << "constexpr uint8_t s_pixels[] = {\n";
        char cell[8];
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % 16 == 0)
                out << "   ";
            std::snprintf(cell, sizeof cell, " 0x%02x,", pixels[i]);
            out << cell;
            if (i % 16 == 15 || i + 1 == pixels.size())
                out << '\n';
        }
        out << "};\n\n"
            << "}\n\n"
            << "static_assert(sizeof(s_pixels) == DEFAULT_ICON_BYTE_COUNT, \"the icon's pixels do not fill the declared size\");\n\n"
            << "std::span<uint8_t const, DEFAULT_ICON_BYTE_COUNT> default_icon_pixels()\n"
            << "{\n"
            << "    return s_pixels;\n"
            << "}\n\n"
            << "}\n";
        if (!out)
            return fail(temporary.string() + ": cannot write");
    }
    std::filesystem::rename(temporary, output);
    return EXIT_SUCCESS;
}
