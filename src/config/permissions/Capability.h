#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kesto::acl {

// The kind of page a grant is for: the application's own content, or foreign content
// whose URL must match a URL pattern.
enum class ContextKind : uint8_t {
    Local,
    Remote,
};

// A grant of permissions to windows and web views for one kind of origin. Only its
// resolved form is kept at run time.
struct CapabilityRecord {
    std::span<std::string_view const> window_patterns;
    std::span<std::string_view const> webview_patterns;
    ContextKind context { ContextKind::Local };
    // URL patterns a remote page must match; one grant is made per pattern.
    std::span<std::string_view const> remote_urls;
    // Permission and set references, "<manifest key>:<identifier>".
    std::span<std::string_view const> permissions;
};

// The capabilities compiled into the application.
std::span<CapabilityRecord const> application_capabilities();
// Those of a build made for the example front end: the application's, and the window
// controls that the example's buttons use.
std::span<CapabilityRecord const> example_capabilities();

}
