/*
 * Serves the "menu" commands: each reads its arguments, finds menu nodes through the calling web
 * view's handle table, acts on the shell's menu model and answers the page. One MenuSet is shared
 * by every handler and by the model's event handler; it holds the command context and the channel
 * table through which menu events reach pages by item id. Each handler builds a Call, which binds
 * the arguments, the web view label, the document and the handle table, and which looks nodes up,
 * builds items from payloads and enters returned nodes as rids. Popup and the two menu-setting
 * commands read their arguments on the calling thread and do the work on the main thread, keeping
 * their Call alive in a shared pointer.
 */
#include "commands/menu/MenuCommands.h"

#include <algorithm>
#include <initializer_list>

#include "bridge/Arguments.h"
#include "commands/QueryTask.h"
#include "commands/menu/MenuArguments.h"
#include "commands/menu/MenuEventChannels.h"
#include "commands/menu/MenuResource.h"
#include "commands/resources/ResourceTables.h"
#include "commands/units/Units.h"
#include "shell/menu/Menus.h"

namespace kesto::commands::menu {

namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;
using shell::menu::MenuNode;
using shell::menu::MenuNodeOptions;
using shell::menu::PredefinedKind;

// Fixed ids for the default menu's Window and Help submenus; File and Edit are created with no id,
// so only these two are given known ids.
constexpr char const* WINDOW_MENU_ID = "__kesto_window_menu__";
constexpr char const* HELP_MENU_ID = "__kesto_help_menu__";

// Which kinds each command group accepts: Menu is only a container, Predefined has text but cannot
// be enabled, and only Icon and Submenu carry a picture.
constexpr MenuKind s_containers[] = { MenuKind::Menu, MenuKind::Submenu };
constexpr MenuKind s_texts[] = { MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon, MenuKind::Predefined, MenuKind::Submenu };
constexpr MenuKind s_enablables[] = { MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon, MenuKind::Submenu };
constexpr MenuKind s_accelerated[] = { MenuKind::MenuItem, MenuKind::Check, MenuKind::Icon };
constexpr MenuKind s_pictured[] = { MenuKind::Icon, MenuKind::Submenu };

// Linear search of a fixed kind list; the array reference keeps the size N known, so std::end
// works.
template<size_t N>
bool accepts(MenuKind const (&kinds)[N], MenuKind kind)
{
    return std::ranges::find(kinds, kind) != std::end(kinds);
}

// Only failures from the menu model get the prefix; argument and lookup failures reach the page
// unprefixed.
Error menu_error(Error const& error)
{
    return Error { MENU_ERROR_PREFIX + error.message };
}

// What the whole set shares.
struct MenuSet {
    // One instance per command set, kept alive by the shared pointer that every handler and the
    // menu event handler capture.
    explicit MenuSet(CommandContext& command_context)
        : context(command_context)
    {
    }

    CommandContext& context;
    // Maps an item id to the channel opened for it; the model's event handler sends on it by the
    // id of the item that fired.
    MenuEventChannels channels;

    shell::menu::Menus& menus() { return context.shell.menus(); }
};

// One call: its arguments, and the calling web view's handle table, in which everything
// the page receives is entered.
class Call {
public:
    // m_table is null when the web view is gone. Every path that reaches enter or an image resolve
    // has either checked has_table or passed a lookup, which fails without a table.
    Call(MenuSet& set, Invocation const& invocation)
        : args(invocation.command, invocation.body)
        , m_set(set)
        , m_webview_label(invocation.webview_label)
        , m_document(invocation.document)
        , m_table(set.context.resources.webview(invocation.webview_label))
    {
    }

    bool has_table() const { return m_table != nullptr; }

    // The node under the handle when it is of that kind.
    Result<std::shared_ptr<MenuNode>> lookup(resources::Rid rid, MenuKind kind) const
    {
        // A missing table, and a rid whose node has another kind, give the same invalid-rid
        // message as an unknown rid; a failure from the table itself is passed on unchanged.
        if (!m_table)
            return failure(resources::invalid_rid_message(rid));
        auto resource = m_table->get<MenuResource>(rid);
        if (!resource)
            return std::unexpected(resource.error());
        if ((*resource)->node()->kind() != kind)
            return failure(resources::invalid_rid_message(rid));
        return (*resource)->node();
    }

