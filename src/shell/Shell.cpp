/*
 * Creates the native windows and the web views they host, and keeps a record of each, keyed by
 * label, in m_windows and m_webviews. create_window checks the label and the start URL before
 * anything native exists. It then registers the window classes, makes the top-level window and its
 * record, and calls create_webview, which adds a host child window, a border child window, a data
 * context and an engine controller before navigating. Window and host messages pass through
 * window_procedure and host_procedure, which keep the records current, resize the hosts and report
 * events to the observer. Destroy messages drop the web views and then the window; once the last
 * window goes, the shell posts a quit. After every change to the maps, publish_labels copies the
 * labels under a mutex for readers on other threads.
 */
#include "shell/Shell.h"

#include <algorithm>

#include "base/RuntimeError.h"
#include "base/Unicode.h"
#include "shell/NativeWindowParameters.h"
#include "web/Url.h"

namespace kesto::shell {

namespace {

// Used twice in the dialog body: as the link target and as the link text.
constexpr char const* RUNTIME_DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2";

// The anchor markup becomes a clickable link because show_runtime_missing_dialog turns hyperlinks
// on and passes the href to shell_open.
std::string runtime_missing_dialog_content()
{
    std::string content = "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
    content += "<a href=\"";
    content += RUNTIME_DOWNLOAD_PAGE;
    content += "\">";
    content += RUNTIME_DOWNLOAD_PAGE;
    content += "</a>";
    content += "\n\nYou may have it installed on another user account, but it is not available for this one.\n";
    return content;
}

// zoom_hotkeys_enabled drives both keyboard zoom and pinch zoom. The status bar, developer tools
// and swipe navigation are off whatever the settings say.
webview::ControllerSettings controller_settings(config::WindowSettings const& settings)
{
    webview::ControllerSettings controller;
    controller.status_bar_enabled = false;
    // The web view's platform attribute for the engine's default context menu: off. The
    // engine's menu is a browser's (new tabs and windows, page source, casting, developer
    // tools), which would take the person out of the application; a page's own menu works.
    controller.default_context_menus_enabled = false;
    controller.zoom_control_enabled = settings.zoom_hotkeys_enabled;
    controller.dev_tools_enabled = false;
    // An inverted setting: javascript_disabled true gives script_enabled false.
    controller.script_enabled = !settings.javascript_disabled;
    controller.user_agent = settings.user_agent;
    // The attribute for the browser accelerator keys: on, leaving what a web view offers
    // (reload, find, print, back and forward in the page's history).
    controller.browser_accelerator_keys_enabled = true;
    controller.general_autofill_enabled = settings.general_autofill_enabled;
    controller.pinch_zoom_enabled = settings.zoom_hotkeys_enabled;
    controller.swipe_navigation_enabled = false;
    controller.non_client_region_support_enabled = true;
    return controller;
}

// Dark maps to Dark; every other config theme maps to Light.
desktop::Theme to_desktop_theme(config::Theme theme)
{
    return theme == config::Theme::Dark ? desktop::Theme::Dark : desktop::Theme::Light;
}

}

// Adapts one web view's engine events to the shell. Engines call it on the main thread.
class Shell::WebviewEvents final : public webview::ControllerEvents {
public:
    // Holds a label, not a record pointer. The callbacks that look the record up again do nothing
    // once drop_webview has removed it.
    WebviewEvents(Shell& shell, std::string label)
        : m_shell(shell)
        , m_label(std::move(label))
    {
    }

    // ^ ControllerEvents
    bool on_navigation_starting(std::string const&) override
    {
        // None of the built-in command sets refuses a navigation: every one proceeds,
        // other origins included; the bridge's permissions decide what those pages reach.
        return true;
    }

    // Reports start_url, not the address being loaded. The third argument is false here and true
    // in on_navigation_completed.
    void on_content_loading() override
    {
        if (auto* record = m_shell.webview(m_label))
            m_shell.m_observer.on_page_load(m_label, record->start_url, false);
    }

    // Forwards the engine's URL without looking up the record. The unnamed flag is ignored, so any
    // completion counts as a finished load.
    void on_navigation_completed(std::string const& url, bool) override
    {
        m_shell.m_observer.on_page_load(m_label, url, true);
    }

    // Keeps current_url current so that WebviewRecord holds the last address the engine reported.
    void on_source_changed(std::string const& url) override
    {
        if (auto* record = m_shell.webview(m_label))
            record->current_url = url;
    }

