#pragma once

#include <optional>
#include <string_view>

#include "acl/CallOrigin.h"
#include "acl/CustomSchemeRegistry.h"
#include "web/Url.h"

namespace kesto::acl {

// The host under which the application's own scheme serves content in the web view.
inline constexpr std::string_view APP_PROTOCOL_HOST = "kesto.localhost";
inline constexpr std::string_view LOCALHOST_SUFFIX = ".localhost";

// Decides whether a calling page is the application's own content. A page is Local when
// the first of these holds:
//  1. it is served over "http" or "https" from the host "kesto.localhost" at the scheme's
//     default port;
//  2. it has the scheme, host and port of the application base URL;
//  3. it is served over "http" or "https" from "<scheme>.localhost" at the scheme's default
//     port, where <scheme> is a custom scheme in the registry.
// Otherwise it is Remote, with its URL.
class OriginClassifier {
public:
    // base_url: the URL the main window's address is resolved against (the front-end
    // location, or the application's protocol URL when none is configured). The registry
    // must outlive the classifier.
    OriginClassifier(web::Url base_url, CustomSchemeRegistry const& schemes);

    CallOrigin classify(web::Url const& page_url) const;

private:
    web::Url m_base_url;
    CustomSchemeRegistry const& m_schemes;
};

}
