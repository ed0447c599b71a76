#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Json.h"
#include "base/Result.h"
#include "bridge/Channel.h"
#include "commands/image/ImageArgument.h"
#include "commands/resources/HandleTable.h"
#include "shell/menu/MenuNode.h"

// The arguments of the menu commands, read the way pages write them.
namespace kesto::commands::menu {

using shell::menu::MenuKind;

std::string_view kind_name(MenuKind);

// "Menu", "MenuItem", "Predefined", "Submenu", "Check" or "Icon".
struct KindArgument {
    MenuKind kind { MenuKind::Menu };
    static Result<KindArgument> from_json(Json const&);
};

// [rid, kind]: a menu or item the page already holds.
struct ItemHandle {
    resources::Rid rid { 0 };
    MenuKind kind { MenuKind::MenuItem };
    static Result<ItemHandle> from_json(Json const&);
};

// A picture: a native icon by name, or an image in one of the image forms. A string that
// names no native icon is the file-path form, which the image forms refuse.
struct IconArgument {
    std::variant<shell::menu::NativeIcon, image::ImageArgument> value;
    static Result<IconArgument> from_json(Json const&);
    static bool is_native_icon_name(std::string_view);
};

struct AboutArgument {
    shell::menu::AboutMetadata metadata;
    std::optional<image::ImageArgument> icon;
    static Result<AboutArgument> from_json(Json const&);
};

// A unit kind by name ("Copy"), or {"About": metadata or null}.
struct PredefinedArgument {
    shell::menu::PredefinedKind kind { shell::menu::PredefinedKind::Separator };
    std::optional<AboutArgument> about;
    static Result<PredefinedArgument> from_json(Json const&);
};

// One element of "items". Tried against the forms in order, the first that fits is taken;
// every form but the existing item may also be an array of its fields in order.
struct ItemPayload {
    struct Predefined {
        PredefinedArgument item;
        std::optional<std::string> text;
    };
    struct Check {
        std::optional<bridge::ChannelId> handler;
        std::optional<std::string> id;
        std::string text;
        bool checked { false };
        std::optional<bool> enabled;
        std::optional<std::string> accelerator;
    };
    struct Icon {
        std::optional<bridge::ChannelId> handler;
        std::optional<std::string> id;
        std::string text;
        IconArgument icon;
        std::optional<bool> enabled;
        std::optional<std::string> accelerator;
    };
    struct Submenu {
        std::optional<std::string> id;
        std::string text;
        std::optional<bool> enabled;
        std::vector<ItemPayload> items;
        std::optional<IconArgument> icon;
    };
    struct Plain {
        std::optional<bridge::ChannelId> handler;
        std::optional<std::string> id;
        std::string text;
        std::optional<bool> enabled;
        std::optional<std::string> accelerator;
    };

    std::variant<ItemHandle, Predefined, Check, Icon, Submenu, Plain> value;

    static Result<ItemPayload> from_json(Json const&);
};

struct ItemsArgument {
    std::vector<ItemPayload> items;
    static Result<ItemsArgument> from_json(Json const&);
};

// The `options` of `new`: every key optional, other keys ignored.
struct CreationOptions {
    std::optional<std::string> id;
    std::optional<std::string> text;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<std::string> accelerator;
    std::optional<PredefinedArgument> item;
    std::optional<IconArgument> icon;
    std::optional<std::vector<ItemPayload>> items;
    static Result<CreationOptions> from_json(Json const&);
};

}
