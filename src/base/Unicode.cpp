/*
 * Classifies code points through ICU property and category queries, and checks whole UTF-8 strings
 * against that test plus some allowed ASCII extras.
 */
#include "base/Unicode.h"

#include <unicode/uchar.h>

#include "base/Utf.h"

namespace kesto {

bool is_alphanumeric(char32_t code_point)
{
    auto const character = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(character, UCHAR_ALPHABETIC))
        return true;
    auto const category = u_charType(character);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_alphanumeric_or(std::string_view text, std::string_view extra_characters)
{
    // Sanitizing changes ill-formed text, so any difference means the input was not valid UTF-8.
    if (sanitize_utf8(text) != text)
        return false;
    for (char32_t const code_point : utf8_to_code_points(text)) {
        // Only ASCII code points are looked up among the extras.
        if (code_point < 0x80 && extra_characters.find(static_cast<char>(code_point)) != std::string_view::npos)
            continue;
        if (!is_alphanumeric(code_point))
            return false;
    }
    return true;
}

}
