// Reads arbitrary JSON text as the payloads of the menu commands: the items of append,
// prepend and insert, one item, and the options of new. Whatever the text, reading ends
// in a value or a reason, and an item list that reads has one item per element.
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "bridge/JsonText.h"
#include "commands/menu/MenuArguments.h"

using namespace kesto;
using namespace kesto::commands::menu;
using kesto::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const value = bridge::read_json_text(input);
    if (!value)
        return 0;

    if (auto const items = ItemsArgument::from_json(*value))
        require(value->is_array() && items->items.size() == value->size(), "an item list does not have one item per element", input);
    else
        require(!items.error().message.empty(), "an item list was refused without a reason", input);
    (void)ItemPayload::from_json(*value);
    (void)CreationOptions::from_json(*value);
    (void)PredefinedArgument::from_json(*value);
    (void)IconArgument::from_json(*value);
    (void)ItemHandle::from_json(*value);
    (void)KindArgument::from_json(*value);
    return 0;
}
