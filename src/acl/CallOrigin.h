#pragma once

#include <cstdint>
#include <utility>

#include "web/Url.h"

namespace kesto::acl {

// Where the calling page comes from: the application's own content (Local), or foreign
// content at the page URL (Remote).
struct CallOrigin {
    enum class Kind : uint8_t {
        Local,
        Remote,
    };
    Kind kind { Kind::Local };
    // The page URL; set for Remote only.
    web::Url url;

    static CallOrigin local() { return {}; }
    static CallOrigin remote(web::Url page_url) { return { Kind::Remote, std::move(page_url) }; }

    bool is_local() const { return kind == Kind::Local; }
};

}
