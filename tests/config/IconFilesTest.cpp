/*
 * Reads each icon file that the bundle settings list, from the source tree, and checks its binary
 * headers. Each PNG's signature and IHDR chunk must describe a square 8-bit RGBA image of the size
 * its name states. The ICO directory must list six PNG entries of the given sizes in order. The
 * ICNS elements must be PNGs that tile the file exactly. The byte readers use at(), so a short
 * file fails the test instead of reading past the buffer.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/AppSettings.h"

using namespace kesto::config;

namespace {

std::vector<uint8_t> read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened yields an empty vector, which
    // the later size checks catch.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t little_endian(std::vector<uint8_t> const& data, size_t offset, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t { data.at(offset + i) } << (8 * i);
    return value;
}

uint32_t big_endian(std::vector<uint8_t> const& data, size_t offset)
{
    // The first byte is the most significant.
    return uint32_t { data.at(offset) } << 24 | uint32_t { data.at(offset + 1) } << 16 | uint32_t { data.at(offset + 2) } << 8
        | data.at(offset + 3);
}

constexpr std::array<uint8_t, 8> PNG_SIGNATURE { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

// Checks a PNG's signature and header: square, of the given size, 8-bit RGBA.
void expect_rgba_png(std::vector<uint8_t> const& data, size_t offset, uint32_t size, std::string const& what)
{
    // 33 bytes cover the 8-byte signature, the chunk length, the IHDR tag, width at 16, height at
    // 20, and the depth and colour-type bytes at 24 and 25.
    ASSERT_GE(data.size(), offset + 33) << what;
    EXPECT_TRUE(std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), data.begin() + offset)) << what;
    EXPECT_EQ(std::memcmp(data.data() + offset + 12, "IHDR", 4), 0) << what;
    EXPECT_EQ(big_endian(data, offset + 16), size) << what;
    EXPECT_EQ(big_endian(data, offset + 20), size) << what;
    EXPECT_EQ(data[offset + 24], 8) << what << ": bit depth";
    EXPECT_EQ(data[offset + 25], 6) << what << ": colour type RGBA";
}

}

TEST(IconFiles, EveryConfiguredIconFileExists)
{
    for (auto const& name : app_settings().bundle.icon)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(KESTO_SOURCE_DIR) / name)) << name;
}

TEST(IconFiles, PngFilesHaveTheSizesTheirNamesSay)
{
    struct Case {
        char const* name;
        uint32_t size;
    };
    Case const cases[] = { { "32x32.png", 32 }, { "128x128.png", 128 }, { "128x128@2x.png", 256 } };
    for (auto const& test_case : cases)
        expect_rgba_png(read_file(std::filesystem::path(KESTO_SOURCE_DIR) / "icons" / test_case.name), 0, test_case.size, test_case.name);
}

TEST(IconFiles, IcoHoldsSixPngImagesInOrder)
{
    auto const ico = read_file(std::filesystem::path(KESTO_SOURCE_DIR) / "icons" / "icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(little_endian(ico, 0, 2), 0u) << "reserved";
    EXPECT_EQ(little_endian(ico, 2, 2), 1u) << "type: icon";
    ASSERT_EQ(little_endian(ico, 4, 2), 6u) << "image count";

    constexpr uint32_t sizes[] = { 32, 16, 24, 48, 64, 256 };
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // The directory header is 6 bytes and each entry is 16, so entry i starts at 6 + 16*i.
        size_t const entry = 6 + 16 * i;
        std::string const what = "entry " + std::to_string(i);
        // A size byte of 0 means 256 pixels.
        EXPECT_EQ(ico.at(entry), sizes[i] % 256) << what;
        EXPECT_EQ(ico.at(entry + 1), sizes[i] % 256) << what;
        EXPECT_EQ(little_endian(ico, entry + 4, 2), 1u) << what << ": planes";
        EXPECT_EQ(little_endian(ico, entry + 6, 2), 32u) << what << ": bits per pixel";
        // Bytes 8 to 11 of an entry hold the image length, and bytes 12 to 15 hold its offset from
        // the start of the file.
        uint32_t const length = little_endian(ico, entry + 8, 4);
        uint32_t const offset = little_endian(ico, entry + 12, 4);
        // The sum is widened to size_t so that offset plus length cannot wrap before the
        // comparison.
        ASSERT_LE(size_t { offset } + length, ico.size()) << what;
        expect_rgba_png(ico, offset, sizes[i], what);
    }
}

TEST(IconFiles, IcnsElementsFillTheFileAndHoldPngs)
{
    auto const icns = read_file(std::filesystem::path(KESTO_SOURCE_DIR) / "icons" / "icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::memcmp(icns.data(), "icns", 4), 0);
    // The header's length field must equal the size of the whole file.
    EXPECT_EQ(big_endian(icns, 4), icns.size());

    struct Element {
        char const* type;
        uint32_t size;
    };
    Element const elements[] = { { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 }, { "ic07", 128 }, { "ic08", 256 }, { "ic09", 512 } };
    // Elements start after the 8-byte header. Each element's length includes its own 8-byte type
    // and length, which is why the PNG sits at offset + 8 and offset advances by length.
    size_t offset = 8;
    for (auto const& element : elements) {
        ASSERT_LE(offset + 8, icns.size()) << element.type;
        EXPECT_EQ(std::memcmp(icns.data() + offset, element.type, 4), 0) << element.type;
        uint32_t const length = big_endian(icns, offset + 4);
        expect_rgba_png(icns, offset + 8, element.size, element.type);
        offset += length;
    }
    EXPECT_EQ(offset, icns.size());
}
