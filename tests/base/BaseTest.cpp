#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "base/Json.h"
#include "base/OneShot.h"
#include "base/RandomBytes.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "base/WorkerPool.h"
#include "base/Z85.h"

using namespace kesto;

TEST(Z85, EncodesTheRfcTestVector)
{
    std::array<uint8_t, 8> const bytes { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    EXPECT_EQ(z85_encode(bytes).value(), "HelloWorld");
}

TEST(Z85, RefusesLengthsThatAreNotMultiplesOfFour)
{
    std::array<uint8_t, 3> const bytes { 1, 2, 3 };
    EXPECT_FALSE(z85_encode(bytes).has_value());
}

TEST(Z85, EncodesAllZeroAndAllOneBytesAtTheAlphabetEdges)
{
    std::array<uint8_t, 4> zeros {};
    std::array<uint8_t, 4> ones { 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(z85_encode(zeros).value(), "00000");
    EXPECT_EQ(z85_encode(ones).value(), "%nSc0");
}

TEST(RandomBytes, TwoDrawsDiffer)
{
    std::array<uint8_t, 16> first {};
    std::array<uint8_t, 16> second {};
    fill_random_bytes(first);
    fill_random_bytes(second);
    EXPECT_NE(first, second);
}

TEST(JsonText, FloatsKeepAFractionAndNonFiniteBecomesNull)
{
    struct Case {
        Json value;
        char const* text;
    };
    Case const cases[] = {
        { 1.0, "1.0" },
        { 1.5, "1.5" },
        { 0.1, "0.1" },
        { -2.0, "-2.0" },
        { 1e300, "1e+300" },
        { 3, "3" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(to_json_text(test_case.value), test_case.text);
}

TEST(JsonText, ObjectKeysKeepTheOrderBuilt)
{
    Json value;
    value["width"] = 1;
    value["height"] = 2;
    value["a"] = 3;
    EXPECT_EQ(to_json_text(value), R"({"width":1,"height":2,"a":3})");
}

TEST(JsonText, InvalidUtf8InStringsIsReplacedNotThrown)
{
    Json value = std::string("a\xff" "b");
    EXPECT_EQ(to_json_text(value), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(Utf, Utf16RoundTripsAndUnpairedSurrogatesBecomeReplacementCharacters)
{
    EXPECT_EQ(utf8_to_utf16("a\xC3\xA9\xF0\x9F\x98\x80"), (std::u16string { u'a', 0xE9, 0xD83D, 0xDE00 }));
    EXPECT_EQ(utf16_to_utf8(std::u16string { u'a', 0xE9, 0xD83D, 0xDE00 }), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16_to_utf8(std::u16string { 0xD83D }), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(std::u16string { 0xDE00, u'x' }), "\xEF\xBF\xBDx");
    EXPECT_EQ(utf16_to_utf8(std::u16string { 0xD83D, u'x' }), "\xEF\xBF\xBDx");
}

TEST(Utf, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart)
{
    // A truncated three-byte sequence is one maximal subpart; a stray continuation byte is one.
    EXPECT_EQ(sanitize_utf8("\xE2\x82x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(sanitize_utf8("\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Encoded surrogates and overlong forms are refused.
    EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sanitize_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_utf16("\xF0\x9F"), std::u16string(1, 0xFFFD));
}

TEST(OneShot, ADroppedSenderWakesTheReceiverEmpty)
{
    auto [sender, receiver] = OneShot<int>::create();
    {
        auto dropped = std::move(sender);
    }
    EXPECT_FALSE(receiver.receive().has_value());
}

TEST(OneShot, ASentValueArrivesAcrossThreads)
{
    auto [sender, receiver] = OneShot<int>::create();
    std::thread thread([reply = std::move(sender)]() mutable { reply.send(42); });
    EXPECT_EQ(receiver.receive(), 42);
    thread.join();
}

TEST(WorkerPool, RunsEveryTaskOnceAndWaitsForIdle)
{
    WorkerPool pool(3);
    std::atomic<int> count { 0 };
    for (int i = 0; i < 100; ++i)
        pool.spawn([&] { count.fetch_add(1); });
    pool.wait_idle();
    EXPECT_EQ(count.load(), 100);
}

TEST(Unicode, LettersAndDigitsOfAnyScriptPassAndPunctuationDoesNot)
{
    struct Case {
        char const* text;
        bool expected;
    };
    Case const cases[] = {
        { "main", true },
        { "a/b:c-d_e", true },
        { "", true },
        { "\xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xBE\xD0\xB5", true }, // Cyrillic
        { "\xE7\xAA\x97\xE5\x8F\xA3", true }, // CJK
        { "\xD9\xA3", true }, // Arabic-Indic digit three
        { "a b", false },
        { "a.b", false },
        { "a\xff", false },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(is_alphanumeric_or(test_case.text, "-/:_"), test_case.expected) << test_case.text;
}