    void on_new_window_requested(std::string const&) override
    {
        // Handled by doing nothing: no pop-up, no external browser.
    }

    // Destroying the host makes host_procedure receive its DestroyMessage, which calls
    // drop_webview for this label.
    void on_window_close_requested() override
    {
        // The page closes its own web view; the native window stays and asks nothing.
        if (auto* record = m_shell.webview(m_label))
            m_shell.m_desktop.destroy_window(record->host_window);
    }

    void on_web_message_received(std::string const& message, std::string const& source_url, webview::DocumentId const& sender) override
    {
        m_shell.m_observer.on_web_message(m_label, message, source_url, sender);
    }

    void on_resource_requested(webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) override
    {
        auto const url = web::parse_url(request.url);
        std::string scheme;
        if (url) {
            std::string const host = url->hostname();
            if (host.ends_with(".localhost"))
                scheme = host.substr(0, host.size() - std::string_view(".localhost").size());
        }
        m_shell.m_observer.on_scheme_request(m_label, scheme, std::move(request), std::move(responder));
    }

    // The task copies the label and the reason and holds the shell by reference, so the Shell must
    // outlive the posted task.
    void on_process_failed(std::string const& reason) override
    {
        // On a later turn: the engine is still telling its other pages.
        m_shell.m_desktop.post_task([&shell = m_shell, label = m_label, reason] { shell.recover_webview(label, reason); });
    }

private:
    Shell& m_shell;
    std::string m_label;
};

// The data contexts get the desktop, the engine, the identifier and the automation flag. Menus are
// built in the body, after every member is initialised, because they are given *this.
Shell::Shell(Dependencies dependencies)
    : m_desktop(dependencies.desktop)
    , m_engine(dependencies.engine)
    , m_observer(dependencies.observer)
    , m_base_url(std::move(dependencies.base_url))
    , m_default_icon(std::move(dependencies.default_icon))
    , m_main_thread(dependencies.desktop)
    , m_data_contexts({ .desktop = dependencies.desktop, .engine = dependencies.engine, .identifier = std::move(dependencies.identifier), .automation_requested = dependencies.automation_requested })
{
    // The runtime is looked for once; every web-view creation consults the answer.
    m_runtime_available = m_engine.installed_runtime_version().has_value();
    m_menus = std::make_unique<menu::Menus>(*this);
}

// Closes controllers and releases data-context shares. It does not destroy native windows.
Shell::~Shell()
{
    close_webviews();
}

// Releases whatever the data contexts started ahead, then closes each controller. Records stay in
// m_webviews with closed controllers.
void Shell::close_webviews()
{
    m_data_contexts.drop_started();
    for (auto& [label, record] : m_webviews) {
        if (record->controller)
            record->controller->close();
        // The engine environment goes with its last holder.
        record->data_context.reset();
    }
}

// For example, "main-1" and "app/settings:2" pass. "main window" fails because of the space.
Result<void> Shell::check_label(std::string const& label)
{
    if (!is_alphanumeric_or(label, "-/:_"))
        return runtime_failure("Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
    return {};
}

// Only App URLs are resolved. Other kinds must parse and are then returned exactly as written.
Result<std::string> Shell::resolve_start_url(config::WindowUrl const& url, std::optional<std::string> const& base_url, bool use_https_scheme)
{
    if (url.kind != config::WindowUrl::Kind::App) {
        // Used unchanged, but only once it is a URL at all.
        if (auto parsed = web::parse_url(url.text); !parsed)
            return failure("invalid window url: " + parsed.error().message);
        return url.text;
    }
    std::string const base_text = base_url.value_or(std::string(use_https_scheme ? "https" : "http") + "://kesto.localhost/");
    auto base = web::parse_url(base_text);
    if (!base)
        return failure("invalid url: " + base.error().message);
    if (url.text == "index.html")
        return base->href();
    auto joined = web::parse_url(url.text, &*base);
    if (!joined)
        return failure("invalid url: " + joined.error().message);
    return joined->href();
}

// m_classes_registered is set only after all three classes succeed. A failure part way leaves it
// false, so the next call starts again from the first class.
Result<void> Shell::register_classes()
{
    if (m_classes_registered)
        return {};
    // The procedures capture this, so windows of these classes must not outlive the Shell.
    auto window_class = m_desktop.register_class({ WINDOW_CLASS, [this](auto handle, auto const& message, auto const& next) { window_procedure(handle, message, next); } });
    if (!window_class)
        return window_class;
    auto host_class = m_desktop.register_class({ WEBVIEW_HOST_CLASS, [this](auto handle, auto const& message, auto const& next) { host_procedure(handle, message, next); } });
    if (!host_class)
        return host_class;
    // The border window is transparent: it only gives frameless windows resize handles.
    auto border_class = m_desktop.register_class({ BORDER_CLASS, nullptr });
    if (!border_class)
        return border_class;
    m_classes_registered = true;
    return {};
}

// An unknown parent label fails before any monitor lookup or window creation.
Result<desktop::WindowHandle> Shell::create_native_window(config::WindowSettings const& settings)
{
    using namespace desktop;
    WindowHandle owner = NO_WINDOW;
    if (settings.parent) {
        auto const* parent = window(*settings.parent);
        if (!parent)
            return failure("no window with label `" + *settings.parent + "` to own the window");
        owner = parent->handle;
    }

    // Without a position the window opens on the primary monitor.
    MonitorHandle const monitor = (settings.x && settings.y)
        ? m_desktop.monitor_from_point({ static_cast<int32_t>(*settings.x), static_cast<int32_t>(*settings.y) }, MonitorFallback::Primary)
        : m_desktop.monitor_from_point({ 0, 0 }, MonitorFallback::Primary);
    // The frame callback passes false for the menu argument, which keeps the FrameAdjustment
    // contract of no menu bar.
    auto native = native_window_parameters(settings, m_desktop.monitor_info(monitor), [this](Rect client, uint32_t style, uint32_t extended_style, uint32_t dpi) {
        return m_desktop.adjust_window_rect(client, style, extended_style, false, dpi);
    });
    // native_window_parameters leaves the class, owner and icon unset; they are filled in here.
    native.window.class_name = WINDOW_CLASS;
    native.window.owner = owner;
    native.window.icon = m_default_icon;
    if (native.window.icon) {
        // The icon goes through the platform conversion; a malformed buffer fails here.
        if (auto layout = native.window.icon->check_layout(); !layout)
            return std::unexpected(layout.error());
    }
    auto handle = m_desktop.create_window(native.window);
    if (!handle)
        return handle;

    // Limits and flags are applied to the live handle after creation. Full-screen windows skip the
    // overflow check.
    m_desktop.set_size_limits(*handle, native.limits);
    m_desktop.set_always_on_bottom(*handle, settings.always_on_bottom);
    m_desktop.set_content_protected(*handle, settings.content_protected);
    m_desktop.set_shadow(*handle, settings.shadow);
    if (settings.prevent_overflow && !settings.fullscreen)
        keep_within_work_area(*handle, *settings.prevent_overflow);
    return handle;
}

// The variant holds either a margin or a bool. false does nothing, and true uses a
// default-constructed margin. For example: a work area at (0,0) of 1920x1040 with margin 0x40
// leaves 1920x1000. An 800x900 window at (100,200) keeps its size, and its top clamps into [0,
// 1000-900] = 100, so it moves to (100,100).
void Shell::keep_within_work_area(desktop::WindowHandle handle, config::PreventOverflow const& prevent_overflow)
{
    using namespace desktop;
    config::PreventOverflowMargin margin;
    if (auto const* given = std::get_if<config::PreventOverflowMargin>(&prevent_overflow))
        margin = *given;
    else if (!std::get<bool>(prevent_overflow))
        return;
    auto const monitor = m_desktop.monitor_info(m_desktop.monitor_from_window(handle, MonitorFallback::Nearest));
    if (!monitor)
        return;
    // The margin is kept free at the right and bottom of the work area.
    Rect const& work = monitor->work_area;
    // The arithmetic is 64-bit and floored at zero, so a margin wider than the work area gives an
    // empty area, not a negative one.
    int64_t const area_width = std::max<int64_t>(0, int64_t { work.width() } - margin.width);
    int64_t const area_height = std::max<int64_t>(0, int64_t { work.height() } - margin.height);
    Rect const rect = m_desktop.window_rect(handle);
    // Shrinking first keeps width at most area_width, so the clamp's upper bound is never below
    // its lower bound.
    int32_t const width = static_cast<int32_t>(std::min<int64_t>(rect.width(), area_width));
    int32_t const height = static_cast<int32_t>(std::min<int64_t>(rect.height(), area_height));
    int32_t const left = static_cast<int32_t>(std::clamp<int64_t>(rect.left, work.left, work.left + area_width - width));
    int32_t const top = static_cast<int32_t>(std::clamp<int64_t>(rect.top, work.top, work.top + area_height - height));
    Rect const kept = Rect::from({ left, top }, { width, height });
    // An unchanged rectangle is left alone.
    if (kept != rect)
        m_desktop.set_window_rect(handle, kept);
}

// Without the runtime, on_started runs at once, synchronously. Otherwise it is handed to
// start_ahead.
void Shell::start_data_contexts(std::vector<config::WindowSettings> const& windows, std::move_only_function<void()> on_started)
{
    // Without the runtime nothing starts: create_window reports it as it would have.
    if (!m_runtime_available) {
        on_started();
        return;
    }
    m_data_contexts.start_ahead(windows, std::move(on_started));
}

// Selecting the link opens the address through shell_open. Cancellation lets the dialog be
// dismissed without the OK button.
void Shell::show_runtime_missing_dialog()
{
    desktop::TaskDialog dialog;
    dialog.window_title = "Error";
    dialog.icon = desktop::TaskDialogIcon::Error;
    dialog.content = runtime_missing_dialog_content();
    dialog.ok_button = true;
    dialog.hyperlinks_enabled = true;
    dialog.allow_cancellation = true;
    dialog.on_hyperlink = [this](std::string const& href) { m_desktop.shell_open(href); };
    m_desktop.show_task_dialog(dialog);
}

// Every check that can fail without side effects runs first: label form, duplicate labels, the
// start URL. A window and its web view share one label, so the label must be free in both maps.
Result<void> Shell::create_window(config::WindowSettings const& settings)
{
    if (auto label = check_label(settings.label); !label)
        return label;
    if (m_windows.contains(settings.label))
        return failure("a window with label `" + settings.label + "` already exists");
    if (m_webviews.contains(settings.label))
        return failure("a webview with label `" + settings.label + "` already exists");

    auto start_url = resolve_start_url(settings.url, m_base_url, settings.use_https_scheme);
    if (!start_url)
        return std::unexpected(start_url.error());
    if (auto classes = register_classes(); !classes)
        return runtime_failure(classes.error());

    auto handle = create_native_window(settings);
    if (!handle)
        return runtime_failure(handle.error());

    auto record = std::make_unique<WindowRecord>();
    record->label = settings.label;
    record->handle = *handle;
    record->state.resizable = settings.resizable;
    record->state.maximizable = settings.maximizable;
    record->state.minimizable = settings.minimizable;
    record->state.closable = settings.closable;
    record->state.decorated = settings.decorations;
    record->state.always_on_top = settings.always_on_top;
    record->state.fullscreen = settings.fullscreen;
    // A full-screen window is not maximized as well.
    record->state.maximized = settings.maximized && !settings.fullscreen;
    record->state.scale_factor = desktop::scale_factor_for_dpi(m_desktop.dpi_for_window(*handle));
    record->state.focused = m_desktop.focused_window() == *handle;
    // The reference stays valid after the unique_ptr is moved into the map, because the record
    // itself does not move.
    auto& window = *record;
    set_window_theme(window, settings.theme ? std::optional(to_desktop_theme(*settings.theme)) : std::nullopt);
    // Inserted before create_webview, so messages sent while the web view is being created, and
    // the border subclass, find the record through window_for_handle.
    m_windows.emplace(settings.label, std::move(record));
    publish_labels();

    // The record is erased before destroy_window. The DestroyMessage then finds no record, so
    // window_destroyed, its observer events and post_quit do not run.
    if (auto created = create_webview(window, settings, *start_url); !created) {
        // Nothing half-made stays behind: the native window goes with its record.
        desktop::WindowHandle const native = window.handle;
        m_windows.erase(settings.label);
        publish_labels();
        m_desktop.destroy_window(native);
        return created;
    }

    // Windows opened after the application menu was set show it too.
    m_menus->window_created(window);
    // Only the non-activating show happens here. Maximize comes after it and only when the record
    // says maximized, which excludes full screen.
    if (settings.visible && !takes_focus_when_shown(settings))
        m_desktop.show_window(window.handle, desktop::ShowCommand::ShowNoActivate);
    if (window.state.maximized)
        m_desktop.show_window(window.handle, desktop::ShowCommand::Maximize);
    // The window event comes first, then the web view event, both under the same label.
    m_observer.on_window_created(settings.label);
    m_observer.on_webview_created(settings.label);
    return {};
}

// The missing-runtime dialog appears on every attempt to create a web view without the runtime,
// not just once.
Result<void> Shell::create_webview(WindowRecord& window, config::WindowSettings const& settings, std::string const& start_url)
{
    if (!m_runtime_available) {
        show_runtime_missing_dialog();
        return runtime_failure(RUNTIME_MISSING);
    }

    auto folders = m_data_contexts.folders(settings);
    if (!folders)
        return std::unexpected(folders.error());

    // The host child window fills the parent's client area and follows its size.
    using namespace desktop;
    Size const client = m_desktop.client_size(window.handle);
    CreateWindowParameters host_parameters;
    host_parameters.class_name = WEBVIEW_HOST_CLASS;
    // The host is visible only for visible windows. The border window is always visible and clips
    // its siblings.
    host_parameters.style = style::CHILD | style::CLIP_CHILDREN | (settings.visible ? style::VISIBLE : 0);
    host_parameters.parent = window.handle;
    host_parameters.position = Point { 0, 0 };
    host_parameters.size = client;
    auto host = m_desktop.create_window(host_parameters);
    if (!host)
        return runtime_failure(host.error());

    CreateWindowParameters border_parameters;
    border_parameters.class_name = BORDER_CLASS;
    border_parameters.title = BORDER_WINDOW_NAME;
    border_parameters.style = style::CHILD | style::VISIBLE | style::CLIP_SIBLINGS;
    border_parameters.parent = window.handle;
    border_parameters.position = Point { 0, 0 };
    border_parameters.size = client;
    auto border = m_desktop.create_window(border_parameters);
    if (!border)
        return runtime_failure(border.error());
    window.border_window = *border;
    // On every size message the border window is stretched over the new client area, when it still
    // exists. next passes the message on, so window_procedure also sees it and resizes the hosts.
    m_desktop.set_window_subclass(window.handle, BORDER_SUBCLASS_ID, [this](WindowHandle handle, Message const& message, NextProcedure const& next) {
        if (std::holds_alternative<SizeMessage>(message)) {
            if (auto* owner = window_for_handle(handle); owner && m_desktop.is_window(owner->border_window)) {
                Size const size = m_desktop.client_size(handle);
                m_desktop.set_window_rect(owner->border_window, Rect::from({ 0, 0 }, size));
            }
        }
        next(message);
    });

    // If the context fails, the host just created is destroyed before returning.
    auto context = m_data_contexts.ensure(settings, folders->host);
    if (!context) {
        m_desktop.destroy_window(*host);
        return std::unexpected(context.error());
    }

    auto webview = std::make_unique<WebviewRecord>();
    webview->label = settings.label;
    webview->window_label = window.label;
    webview->host_window = *host;
    webview->data_context = *context;
    webview->data_folder = folders->windows;
    webview->start_url = start_url;
    webview->settings = settings;
    webview->use_https_scheme = settings.use_https_scheme;
    webview->drag_drop_enabled = settings.drag_drop_enabled;
    webview->events = std::make_unique<WebviewEvents>(*this, settings.label);
    // Without a content provider there are no scripts and no schemes, so start_controller adds no
    // resource filters.
    if (m_content_provider) {
        auto content = m_content_provider(window.label, settings.label, settings);
        webview->scripts = std::move(content.scripts);
        webview->schemes = std::move(content.schemes);
    }

    if (auto started = start_controller(*webview, window); !started) {
        m_desktop.destroy_window(*host);
        return started;
    }
    // Schemes and the label join the data context only after the controller has started, so a
    // failed start leaves the context unchanged.
    for (auto const& scheme : webview->schemes)
        webview->data_context->registered_schemes.insert(scheme);
    webview->data_context->webview_labels.insert(settings.label);

    if (settings.drag_drop_enabled)
        m_desktop.register_drop_target(*host);

    window.webview_labels.push_back(settings.label);
    auto& stored = *webview;
    // Stored and published before navigating, so engine callbacks during navigation find the
    // record by label. A navigate failure returns an error with the web view still registered.
    m_webviews.emplace(settings.label, std::move(webview));
    publish_labels();

    if (auto navigated = stored.controller->navigate(start_url); !navigated)
        return runtime_failure(navigated.error());
    return {};
}

// The controller stays in a local until every script and filter is added. An early return destroys
// it and leaves webview.controller untouched.
Result<void> Shell::start_controller(WebviewRecord& webview, WindowRecord const& window)
{
    auto const& settings = webview.settings;
    auto controller = m_engine.create_controller(webview.data_context->environment, webview.host_window, *webview.events);
    if (!controller)
        return runtime_failure(controller.error());
    auto& engine_controller = **controller;

    // Transparency wins over a background colour: alpha 0 against an opaque 255.
    if (settings.transparent)
        engine_controller.set_default_background_color({ 0, 0, 0, 0 });
    else if (settings.background_color)
        engine_controller.set_default_background_color({ settings.background_color->red, settings.background_color->green, settings.background_color->blue, 255 });
    engine_controller.apply_settings(controller_settings(settings));
    desktop::Size const client = m_desktop.client_size(window.handle);
    // Bounds span the whole client area, with the window's current scale factor.
    engine_controller.set_bounds({ 0, 0, static_cast<uint32_t>(client.width), static_cast<uint32_t>(client.height), window.state.scale_factor });
    engine_controller.set_visible(settings.visible);

    for (auto const& script : webview.scripts) {
        if (auto added = engine_controller.add_script_to_execute_on_document_created(script); !added)
            return runtime_failure(added.error());
    }
    std::string const protocol = settings.use_https_scheme ? "https://" : "http://";
    for (auto const& scheme : webview.schemes) {
        if (auto added = engine_controller.add_resource_requested_filter(protocol + scheme + ".localhost/*"); !added)
            return runtime_failure(added.error());
    }
    webview.controller = std::move(*controller);
    return {};
}

// No theme means following the system theme. The title bar is dark only when the resolved theme is
// Dark.
void Shell::set_window_theme(WindowRecord& window, std::optional<desktop::Theme> theme)
{
    window.requested_theme = theme;
    window.state.theme = theme.value_or(m_desktop.system_theme());
    m_desktop.set_dark_title_bar(window.handle, window.state.theme == desktop::Theme::Dark);
    m_menus->theme_changed(window);
}

// Pumps messages until pump_one returns false, then returns the desktop's exit code.
// window_destroyed posts 0 once no windows remain.
int Shell::run()
{
    while (m_desktop.pump_one()) { }
    return m_desktop.exit_code();
}

// Posts the work and returns whether the post succeeded. The task looks the label up when it runs,
// so a window gone by then is skipped. The CloseMessage goes through window_procedure, so the
// observer may still prevent the close.
bool Shell::request_close(std::string const& window_label)
{
    return m_desktop.post_task([this, window_label] {
        if (auto* record = window(window_label))
            m_desktop.send_message(record->handle, desktop::CloseMessage {});
    });
}

// Unlike request_close, destroys directly without asking the observer.
bool Shell::request_destroy(std::string const& window_label)
{
    return m_desktop.post_task([this, window_label] {
        if (auto* record = window(window_label))
            m_desktop.destroy_window(record->handle);
    });
}

WindowRecord* Shell::window(std::string const& label)
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

// A linear scan over every window record.
WindowRecord* Shell::window_for_handle(desktop::WindowHandle handle)
{
    for (auto& [label, record] : m_windows) {
        if (record->handle == handle)
            return record.get();
    }
    return nullptr;
}

WebviewRecord* Shell::webview(std::string const& label)
{
    auto it = m_webviews.find(label);
    return it == m_webviews.end() ? nullptr : it->second.get();
}

// Reads the live map, not the published copy under the mutex.
std::vector<std::string> Shell::webview_labels() const
{
    std::vector<std::string> labels;
    for (auto const& [label, record] : m_webviews)
        labels.push_back(label);
    return labels;
}

// With no record or no controller, the completion, if any, gets a failure at once and no script
// runs.
void Shell::evaluate_script(std::string const& webview_label, std::string const& script, webview::ScriptCompletion completion, webview::DocumentId const& document, webview::ScriptValue value)
{
    auto* record = webview(webview_label);
    if (!record || !record->controller) {
        if (completion)
            completion(failure("failed to acquire webview reference"));
        return;
    }
    record->controller->execute_script(script, std::move(completion), document, value);
}

bool Shell::is_document_current(std::string const& webview_label, webview::DocumentId const& document) const
{
    auto const it = m_webviews.find(webview_label);
    return it != m_webviews.end() && it->second->controller && it->second->controller->is_current(document);
}

// Returns a copy of the snapshot from the last publish_labels call, taken under the mutex.
std::vector<std::string> Shell::window_labels() const
{
    std::lock_guard lock(m_labels_mutex);
    return m_published_window_labels;
}

std::vector<WebviewReference> Shell::webview_references() const
{
    std::lock_guard lock(m_labels_mutex);
    return m_published_webviews;
}

bool Shell::has_webview(std::string const& label) const
{
    std::lock_guard lock(m_labels_mutex);
    return std::ranges::any_of(m_published_webviews, [&](auto const& reference) { return reference.label == label; });
}

// Both lists are built outside the lock and swapped in under it, so readers wait only for the
// moves.
void Shell::publish_labels()
{
    std::vector<std::string> windows;
    for (auto const& [label, record] : m_windows)
        windows.push_back(label);
    std::vector<WebviewReference> webviews;
    for (auto const& [label, record] : m_webviews)
        webviews.push_back({ record->window_label, label });
    std::lock_guard lock(m_labels_mutex);
    m_published_window_labels = std::move(windows);
    m_published_webviews = std::move(webviews);
}

// Host rectangles and controller bounds follow the client size. Labels that no longer resolve are
// skipped.
void Shell::follow_client_area(WindowRecord& window)
{
    desktop::Size const client = m_desktop.client_size(window.handle);
    for (auto const& label : window.webview_labels) {
        auto* record = webview(label);
        if (!record)
            continue;
        m_desktop.set_window_rect(record->host_window, desktop::Rect::from({ 0, 0 }, client));
        if (record->controller)
            record->controller->set_bounds({ 0, 0, static_cast<uint32_t>(client.width), static_cast<uint32_t>(client.height), window.state.scale_factor });
    }
}

// Modifier state is read from the desktop when the key is forwarded, not from the message. Meta
// checks only LWIN.
void Shell::forward_key(WebviewRecord& webview, desktop::KeyMessage const& key)
{
    if (!webview.controller)
        return;
    using desktop::virtual_key::CONTROL;
    using desktop::virtual_key::LWIN;
    using desktop::virtual_key::MENU;
    using desktop::virtual_key::SHIFT;
    webview.controller->send_key_event({
        .virtual_key = static_cast<uint16_t>(key.virtual_key),
        .pressed = key.pressed,
        .control = m_desktop.is_key_down(CONTROL),
        .shift = m_desktop.is_key_down(SHIFT),
        .alt = m_desktop.is_key_down(MENU),
        .meta = m_desktop.is_key_down(LWIN),
    });
}

// Messages for handles with no record pass straight to next. Handled messages return without
// calling next, except those not matched below.
void Shell::window_procedure(desktop::WindowHandle handle, desktop::Message const& message, desktop::NextProcedure const& next)
{
    using namespace desktop;
    auto* window = window_for_handle(handle);
    if (!window) {
        next(message);
        return;
    }
    // Copied because close_requested and window_destroyed can erase the record that window points
    // into.
    std::string const label = window->label;

    if (auto const* size = std::get_if<SizeMessage>(&message)) {
        // For example, Maximized sets maximized true and Restored sets it false. Minimized leaves
        // it as it was, so restoring brings back the earlier state.
        if (size->kind != SizeKind::Minimized)
            window->state.maximized = size->kind == SizeKind::Maximized;
        follow_client_area(*window);
        m_observer.on_window_event(label, Resized { static_cast<uint32_t>(size->client_size.width), static_cast<uint32_t>(size->client_size.height) });
        return;
    }
    if (std::holds_alternative<MoveMessage>(message)) {
        Rect const rect = m_desktop.window_rect(handle);
        m_observer.on_window_event(label, Moved { rect.left, rect.top });
        return;
    }
    if (auto const* focus = std::get_if<FocusMessage>(&message)) {
        window->state.focused = focus->gained;
        m_observer.on_window_event(label, Focused { focus->gained });
        return;
    }
    if (auto const* dpi = std::get_if<DpiChangedMessage>(&message)) {
        window->state.scale_factor = scale_factor_for_dpi(dpi->dpi);
        // The window takes the rectangle the system suggests for the new DPI.
        m_desktop.set_window_rect(handle, dpi->suggested_rect);
        // Looked up again after set_window_rect, which may dispatch messages to this window. The
        // event goes out only if a record still exists.
        if (auto* moved = window_for_handle(handle)) {
            follow_client_area(*moved);
            Size const client = m_desktop.client_size(handle);
            m_observer.on_window_event(label, ScaleFactorChanged { moved->state.scale_factor, static_cast<uint32_t>(client.width), static_cast<uint32_t>(client.height) });
        }
        return;
    }
    // A window with a requested theme ignores system theme changes and sends no event.
    if (auto const* theme = std::get_if<ThemeChangedMessage>(&message)) {
        if (window->requested_theme)
            return;
        set_window_theme(*window, std::nullopt);
        m_observer.on_window_event(label, ThemeChanged { theme->theme });
        return;
    }
    if (std::holds_alternative<CloseMessage>(message)) {
        close_requested(*window);
        return;
    }
    if (auto const* command = std::get_if<CommandMessage>(&message)) {
        m_menus->command(*window, command->id);
        return;
    }
    // Only the first web view of a window receives keys.
    if (auto const* key = std::get_if<KeyMessage>(&message)) {
        // The keyboard focus of a window is its web view's.
        if (!window->webview_labels.empty()) {
            if (auto* webview_record = webview(window->webview_labels.front()))
                forward_key(*webview_record, *key);
        }
        return;
    }
    // Destroy is handled here and not passed to next.
    if (std::holds_alternative<DestroyMessage>(message)) {
        window_destroyed(handle);
        return;
    }
    next(message);
}

// Finds the web view by host handle. Key messages use a direct scan; drops and destroys use
// find_label.
void Shell::host_procedure(desktop::WindowHandle handle, desktop::Message const& message, desktop::NextProcedure const& next)
{
    using namespace desktop;
    auto const find_label = [&]() -> std::optional<std::string> {
        for (auto const& [label, record] : m_webviews) {
            if (record->host_window == handle)
                return label;
        }
        return std::nullopt;
    };
    if (auto const* key = std::get_if<KeyMessage>(&message)) {
        for (auto const& [label, record] : m_webviews) {
            if (record->host_window == handle) {
                forward_key(*record, *key);
                return;
            }
        }
        return;
    }
    // Drop positions are converted to doubles, and the event is reported under the owning window's
    // label.
    if (auto const* drag = std::get_if<DragDropMessage>(&message)) {
        // A drop on the web view is a drop on its window: window listeners hear it.
        auto const label = find_label();
        auto const* record = label ? webview(*label) : nullptr;
        if (record)
            m_observer.on_window_event(record->window_label, DragDrop { drag->kind, drag->paths, static_cast<double>(drag->position.x), static_cast<double>(drag->position.y) });
        return;
    }
    if (std::holds_alternative<DestroyMessage>(message)) {
        if (auto label = find_label())
            drop_webview(*label);
        return;
    }
    next(message);
}

// If the observer does not prevent it, destruction is posted through request_destroy and happens
// on a later turn.
void Shell::close_requested(WindowRecord& window)
{
    std::string const label = window.label;
    if (m_observer.on_window_event(label, CloseRequested {}) == ShellObserver::CloseDecision::Prevent)
        return;
    request_destroy(label);
}

// The record is moved out of the map before anything else, so lookups by label during the observer
// callback no longer find it.
void Shell::drop_webview(std::string const& label)
{
    auto it = m_webviews.find(label);
    if (it == m_webviews.end())
        return;
    auto record = std::move(it->second);
    m_webviews.erase(it);
    if (auto* owner = window(record->window_label))
        std::erase(owner->webview_labels, label);
    if (record->controller)
        record->controller->close();
    if (record->data_context)
        record->data_context->webview_labels.erase(label);
    publish_labels();
    m_observer.on_webview_destroyed(label);
    // The controller and the data context's share go last, after the observer is done.
}

// The label list is copied because drop_webview erases from window->webview_labels during the
// loop. Menus hear first, then web views are dropped, then the record is erased and labels are
// published. Destroyed goes out before on_window_destroyed, and quit is posted when no windows
// remain.
void Shell::window_destroyed(desktop::WindowHandle handle)
{
    auto* window = window_for_handle(handle);
    if (!window)
        return;
    std::string const label = window->label;
    m_menus->window_destroyed(label);
    for (auto const& webview_label : std::vector<std::string>(window->webview_labels))
        drop_webview(webview_label);
    m_windows.erase(label);
    publish_labels();
    m_observer.on_window_event(label, Destroyed {});
    m_observer.on_window_destroyed(label);
    if (m_windows.empty())
        m_desktop.post_quit(0);
}

}
