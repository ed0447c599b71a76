#pragma once

#include <string>
#include <string_view>

namespace kesto::webview::chromium {

// A message whose text is not well-formed UTF-16 (it holds a lone surrogate) cannot cross
// the DevTools protocol as it is: the engine's script sends it as the JSON string literal
// that JSON.stringify writes for it, where each lone surrogate is a "\uDxxx" escape. This
// gives the message text back with each lone surrogate as its three-byte generalized UTF-8
// form, which is not UTF-8: the reader refuses it as it refuses any text that does not
// parse. A literal that is not one JSON.stringify writes gives the empty text.
std::string ill_formed_message_text(std::string_view literal);

}
