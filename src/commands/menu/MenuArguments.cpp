/*
 * Decodes the JSON arguments of menu commands into typed values: kind names, item handles, icons,
 * About metadata, predefined items, item payloads, item lists and creation options. Each from_json
 * returns either the value or an error message for the bridge to report. Records go through
 * Fields, which reads an object by key or an array by position, and through TRY_FIELD, which stops
 * at the first bad field. ItemPayload and ItemsArgument call each other through decode_payloads,
 * so a submenu's items are decoded recursively to whatever nesting depth the JSON has.
 */
#include "commands/menu/MenuArguments.h"

#include <algorithm>
#include <initializer_list>

#include "bridge/Arguments.h"

namespace kesto::commands::menu {

namespace {

using bridge::Arguments;
using shell::menu::PredefinedKind;

struct KindEntry {
    MenuKind kind;
    std::string_view name;
};

// KindArgument::from_json matches these names exactly, case included, and kind_name maps back
// through the same table.
constexpr KindEntry s_kinds[] = {
    { MenuKind::Menu, "Menu" },
    { MenuKind::MenuItem, "MenuItem" },
    { MenuKind::Predefined, "Predefined" },
    { MenuKind::Submenu, "Submenu" },
    { MenuKind::Check, "Check" },
    { MenuKind::Icon, "Icon" },
};

// IconArgument::from_json takes a string found here as a native icon; any other string is read as
// an image path.
constexpr std::string_view s_native_icons[] = {
    "Add", "Advanced", "Bluetooth", "Bookmarks", "Caution", "ColorPanel", "ColumnView", "Computer",
    "EnterFullScreen", "Everyone", "ExitFullScreen", "FlowView", "Folder", "FolderBurnable", "FolderSmart",
    "FollowLinkFreestanding", "FontPanel", "GoLeft", "GoRight", "Home", "IChatTheater", "IconView", "Info",
    "InvalidDataFreestanding", "LeftFacingTriangle", "ListView", "LockLocked", "LockUnlocked", "MenuMixedState",
    "MenuOnState", "MobileMe", "MultipleDocuments", "Network", "Path", "PreferencesGeneral", "QuickLook",
    "RefreshFreestanding", "Refresh", "Remove", "RevealFreestanding", "RightFacingTriangle", "Share", "Slideshow",
    "SmartBadge", "StatusAvailable", "StatusNone", "StatusPartiallyAvailable", "StatusUnavailable",
    "StopProgressFreestanding", "StopProgress", "TrashEmpty", "TrashFull", "User", "UserAccounts", "UserGroup",
    "UserGuest",
};

constexpr char const* KIND_LIST = "one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`";

// The fields of a record written either as an object (by name; other keys ignored) or as
// an array of the values in field order. Null counts as absent.
class Fields {
public:
    // An array may hold fewer values than names, leaving the missing trailing fields absent, but
    // not more: seven values for check_form's six names give "invalid length 7, expected at most 6
    // fields". Objects are not checked for extra keys.
    static Result<Fields> of(Json const& value, std::initializer_list<std::string_view> names)
    {
        if (value.is_object())
            return Fields(value, names);
        if (value.is_array()) {
            if (value.size() > names.size())
                return failure("invalid length " + std::to_string(value.size()) + ", expected at most " + std::to_string(names.size()) + " fields");
            return Fields(value, names);
        }
        return failure(Arguments::invalid_type(value, "a map or a sequence"));
    }

    Json const* find(std::string_view name) const
    {
        Json const* found = nullptr;
        if (m_value.is_object()) {
            auto it = m_value.find(name);
            if (it != m_value.end())
                found = &*it;
        } else {
            // Positional lookup: the name's index in the field list picks the array element. A
            // name not in the list gives names.size(), which is never below the array's size, so
            // that field reads as absent.
            auto const index = static_cast<size_t>(std::ranges::find(m_names, name) - m_names.begin());
            if (index < m_value.size())
                found = &m_value[index];
        }
        // Null is treated like a missing key, so optional fields may be sent as null and required
        // ones may not.
        return found && !found->is_null() ? found : nullptr;
    }

    template<typename T>
    Result<std::optional<T>> optional(std::string_view name, Result<T> (*decode)(Json const&)) const
    {
        Json const* value = find(name);
        if (!value)
            return std::optional<T> {};
        auto decoded = decode(*value);
        // Only the decoder's message is carried over into the new error.
        if (!decoded)
            return failure(decoded.error().message);
        return std::optional<T>(std::move(*decoded));
    }