    // [rid, id], the node entered anew.
    Json created_reference(std::shared_ptr<MenuNode> const& node) const
    {
        // Used for nodes the page did not name, such as a new node or the previous app or window
        // menu.
        return Json::array({ enter(node), node->id() });
    }

    // [rid, id, kind], the node entered anew.
    Json item_reference(std::shared_ptr<MenuNode> const& node) const
    {
        // The first and third elements form the [rid, kind] handle that the item commands take
        // back.
        return Json::array({ enter(node), node->id(), std::string(kind_name(node->kind())) });
    }

    // The channel is opened for this web view and document and filed under the node's id as it
    // stands after creation, which is what the event handler later sends by.
    void register_handler(std::string const& id, bridge::ChannelId const& channel) const
    {
        m_set.channels.register_channel(id, m_set.context.channels.open(m_webview_label, channel, m_document));
    }

    Result<shell::menu::MenuIcon> resolve(IconArgument const& icon) const
    {
        // A native icon passes through; the image form is resolved against this web view's handle
        // table, and its failure is returned as is.
        if (auto const* native = std::get_if<shell::menu::NativeIcon>(&icon.value))
            return *native;
        auto image = image::ImageArgument(std::get<image::ImageArgument>(icon.value)).resolve(*m_table);
        if (!image)
            return std::unexpected(image.error());
        return shell::menu::MenuIcon { std::move(*image) };
    }

    Result<shell::menu::PredefinedItem> resolve(PredefinedArgument const& item) const
    {
        // The kind is always kept; about metadata and its icon are filled in only for an About
        // item, and a failing icon fails the whole item.
        shell::menu::PredefinedItem predefined { item.kind, std::nullopt };
        if (item.about) {
            predefined.about = item.about->metadata;
            if (item.about->icon) {
                auto image = image::ImageArgument(*item.about->icon).resolve(*m_table);
                if (!image)
                    return std::unexpected(image.error());
                predefined.about->icon = std::move(*image);
            }
        }
        return predefined;
    }

    // Wraps the model's create so its errors carry the menu prefix.
    Result<std::shared_ptr<MenuNode>> create(MenuKind kind, MenuNodeOptions options) const
    {
        auto node = m_set.menus().create(kind, std::move(options));
        if (!node)
            return std::unexpected(menu_error(node.error()));
        return node;
    }

    // The item an element of `items` names or describes; new items are made with their
    // own items and handlers.
    Result<std::shared_ptr<MenuNode>> build(ItemPayload const& payload) const
    {
        // Dispatches on the payload's alternative to the matching build_form overload.
        return std::visit([&](auto const& form) { return build_form(form); }, payload.value);
    }

    // Adds the elements one by one from the position on; the first failure stops, and what
    // was added before it stays.
    Result<void> add_items(MenuNode& container, size_t position, std::vector<ItemPayload> const& items) const
    {
        // position is advanced per element so they keep their order: inserting [a, b] at 1 into
        // [x, y] gives [x, a, b, y]. An item that was built but failed to insert has already been
        // created, with its handler registered.
        for (auto const& payload : items) {
            auto item = build(payload);
            if (!item)
                return std::unexpected(item.error());
            if (auto inserted = m_set.menus().insert(container, position++, { *item }); !inserted)
                return std::unexpected(menu_error(inserted.error()));
        }
        return {};
    }

    Arguments const args;

private:
    Result<std::shared_ptr<MenuNode>> build_form(ItemHandle const& handle) const
    {
        // A top-level Menu cannot be put in another container. Other kinds are looked up and the
        // existing node itself is inserted.
        if (handle.kind == MenuKind::Menu)
            return failure(UNEXPECTED_KIND);
        return lookup(handle.rid, handle.kind);
    }

    Result<std::shared_ptr<MenuNode>> build_form(ItemPayload::Predefined const& form) const
    {
        auto item = resolve(form.item);
        if (!item)
            return std::unexpected(item.error());
        // A predefined item takes only an optional text; it gets no id, handler or enabled state
        // here.
        return create(MenuKind::Predefined, { .text = form.text, .predefined = std::move(*item) });
    }

