#include "acl/OriginClassifier.h"

namespace kesto::acl {

namespace {

// The application's protocol URL takes "https" for pages served over "https" and "http"
// for every other page, so only those two schemes can ever equal it.
bool has_protocol_scheme(web::Url const& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

// Only the program serves those hosts, and only at the scheme's default port (which the
// URL parser leaves out): any other port is a service on the loopback interface that
// anyone on the machine may run.
bool is_served_by_the_program(web::Url const& url)
{
    return has_protocol_scheme(url) && !url.port_number().has_value();
}

std::optional<std::string_view> domain_of(web::Url const& url)
{
    auto const& host = url.parsed_host();
    if (!host || !host->is_domain())
        return std::nullopt;
    return std::string_view(host->serialize());
}

}

OriginClassifier::OriginClassifier(web::Url base_url, CustomSchemeRegistry const& schemes)
    : m_base_url(std::move(base_url))
    , m_schemes(schemes)
{
}

CallOrigin OriginClassifier::classify(web::Url const& page_url) const
{
    auto const domain = domain_of(page_url);
    if (is_served_by_the_program(page_url) && domain == APP_PROTOCOL_HOST)
        return CallOrigin::local();

    // A base URL without a hierarchical path cannot serve as a base and never matches.
    if (!m_base_url.has_opaque_path()
        && page_url.scheme() == m_base_url.scheme()
        && page_url.parsed_host() == m_base_url.parsed_host()
        && page_url.port_number() == m_base_url.port_number())
        return CallOrigin::local();

    if (is_served_by_the_program(page_url) && domain && domain->ends_with(LOCALHOST_SUFFIX)) {
        auto scheme = domain->substr(0, domain->size() - LOCALHOST_SUFFIX.size());
        if (m_schemes.contains(scheme))
            return CallOrigin::local();
    }
    return CallOrigin::remote(page_url);
}

}