    template<typename T>
    Result<T> required(std::string_view name, Result<T> (*decode)(Json const&)) const
    {
        Json const* value = find(name);
        if (!value)
            return failure("missing field `" + std::string(name) + "`");
        return decode(*value);
    }

private:
    Fields(Json const& value, std::initializer_list<std::string_view> names)
        : m_value(value)
        , m_names(names)
    {
    }

    // Held by reference: a Fields must not outlive the Json it was made from.
    Json const& m_value;
    std::vector<std::string_view> m_names;
};

template<typename T>
Result<T> decode(Json const& value)
{
    // Adapts a type's static from_json to the function-pointer form that optional and required
    // take.
    return T::from_json(value);
}

// Every element must be a string; the first element that is not ends decoding with its own error.
Result<std::vector<std::string>> decode_strings(Json const& value)
{
    if (!value.is_array())
        return failure(Arguments::invalid_type(value, "a sequence"));
    std::vector<std::string> strings;
    for (auto const& element : value) {
        auto text = bridge::decode_string(element);
        if (!text)
            return std::unexpected(text.error());
        strings.push_back(std::move(*text));
    }
    return strings;
}

Result<std::vector<ItemPayload>> decode_payloads(Json const& value)
{
    // Goes through ItemsArgument, so a bad element's error names its index within this nested list
    // too.
    auto items = ItemsArgument::from_json(value);
    if (!items)
        return std::unexpected(items.error());
    return std::move(items->items);
}

// Reads the listed optional text fields into their places, stopping at the first error.
Result<void> read_texts(Fields const& fields, std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>> targets)
{
    // Fields are read in list order, and the targets before a failing one are already written when
    // the error returns.
    for (auto const& [name, target] : targets) {
        auto value = fields.optional<std::string>(name, bridge::decode_string);
        if (!value)
            return std::unexpected(value.error());
        *target = std::move(*value);
    }
    return {};
}

// Evaluates the expression once. On failure it returns that error from the enclosing function, so
// the enclosing function must return a Result; otherwise it moves the value into target.
#define TRY_FIELD(target, expression)                  \
    do {                                               \
        auto _field = (expression);                    \
        if (!_field)                                   \
            return std::unexpected(_field.error());    \
        target = std::move(*_field);                   \
    } while (false)

Result<ItemPayload::Predefined> predefined_form(Json const& value)
{
    // An array reads its first value as `item` and its second, if present, as `text`.
    auto fields = Fields::of(value, { "item", "text" });
    if (!fields)
        return std::unexpected(fields.error());
    ItemPayload::Predefined form;
    TRY_FIELD(form.item, fields->required<PredefinedArgument>("item", decode<PredefinedArgument>));
    TRY_FIELD(form.text, fields->optional<std::string>("text", bridge::decode_string));
    return form;
}

Result<ItemPayload::Check> check_form(Json const& value)
{
    auto fields = Fields::of(value, { "handler", "id", "text", "checked", "enabled", "accelerator" });
    if (!fields)
        return std::unexpected(fields.error());
    ItemPayload::Check form;
    TRY_FIELD(form.handler, fields->optional<bridge::ChannelId>("handler", decode<bridge::ChannelId>));
    TRY_FIELD(form.id, fields->optional<std::string>("id", bridge::decode_string));
    TRY_FIELD(form.text, fields->required<std::string>("text", bridge::decode_string));
    // `checked` is the field that sets a check item apart: an object without it fails here and is
    // tried as the later forms.
    TRY_FIELD(form.checked, fields->required<bool>("checked", bridge::decode_bool));
    TRY_FIELD(form.enabled, fields->optional<bool>("enabled", bridge::decode_bool));
    TRY_FIELD(form.accelerator, fields->optional<std::string>("accelerator", bridge::decode_string));
    return form;
}

Result<ItemPayload::Icon> icon_form(Json const& value)
{
    auto fields = Fields::of(value, { "handler", "id", "text", "icon", "enabled", "accelerator" });
    if (!fields)
        return std::unexpected(fields.error());
    ItemPayload::Icon form;
    TRY_FIELD(form.handler, fields->optional<bridge::ChannelId>("handler", decode<bridge::ChannelId>));
    TRY_FIELD(form.id, fields->optional<std::string>("id", bridge::decode_string));
    TRY_FIELD(form.text, fields->required<std::string>("text", bridge::decode_string));
    // `icon` is required here but optional in submenu_form, so an object without an icon moves on
    // to the submenu and plain forms.
    TRY_FIELD(form.icon, fields->required<IconArgument>("icon", decode<IconArgument>));
    TRY_FIELD(form.enabled, fields->optional<bool>("enabled", bridge::decode_bool));
    TRY_FIELD(form.accelerator, fields->optional<std::string>("accelerator", bridge::decode_string));
    return form;
}

Result<ItemPayload::Submenu> submenu_form(Json const& value)
{
    auto fields = Fields::of(value, { "id", "text", "enabled", "items", "icon" });
    if (!fields)
        return std::unexpected(fields.error());
    ItemPayload::Submenu form;
    TRY_FIELD(form.id, fields->optional<std::string>("id", bridge::decode_string));
    TRY_FIELD(form.text, fields->required<std::string>("text", bridge::decode_string));
    TRY_FIELD(form.enabled, fields->optional<bool>("enabled", bridge::decode_bool));
    // `items` is required, so an object without it is left for plain_form.
    TRY_FIELD(form.items, fields->required<std::vector<ItemPayload>>("items", decode_payloads));
    TRY_FIELD(form.icon, fields->optional<IconArgument>("icon", decode<IconArgument>));
    return form;
}

Result<ItemPayload::Plain> plain_form(Json const& value)
{
    auto fields = Fields::of(value, { "handler", "id", "text", "enabled", "accelerator" });
    if (!fields)
        return std::unexpected(fields.error());
    ItemPayload::Plain form;
    TRY_FIELD(form.handler, fields->optional<bridge::ChannelId>("handler", decode<bridge::ChannelId>));
    TRY_FIELD(form.id, fields->optional<std::string>("id", bridge::decode_string));
    TRY_FIELD(form.text, fields->required<std::string>("text", bridge::decode_string));
    TRY_FIELD(form.enabled, fields->optional<bool>("enabled", bridge::decode_bool));
    TRY_FIELD(form.accelerator, fields->optional<std::string>("accelerator", bridge::decode_string));
    return form;
}

}

std::string_view kind_name(MenuKind kind)
{
    return std::ranges::find(s_kinds, kind, &KindEntry::kind)->name;
}

Result<KindArgument> KindArgument::from_json(Json const& value)
{
    // Only strings can be kinds; the error lists the six accepted names.
    if (!value.is_string())
        return failure(Arguments::invalid_type(value, KIND_LIST));
    auto const& name = value.get_ref<std::string const&>();
    auto const* found = std::ranges::find(s_kinds, std::string_view(name), &KindEntry::name);
    if (found == std::end(s_kinds))
        return failure("unknown variant `" + name + "`, expected " + KIND_LIST);
    return KindArgument { found->kind };
}

Result<ItemHandle> ItemHandle::from_json(Json const& value)
{
    if (!value.is_array())
        return failure(Arguments::invalid_type(value, "a tuple of size 2"));
    // Exactly two elements, [rid, kind]: [3, "Check"] gives rid 3 with kind Check, while [3] or
    // [3, "Check", 1] gives a length error.
    if (value.size() != 2)
        return failure("invalid length " + std::to_string(value.size()) + ", expected a tuple of size 2");
    auto rid = bridge::decode_u32(value[0]);
    if (!rid)
        return std::unexpected(rid.error());
    auto kind = KindArgument::from_json(value[1]);
    if (!kind)
        return std::unexpected(kind.error());
    return ItemHandle { *rid, kind->kind };
}

bool IconArgument::is_native_icon_name(std::string_view name)
{
    return std::ranges::find(s_native_icons, name) != std::end(s_native_icons);
}

Result<IconArgument> IconArgument::from_json(Json const& value)
{
    // A string is a native icon only when it is in s_native_icons. Other strings, arrays, numbers
    // and objects go through ImageArgument::from_json, so "Folder" gives a native icon and
    // "icon.png" gives a file path.
    if (value.is_string() && is_native_icon_name(value.get_ref<std::string const&>()))
        return IconArgument { shell::menu::NativeIcon { value.get<std::string>() } };
    auto image = image::ImageArgument::from_json(value);
    if (!image)
        return std::unexpected(image.error());
    return IconArgument { std::move(*image) };
}

Result<AboutArgument> AboutArgument::from_json(Json const& value)
{
    if (!value.is_object())
        return failure(Arguments::invalid_type(value, "struct AboutMetadata"));
    // Cannot fail: the value was checked to be an object, and an object is read by key with no
    // field list.
    auto fields = Fields::of(value, {});
    AboutArgument about;
    auto& metadata = about.metadata;
    if (auto texts = read_texts(*fields, { { "name", &metadata.name }, { "version", &metadata.version }, { "shortVersion", &metadata.short_version } }); !texts)
        return std::unexpected(texts.error());
    // `authors` must be a list of strings, so one non-string element fails the whole About
    // argument.
    TRY_FIELD(metadata.authors, fields->optional<std::vector<std::string>>("authors", decode_strings));
    if (auto texts = read_texts(*fields, { { "comments", &metadata.comments }, { "copyright", &metadata.copyright }, { "license", &metadata.license }, { "website", &metadata.website }, { "websiteLabel", &metadata.website_label }, { "credits", &metadata.credits } }); !texts)
        return std::unexpected(texts.error());
    TRY_FIELD(about.icon, fields->optional<image::ImageArgument>("icon", decode<image::ImageArgument>));
    return about;
}

Result<PredefinedArgument> PredefinedArgument::from_json(Json const& value)
{
    // A string must name a predefined kind known to shell::menu; this form never carries About
    // metadata.
    if (value.is_string()) {
        auto const& name = value.get_ref<std::string const&>();
        if (auto kind = shell::menu::predefined_kind(name))
            return PredefinedArgument { *kind, std::nullopt };
        return failure("unknown variant `" + name + "`, expected a predefined menu item");
    }
    // The object form must have exactly the one key `About`. Its value may be null for an About
    // item without metadata, as in {"About": null}.
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        PredefinedArgument item { PredefinedKind::About, std::nullopt };
        auto const& metadata = value["About"];
        if (!metadata.is_null()) {
            auto about = AboutArgument::from_json(metadata);
            if (!about)
                return std::unexpected(about.error());
            item.about = std::move(*about);
        }
        return item;
    }
    return failure(Arguments::invalid_type(value, "a predefined menu item"));
}

