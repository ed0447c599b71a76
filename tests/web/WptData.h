#pragma once

#include "base/Json.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kesto::test {

// The conformance files escape a few lone surrogates ("\ud900"), which a strict JSON
// reader refuses; the URL API would see U+FFFD in their place, so they are read as that.
inline std::string replace_lone_surrogate_escapes(std::string const& text)
{
    auto escape_value = [&](size_t index) -> long {
        if (index + 6 > text.size() || text[index] != '\\' || text[index + 1] != 'u')
            return -1;
        return std::strtol(text.substr(index + 2, 4).c_str(), nullptr, 16);
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i++];
            continue;
        }
        long const value = escape_value(i);
        if (value < 0xD800 || value > 0xDFFF) {
            // Not a surrogate escape: copy the escape's first two characters as they are,
            // so that "\\u..." (an escaped backslash) is never read as an escape.
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        long const next = escape_value(i + 6);
        if (value <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            out.append(text, i, 12);
            i += 12;
            continue;
        }
        out += "\\uFFFD";
        i += 6;
    }
    return out;
}

// Reads a file of the conformance data folder.
inline Json load_wpt_json(std::string const& file_name)
{
    std::ifstream file(std::string(KESTO_TESTDATA_DIR) + "/wpt/" + file_name);
    std::stringstream text;
    text << file.rdbuf();
    return Json::parse(replace_lone_surrogate_escapes(text.str()));
}

}
