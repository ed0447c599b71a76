/*
 * Builds the JavaScript sources a web view runs at start-up by filling embedded script templates
 * with placeholder values. Each render function pairs one embedded file with its placeholder
 * array; the core bundle is rendered in parts that are then spliced into an outer template, and
 * each plugin script is wrapped in a function. initialization_scripts puts them in a fixed order:
 * marker, the caller's transport script, metadata, core bundle, then the path, event and window
 * plugin scripts.
 */
#include "bridge/BootstrapScripts.h"

#include <array>

#include "base/Json.h"
#include "bridge/EmbeddedScripts.h"
#include "bridge/EvaluatedScripts.h"
#include "bridge/ScriptTemplate.h"

namespace kesto::bridge {

namespace {

// Fixed platform values given to the templates for the OS name and the path separators.
constexpr std::string_view OS_NAME = "windows";
constexpr std::string_view PATH_SEPARATOR = "\\";
constexpr std::string_view PATH_LIST_DELIMITER = ";";

std::string plugin_script(std::string_view body)
{
    // Wrapping the body in an immediately called function keeps its top-level names out of the
    // page's global scope.
    return "(function () { " + std::string(body) + " })();";
}

}

std::string_view native_message_bridge_script()
{
    return script_file_text(embedded::native_message_bridge_js());
}

std::string render_transport_script(std::string_view invoke_key)
{
    // The IPC message processing function goes in through raw_value as the embedded file's own
    // text.
    std::array const placeholders {
        template_value("invoke_key", std::string(invoke_key)),
        raw_value("process_ipc_message_fn", std::string(script_file_text(embedded::process_ipc_message_js()))),
        template_value("os_name", OS_NAME),
        template_value("fetch_channel_data_command", FETCH_CHANNEL_DATA_COMMAND),
    };
    return render_template(script_file_text(embedded::transport_js()), placeholders);
}

std::string render_metadata_script(std::string_view window_label, std::string_view webview_label)
{
    std::array const placeholders {
        raw_value("window_label", json_string(window_label)),
        raw_value("webview_label", json_string(webview_label)),
    };
    return render_template(script_file_text(embedded::metadata_js()), placeholders);
}

CoreBundleParts render_core_bundle_parts(WebviewScriptOptions const& options)
{
    std::array const pattern_placeholders {
        template_value("pattern", Json { { "pattern", "brownfield" } }),
    };
    // The protocol scheme follows use_https_scheme: https when set, http otherwise.
    std::array const core_placeholders {
        template_value("os_name", OS_NAME),
        template_value("protocol_scheme", options.use_https_scheme ? "https" : "http"),
    };
    // With freeze_prototype off this part is an empty string, so the outer template receives
    // nothing there.
    return {
        .freeze_prototype = options.freeze_prototype
            ? std::string(script_file_text(embedded::bundle_freeze_prototype_js()))
            : std::string(),
        .pattern = render_template(script_file_text(embedded::bundle_pattern_js()), pattern_placeholders),
        .ipc = std::string(script_file_text(embedded::bundle_ipc_js())),
        .core = render_template(script_file_text(embedded::bundle_core_js()), core_placeholders),
        .event = std::string(script_file_text(embedded::bundle_event_js())),
    };
}

std::string render_core_bundle(WebviewScriptOptions const& options)
{
    // The parts are moved into the placeholders, since each is used once.
    auto parts = render_core_bundle_parts(options);
    std::array const placeholders {
        raw_value("freeze_prototype", std::move(parts.freeze_prototype)),
        raw_value("pattern_script", std::move(parts.pattern)),
        raw_value("ipc_script", std::move(parts.ipc)),
        raw_value("core_script", std::move(parts.core)),
        raw_value("event_initialization_script", std::move(parts.event)),
    };
    return render_template(script_file_text(embedded::core_bundle_js()), placeholders);
}

std::vector<std::string> plugin_scripts()
{
    std::array const path_placeholders {
        template_value("sep", PATH_SEPARATOR),
        template_value("delimiter", PATH_LIST_DELIMITER),
    };
    // The event plugin gets a listener-removal arrow function built from
    // unregister_listener_script over its event and eventId parameters.
    std::array const event_placeholders {
        raw_value("unregister_listener_function", "(event, eventId) => " + unregister_listener_script("event", "eventId")),
    };
    std::array const window_placeholders {
        template_value("os_name", OS_NAME),
    };
    return {
        plugin_script(render_template(script_file_text(embedded::plugin_path_js()), path_placeholders)),
        plugin_script(render_template(script_file_text(embedded::plugin_event_js()), event_placeholders)),
        plugin_script(render_template(script_file_text(embedded::plugin_window_js()), window_placeholders)),
    };
}

std::vector<std::string> initialization_scripts(std::string const& transport_script, WebviewScriptOptions const& options)
{
    // The transport script is taken already rendered, so the caller chooses its invoke key.
    std::vector<std::string> scripts {
        std::string(script_file_text(embedded::marker_js())),
        transport_script,
        render_metadata_script(options.window_label, options.webview_label),
        render_core_bundle(options),
    };
    for (auto& script : plugin_scripts()) {
        scripts.push_back(std::move(script));
    }
    // Always seven scripts: four listed here and three from plugin_scripts.
    return scripts;
}

}