    Result<std::shared_ptr<MenuNode>> build_form(ItemPayload::Check const& form) const
    {
        // Enabled defaults to true; the handler is registered only if creation succeeded.
        return with_handler(form.handler, create(MenuKind::Check, { .id = form.id, .text = form.text, .enabled = form.enabled.value_or(true), .checked = form.checked, .accelerator = parsed(form.accelerator) }));
    }

    Result<std::shared_ptr<MenuNode>> build_form(ItemPayload::Icon const& form) const
    {
        // The icon is resolved before creating, so a bad icon leaves no node behind.
        auto icon = resolve(form.icon);
        if (!icon)
            return std::unexpected(icon.error());
        return with_handler(form.handler, create(MenuKind::Icon, { .id = form.id, .text = form.text, .enabled = form.enabled.value_or(true), .accelerator = parsed(form.accelerator), .icon = std::move(*icon) }));
    }

    Result<std::shared_ptr<MenuNode>> build_form(ItemPayload::Submenu const& form) const
    {
        std::optional<shell::menu::MenuIcon> icon;
        if (form.icon) {
            auto resolved = resolve(*form.icon);
            if (!resolved)
                return std::unexpected(resolved.error());
            icon = std::move(*resolved);
        }
        // The submenu exists before its children are added; nested submenus recurse through
        // add_items and build. A failing child leaves the submenu and the earlier children made,
        // but returns only the error.
        auto submenu = create(MenuKind::Submenu, { .id = form.id, .text = form.text, .enabled = form.enabled.value_or(true), .icon = std::move(icon) });
        if (!submenu)
            return submenu;
        if (auto added = add_items(**submenu, 0, form.items); !added)
            return std::unexpected(added.error());
        return submenu;
    }

    Result<std::shared_ptr<MenuNode>> build_form(ItemPayload::Plain const& form) const
    {
        return with_handler(form.handler, create(MenuKind::MenuItem, { .id = form.id, .text = form.text, .enabled = form.enabled.value_or(true), .accelerator = parsed(form.accelerator) }));
    }

    // Takes the creation result by value and passes a failure straight through, so no handler is
    // opened for an item that was not made.
    Result<std::shared_ptr<MenuNode>> with_handler(std::optional<bridge::ChannelId> const& handler, Result<std::shared_ptr<MenuNode>> node) const
    {
        if (node && handler)
            register_handler((*node)->id(), *handler);
        return node;
    }

    static std::optional<shell::menu::Accelerator> parsed(std::optional<std::string> const& text)
    {
        // An accelerator that does not parse is dropped; the item is made without one.
        return text ? shell::menu::parse_accelerator(*text) : std::nullopt;
    }

    resources::Rid enter(std::shared_ptr<MenuNode> const& node) const
    {
        // Dereferences m_table without a check, relying on the rule stated at the constructor.
        return m_table->add(std::make_shared<MenuResource>(node));
    }

