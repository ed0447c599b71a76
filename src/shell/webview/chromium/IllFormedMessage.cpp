/*
 * Strips the literal's outer quotes and decodes its escapes with json_string_contents; any failure
 * gives the empty text.
 */
#include "shell/webview/chromium/IllFormedMessage.h"

#include "shell/webview/chromium/JsonStringContents.h"

namespace kesto::webview::chromium {

std::string ill_formed_message_text(std::string_view literal)
{
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return {};
    return json_string_contents(literal.substr(1, literal.size() - 2)).value_or(std::string {});
}

}