Result<ItemPayload> ItemPayload::from_json(Json const& value)
{
    // The first form that decodes wins, and the earlier forms' errors are dropped. {"text":
    // "Open"} is not a handle (not an array), not a predefined item (no `item`), not a check (no
    // `checked`), not an icon (no `icon`) and not a submenu (no `items`), so it becomes a plain
    // item.
    if (auto handle = ItemHandle::from_json(value))
        return ItemPayload { *handle };
    if (auto form = predefined_form(value))
        return ItemPayload { std::move(*form) };
    if (auto form = check_form(value))
        return ItemPayload { std::move(*form) };
    if (auto form = icon_form(value))
        return ItemPayload { std::move(*form) };
    if (auto form = submenu_form(value))
        return ItemPayload { std::move(*form) };
    if (auto form = plain_form(value))
        return ItemPayload { std::move(*form) };
    return failure("matches none of the item payload forms");
}

Result<ItemsArgument> ItemsArgument::from_json(Json const& value)
{
    // Items are appended in order, so payload positions match the positions in the JSON array.
    if (!value.is_array())
        return failure(Arguments::invalid_type(value, "a sequence"));
    ItemsArgument items;
    for (size_t index = 0; index < value.size(); ++index) {
        auto payload = ItemPayload::from_json(value[index]);
        // The message is prefixed with the index: a third element that fits no form gives "the
        // item at index 2 matches none of the item payload forms".
        if (!payload)
            return failure("the item at index " + std::to_string(index) + " " + payload.error().message);
        items.items.push_back(std::move(*payload));
    }
    return items;
}

Result<CreationOptions> CreationOptions::from_json(Json const& value)
{
    if (!value.is_object())
        return failure(Arguments::invalid_type(value, "struct NewOptions"));
    // As in AboutArgument::from_json, this cannot fail after the object check; every option below
    // is optional.
    auto fields = Fields::of(value, {});
    CreationOptions options;
    TRY_FIELD(options.id, fields->optional<std::string>("id", bridge::decode_string));
    TRY_FIELD(options.text, fields->optional<std::string>("text", bridge::decode_string));
    TRY_FIELD(options.enabled, fields->optional<bool>("enabled", bridge::decode_bool));
    TRY_FIELD(options.checked, fields->optional<bool>("checked", bridge::decode_bool));
    TRY_FIELD(options.accelerator, fields->optional<std::string>("accelerator", bridge::decode_string));
    TRY_FIELD(options.item, fields->optional<PredefinedArgument>("item", decode<PredefinedArgument>));
    TRY_FIELD(options.icon, fields->optional<IconArgument>("icon", decode<IconArgument>));
    // Items are decoded the same way as a submenu's, recursively.
    TRY_FIELD(options.items, fields->optional<std::vector<ItemPayload>>("items", decode_payloads));
    return options;
}

}