    MenuSet& m_set;
    std::string m_webview_label;
    webview::DocumentId m_document;
    std::shared_ptr<resources::HandleTable> m_table;
};

// Reads a value or answers the call with its failure.
#define TRY_OR_RESPOND(name, expression) \
    auto name = (expression);            \
    if (!name)                           \
        return invocation.respond(Answer::failure(name.error().message))

// answer_for turns the result into an answer: JSON on success, a failure with its message
// otherwise.
void respond(Invocation& invocation, Result<Json> const& result)
{
    invocation.respond(answer_for(result));
}

// ^ new, append, prepend, insert, remove, remove_at, items, get

void new_node(MenuSet& set, Invocation invocation)
{
    // The arguments are read before the table check, so an argument error is reported even when
    // the web view is gone.
    Call const call(set, invocation);
    TRY_OR_RESPOND(kind, call.args.required<KindArgument>("kind"));
    TRY_OR_RESPOND(given, call.args.optional<CreationOptions>("options"));
    // The handler is required, so every node made by `new` gets a channel, containers included.
    TRY_OR_RESPOND(handler, call.args.required<bridge::ChannelId>("handler"));
    if (!call.has_table())
        return invocation.respond(Answer::failure(resources::WEBVIEW_GONE));
    // A missing `options` behaves like an empty object.
    CreationOptions const options = given->value_or(CreationOptions {});
    // Parsed once for the kinds that use it; text that does not parse leaves the item without an
    // accelerator.
    auto const accelerator = options.accelerator ? shell::menu::parse_accelerator(*options.accelerator) : std::nullopt;

    // id and enabled apply to every kind except Predefined, which replaces the whole options
    // below.
    MenuNodeOptions node { .id = options.id, .enabled = options.enabled.value_or(true) };
    switch (kind->kind) {
    case MenuKind::Menu:
        break;
    case MenuKind::Submenu:
        // A Submenu's icon is optional; a failure to resolve it answers the call before anything
        // is created.
        node.text = options.text;
        if (options.icon) {
            TRY_OR_RESPOND(icon, call.resolve(*options.icon));
            node.icon = std::move(*icon);
        }
        break;
    case MenuKind::MenuItem:
        node.text = options.text;
        node.accelerator = accelerator;
        break;
    case MenuKind::Check:
        node.text = options.text;
        node.checked = options.checked.value_or(false);
        node.accelerator = accelerator;
        break;
    case MenuKind::Icon: {
        node.text = options.text;
        node.accelerator = accelerator;
        // An Icon item with no `icon` gets the native icon "User".
        TRY_OR_RESPOND(icon, options.icon ? call.resolve(*options.icon) : Result<shell::menu::MenuIcon>(shell::menu::NativeIcon { "User" }));
        node.icon = std::move(*icon);
        break;
    }
    case MenuKind::Predefined: {
        if (!options.item)
            return invocation.respond(Answer::failure(call.args.error("options", "a `Predefined` item needs the field `item`").message));
        TRY_OR_RESPOND(item, call.resolve(*options.item));
        // Assigned whole, so a predefined item takes only id, text and its item; `enabled` is not
        // set.
        node = { .id = options.id, .text = options.text, .predefined = std::move(*item) };
        break;
    }
    }
    TRY_OR_RESPOND(created, call.create(kind->kind, std::move(node)));
    // Registered under the id the created node carries, which create may have set when none was
    // given.
    call.register_handler((*created)->id(), *handler);
    // `items` is ignored for kinds that are not containers. If adding fails, the node stays
    // created but the page receives only the failure and no rid.
    if (options.items && (*created)->is_container()) {
        if (auto added = call.add_items(**created, 0, *options.items); !added)
            return invocation.respond(Answer::failure(added.error().message));
    }
    invocation.respond(Answer::json(call.created_reference(*created)));
}

// The container a call names by `rid` and `kind`; other kinds are not containers.
Result<std::shared_ptr<MenuNode>> container_of(Call const& call, resources::Rid rid, MenuKind kind)
{
    // Refuses a non-container kind before lookup, so an Icon rid passed as Icon gets the kind
    // error rather than a lookup error.
    if (!accepts(s_containers, kind))
        return failure(UNEXPECTED_KIND);
    return call.lookup(rid, kind);
}

// The container named by the call's `rid` and `kind` arguments.
Result<std::shared_ptr<MenuNode>> container_of(Call const& call)
{
    // rid is read before kind, so a missing rid is the error reported when both are absent.
    auto rid = call.args.required<resources::Rid>("rid");
    if (!rid)
        return std::unexpected(rid.error());
    auto kind = call.args.required<KindArgument>("kind");
    if (!kind)
        return std::unexpected(kind.error());
    return container_of(call, *rid, kind->kind);
}

enum class Placement {
    Append,
    Prepend,
    Insert,
};

void add_items(MenuSet& set, Invocation invocation, Placement placement)
{
    Call const call(set, invocation);
    TRY_OR_RESPOND(container, container_of(call));
    TRY_OR_RESPOND(items, call.args.required<ItemsArgument>("items"));
    std::optional<uint32_t> position;
    // Only `insert` reads a position; append starts at the end and prepend at zero.
    if (placement == Placement::Insert) {
        TRY_OR_RESPOND(given, call.args.required<uint32_t>("position"));
        position = *given;
    }
    size_t const count = (*container)->children().size();
    // Equal to the count is allowed and inserts at the end: with 3 children, 3 appends and 4 fails
    // before any item is built.
    if (position && *position > count)
        return invocation.respond(Answer::failure(MENU_ERROR_PREFIX + ("position " + std::to_string(*position) + " is past the end of a menu of " + std::to_string(count) + " items")));
    size_t const start = placement == Placement::Append ? count : position.value_or(0);
    if (auto added = call.add_items(**container, start, items->items); !added)
        return invocation.respond(Answer::failure(added.error().message));
    invocation.respond(Answer::json(nullptr));
}

void remove_item(MenuSet& set, Invocation invocation)
{
    Call const call(set, invocation);
    TRY_OR_RESPOND(container, container_of(call));
    TRY_OR_RESPOND(item, call.args.required<ItemHandle>("item"));
    // The top-level Menu kind can never be a child, so it is refused before the lookup.
    if (item->kind == MenuKind::Menu)
        return invocation.respond(Answer::failure(UNEXPECTED_KIND));
    TRY_OR_RESPOND(child, call.lookup(item->rid, item->kind));
    // The child must be looked up under its own kind; the model decides whether it is actually in
    // this container, and its failure is prefixed.
    if (auto removed = set.menus().remove(**container, **child); !removed)
        return invocation.respond(Answer::failure(menu_error(removed.error()).message));
    invocation.respond(Answer::json(nullptr));
}

void remove_item_at(MenuSet& set, Invocation invocation)
{
    Call const call(set, invocation);
    TRY_OR_RESPOND(container, container_of(call));
    TRY_OR_RESPOND(position, call.args.required<uint32_t>("position"));
    // When remove_at returns no node, the answer is null rather than a failure; a removed node is
    // entered anew and returned as [rid, id, kind].
    auto removed = set.menus().remove_at(**container, *position);
    invocation.respond(Answer::json(removed ? call.item_reference(removed) : Json(nullptr)));
}

void list_items(MenuSet& set, Invocation invocation)
{
    Call const call(set, invocation);
    TRY_OR_RESPOND(container, container_of(call));
    Json references = Json::array();
    // Each listing enters every child again, so repeated calls hand the page new rids for the same
    // nodes.
    for (auto const& child : (*container)->children())
        references.push_back(call.item_reference(child));
    invocation.respond(Answer::json(references));
}

void get_item(MenuSet& set, Invocation invocation)
{
    Call const call(set, invocation);
    TRY_OR_RESPOND(container, container_of(call));
    TRY_OR_RESPOND(id, call.args.required<std::string>("id"));
    auto const& children = (*container)->children();
    // Only direct children are searched, and the first one with a matching id wins.
    auto it = std::ranges::find_if(children, [&](auto const& child) { return child->id() == *id; });
    invocation.respond(Answer::json(it == children.end() ? Json(nullptr) : call.item_reference(*it)));
}

// ^ popup, create_default, set_as_app_menu, set_as_window_menu

// The desktop point of a pop-up: the cursor, or a point of the window's client area in
// physical or logical pixels.
desktop::Point popup_point(desktop::Desktop& desktop, desktop::WindowHandle window, std::optional<TaggedPoint> const& at)
{
    // With no `at`, the pop-up opens at the cursor.
    if (!at)
        return desktop.cursor_position();
    // The window's DPI gives the scale used to convert a logical point to physical pixels; a
    // physical point is used as is.
    double const scale = desktop::scale_factor_for_dpi(desktop.dpi_for_window(window));
    PhysicalPoint const client = at->to_physical(scale);
    desktop::Point const origin = desktop.client_to_screen(window, { 0, 0 });
    // The sum may leave the 32-bit range; it is clamped, never wrapped.
    auto const clamp = [](int64_t value) {
        // E.g. origin.x 100 plus client.x 2147483600 gives 2147483700, which becomes 2147483647.
        return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return { clamp(int64_t { origin.x } + client.x), clamp(int64_t { origin.y } + client.y) };
}

void popup(MenuSet& set, Invocation invocation)
{
    // Held in a shared pointer because the main-thread task runs after this function returns and
    // still needs the Call.
    auto call = std::make_shared<Call const>(set, invocation);
    TRY_OR_RESPOND(rid, call->args.required<resources::Rid>("rid"));
    TRY_OR_RESPOND(kind, call->args.required<KindArgument>("kind"));
    TRY_OR_RESPOND(window, call->args.optional<std::string>("window"));
    TRY_OR_RESPOND(at, call->args.optional<TaggedPoint>("at"));
    // Read before the invocation is moved below; with no `window`, the pop-up goes to the calling
    // window.
    std::string const label = window->value_or(invocation.window_label);
    answer_from_main_thread(set.context, std::move(invocation), [&set, call, rid = *rid, kind = kind->kind, label, at = *at]() -> Result<Json> {
        auto* record = set.context.shell.window(label);
        // A window that has closed answers null rather than a failure.
        if (!record)
            return Json(nullptr);
        // The menu is looked up on the main thread, where the pop-up is shown.
        auto menu = container_of(*call, rid, kind);
        if (!menu)
            return std::unexpected(menu.error());
        auto& desktop = set.context.shell.desktop();
        set.menus().popup(**menu, label, popup_point(desktop, record->handle, at));
        return Json(nullptr);
    });
}

Result<std::shared_ptr<MenuNode>> default_menu(Call const& call, CommandContext const& context)
{
    // Predefined payloads with no text, sent through the same build path as page items; they carry
    // no handler.
    auto const predefined = [](PredefinedKind kind, std::optional<AboutArgument> about = std::nullopt) {
        return ItemPayload { ItemPayload::Predefined { .item = { kind, std::move(about) }, .text = std::nullopt } };
    };
    AboutArgument about;
    // The About dialog takes the application name and version from the package.
    about.metadata.name = context.package.name;
    about.metadata.version = context.package.version.to_string();
    // The configuration names neither a copyright nor a publisher, so the dialog has no
    // such lines.
    std::vector<ItemPayload> const submenus = {
        { ItemPayload::Submenu { .id = std::nullopt, .text = "File", .items = { predefined(PredefinedKind::CloseWindow), predefined(PredefinedKind::Quit) } } },
        { ItemPayload::Submenu { .id = std::nullopt, .text = "Edit", .items = { predefined(PredefinedKind::Undo), predefined(PredefinedKind::Redo), predefined(PredefinedKind::Separator), predefined(PredefinedKind::Cut), predefined(PredefinedKind::Copy), predefined(PredefinedKind::Paste), predefined(PredefinedKind::SelectAll) } } },
        { ItemPayload::Submenu { .id = WINDOW_MENU_ID, .text = "Window", .items = { predefined(PredefinedKind::Minimize), predefined(PredefinedKind::Maximize), predefined(PredefinedKind::CloseWindow) } } },
        { ItemPayload::Submenu { .id = HELP_MENU_ID, .text = "Help", .items = { predefined(PredefinedKind::About, std::move(about)) } } },
    };
    // Built like a page's `new`: the empty menu first, then the four submenus from position 0. A
    // failing submenu leaves the menu partly filled and returns only the error.
    auto menu = call.create(MenuKind::Menu, {});
    if (!menu)
        return menu;
    if (auto added = call.add_items(**menu, 0, submenus); !added)
        return std::unexpected(added.error());
    return menu;
}

void create_default(MenuSet& set, Invocation invocation)
{
    Call const call(set, invocation);
    // Checked first because the new menu and its parts are entered into the table.
    if (!call.has_table())
        return invocation.respond(Answer::failure(resources::WEBVIEW_GONE));
    TRY_OR_RESPOND(menu, default_menu(call, set.context));
    invocation.respond(Answer::json(call.created_reference(*menu)));
}

void set_as_app_menu(MenuSet& set, Invocation invocation)
{
    // Kept alive past this function because the work is done on the main thread.
    auto call = std::make_shared<Call const>(set, invocation);
    TRY_OR_RESPOND(rid, call->args.required<resources::Rid>("rid"));
    answer_from_main_thread(set.context, std::move(invocation), [&set, call, rid = *rid]() -> Result<Json> {
        // Only a top-level Menu can become the app menu.
        auto menu = call->lookup(rid, MenuKind::Menu);
        if (!menu)
            return std::unexpected(menu.error());
        auto previous = set.menus().set_app_menu(*menu);
        // The menu that held the place before is entered anew and returned as [rid, id]; null when
        // there was none.
        return previous ? call->created_reference(previous) : Json(nullptr);
    });
}

void set_as_window_menu(MenuSet& set, Invocation invocation)
{
    auto call = std::make_shared<Call const>(set, invocation);
    TRY_OR_RESPOND(rid, call->args.required<resources::Rid>("rid"));
    TRY_OR_RESPOND(window, call->args.optional<std::string>("window"));
    std::string const label = window->value_or(invocation.window_label);
    answer_from_main_thread(set.context, std::move(invocation), [&set, call, rid = *rid, label]() -> Result<Json> {
        // The rid is checked before the window, so a bad rid fails even when the window is gone.
        auto menu = call->lookup(rid, MenuKind::Menu);
        if (!menu)
            return std::unexpected(menu.error());
        // A missing window answers null and leaves every window menu as it was.
        if (!set.context.shell.window(label))
            return Json(nullptr);
        auto previous = set.menus().set_window_menu(label, *menu);
        return previous ? call->created_reference(previous) : Json(nullptr);
    });
}

// ^ text, enabled, accelerator, checked, icon

// The item a call names by `rid` and `kind`, when the command takes that kind.
template<size_t N>
Result<std::shared_ptr<MenuNode>> item_of(Call const& call, resources::Rid rid, MenuKind kind, MenuKind const (&accepted)[N])
{
    // Refuses kinds the command does not take before looking the rid up.
    if (!accepts(accepted, kind))
        return failure(UNEXPECTED_KIND);
    return call.lookup(rid, kind);
}

// Shared shape of the item commands: rid, kind and the command's own value are read in that order,
// the item is looked up, and act's result becomes the answer.
template<size_t N, typename Read, typename Act>
void item_command(MenuSet& set, Invocation invocation, MenuKind const (&accepted)[N], Read read, Act act)
{
    Call const call(set, invocation);
    TRY_OR_RESPOND(rid, call.args.required<resources::Rid>("rid"));
    TRY_OR_RESPOND(kind, call.args.required<KindArgument>("kind"));
    // Read before the lookup, so a missing value is reported even for a bad rid.
    TRY_OR_RESPOND(value, read(call.args));
    TRY_OR_RESPOND(item, item_of(call, *rid, kind->kind, accepted));
    respond(invocation, act(call, **item, std::move(*value)));
}

// The `read` step of the getters, which take no value.
Result<std::monostate> nothing(Arguments const&)
{
    return std::monostate {};
}

}

// The returned set holds the shared MenuSet in each handler; the model's event handler holds it
// too.
Result<bridge::CommandSet> make_command_set(CommandContext& context)
{
    // The set lives as long as the application; so does the channel table it keeps.
    auto shared = std::make_shared<MenuSet>(context);
    // The model reports a fired item by id, and the channel filed under that id carries it to the
    // page.
    context.shell.menus().set_event_handler([shared](std::string const& id) { shared->channels.send(id); });

    bridge::CommandSet commands("menu");
    // Handlers arrive as plain function pointers, so the lambdas passed in capture nothing and
    // take the set as a parameter.
    auto const add = [&](char const* name, void (*handler)(MenuSet&, Invocation)) {
        commands.add(name, [shared, handler](Invocation invocation) { handler(*shared, std::move(invocation)); });
    };

    add("new", new_node);
    // The three placements share one handler and differ only in where the first item goes.
    add("append", [](MenuSet& set, Invocation invocation) { add_items(set, std::move(invocation), Placement::Append); });
    add("prepend", [](MenuSet& set, Invocation invocation) { add_items(set, std::move(invocation), Placement::Prepend); });
    add("insert", [](MenuSet& set, Invocation invocation) { add_items(set, std::move(invocation), Placement::Insert); });
    add("remove", remove_item);
    add("remove_at", remove_item_at);
    add("items", list_items);
    add("get", get_item);
    add("popup", popup);
    add("create_default", create_default);
    add("set_as_app_menu", set_as_app_menu);
    add("set_as_window_menu", set_as_window_menu);

    add("text", [](MenuSet& set, Invocation invocation) {
        // Readable for every kind that has text, Predefined and Submenu included.
        item_command(set, std::move(invocation), s_texts, nothing, [](Call const&, MenuNode& item, std::monostate) -> Result<Json> { return Json(item.text()); });
    });
    add("set_text", [](MenuSet& set, Invocation invocation) {
        item_command(set, std::move(invocation), s_texts, [](Arguments const& args) { return args.required<std::string>("text"); }, [&set](Call const&, MenuNode& item, std::string text) -> Result<Json> {
            set.menus().set_text(item, std::move(text));
            return Json(nullptr);
        });
    });
    add("is_enabled", [](MenuSet& set, Invocation invocation) {
        // Predefined items are not in this list, so their enabled state cannot be read or set.
        item_command(set, std::move(invocation), s_enablables, nothing, [](Call const&, MenuNode& item, std::monostate) -> Result<Json> { return Json(item.enabled()); });
    });
    add("set_enabled", [](MenuSet& set, Invocation invocation) {
        item_command(set, std::move(invocation), s_enablables, [](Arguments const& args) { return args.required<bool>("enabled"); }, [&set](Call const&, MenuNode& item, bool enabled) -> Result<Json> {
            set.menus().set_enabled(item, enabled);
            return Json(nullptr);
        });
    });
    add("set_accelerator", [](MenuSet& set, Invocation invocation) {
        // `accelerator` may be omitted or null; Submenu and Predefined items refuse the command.
        item_command(set, std::move(invocation), s_accelerated, [](Arguments const& args) { return args.optional<std::string>("accelerator"); }, [&set](Call const&, MenuNode& item, std::optional<std::string> text) -> Result<Json> {
            // Null, or a text that is no accelerator, leaves the item without one.
            set.menus().set_accelerator(item, text ? shell::menu::parse_accelerator(*text) : std::nullopt);
            return Json(nullptr);
        });
    });
    add("set_icon", [](MenuSet& set, Invocation invocation) {
        item_command(set, std::move(invocation), s_pictured, [](Arguments const& args) { return args.optional<IconArgument>("icon"); }, [&set](Call const& call, MenuNode& item, std::optional<IconArgument> icon) -> Result<Json> {
            // A null `icon` sets no picture; a given one must resolve first, and its failure is
            // answered before the model is touched.
            std::optional<shell::menu::MenuIcon> picture;
            if (icon) {
                auto resolved = call.resolve(*icon);
                if (!resolved)
                    return std::unexpected(resolved.error());
                picture = std::move(*resolved);
            }
            // The model may refuse the change; its error carries the menu prefix.
            if (auto changed = set.menus().set_icon(item, std::move(picture)); !changed)
                return std::unexpected(menu_error(changed.error()));
            return Json(nullptr);
        });
    });
    add("is_checked", [](MenuSet& set, Invocation invocation) {
        Call const call(set, invocation);
        TRY_OR_RESPOND(rid, call.args.required<resources::Rid>("rid"));
        // The kind is fixed to Check and no `kind` argument is read, so only a Check rid passes.
        TRY_OR_RESPOND(item, call.lookup(*rid, MenuKind::Check));
        invocation.respond(Answer::json((*item)->checked()));
    });
    add("set_checked", [](MenuSet& set, Invocation invocation) {
        Call const call(set, invocation);
        TRY_OR_RESPOND(rid, call.args.required<resources::Rid>("rid"));
        TRY_OR_RESPOND(checked, call.args.required<bool>("checked"));
        TRY_OR_RESPOND(item, call.lookup(*rid, MenuKind::Check));
        set.menus().set_checked(**item, *checked);
        invocation.respond(Answer::json(nullptr));
    });
    // Menus of another system's application bar: nothing to do here, whatever the rid
    // names, but the rid itself is a required argument.
    for (char const* name : { "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp" }) {
        // Answers null for any rid once the rid argument is present.
        add(name, [](MenuSet& set, Invocation invocation) {
            Call const call(set, invocation);
            TRY_OR_RESPOND(rid, call.args.required<resources::Rid>("rid"));
            invocation.respond(Answer::json(nullptr));
        });
    }
    return commands;
}

}
