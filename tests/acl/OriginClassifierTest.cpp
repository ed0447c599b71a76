#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "acl/CustomSchemeRegistry.h"
#include "acl/OriginClassifier.h"
#include "web/Url.h"

using namespace kesto;
using namespace kesto::acl;

namespace {

web::Url url(std::string_view text)
{
    auto parsed = web::parse_url(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(web::Url {});
}

constexpr std::string_view s_front_end = "https://app.talvo.example/";

struct Case {
    std::string_view page;
    CallOrigin::Kind kind;
};

void expect_classified(OriginClassifier const& classifier, std::span<Case const> cases)
{
    for (auto const& test : cases) {
        auto page = url(test.page);
        auto origin = classifier.classify(page);
        EXPECT_EQ(origin.kind, test.kind) << test.page;
        if (origin.kind == CallOrigin::Kind::Remote) {
            EXPECT_EQ(origin.url, page) << test.page;
        }
    }
}

}

TEST(OriginClassifier, PagesOfTheFrontEndOriginAndTheAppProtocolAreLocal)
{
    using Kind = CallOrigin::Kind;
    Case const cases[] = {
        // Same scheme, host and port as the base URL; nothing else counts.
        { "https://app.talvo.example/", Kind::Local },
        { "https://app.talvo.example/tours/12?view=map#day-2", Kind::Local },
        { "https://someone:secret@app.talvo.example/", Kind::Local },
        { "https://app.talvo.example:443/", Kind::Local },
        { "https://APP.Talvo.Example/", Kind::Local },
        { "https://app.talvo.example:8443/", Kind::Remote },
        { "http://app.talvo.example/", Kind::Remote },
        { "wss://app.talvo.example/", Kind::Remote },
        { "https://talvo.example/", Kind::Remote },
        { "https://app.talvo.example.evil.example/", Kind::Remote },
        { "https://evil.example/?https://app.talvo.example/", Kind::Remote },
        // The application's protocol host over http or https at the default port; any
        // other port is whatever service listens there on loopback.
        { "http://kesto.localhost/", Kind::Local },
        { "https://kesto.localhost/index.html", Kind::Local },
        { "http://kesto.localhost:80/", Kind::Local },
        { "https://kesto.localhost:443/", Kind::Local },
        { "http://kesto.localhost:8080/", Kind::Remote },
        { "http://kesto.localhost:443/", Kind::Remote },
        { "https://kesto.localhost:80/", Kind::Remote },
        { "http://kesto.localhost:1/", Kind::Remote },
        { "http://KESTO.localhost/", Kind::Local },
        { "ws://kesto.localhost/", Kind::Remote },
        { "ftp://kesto.localhost/", Kind::Remote },
        { "http://kesto.localhost.evil.example/", Kind::Remote },
        { "http://x.kesto.localhost/", Kind::Remote },
        // No custom scheme is registered, so other "*.localhost" hosts are foreign.
        { "http://ipc.localhost/", Kind::Remote },
        { "http://localhost/", Kind::Remote },
        { "http://127.0.0.1/", Kind::Remote },
        // Pages without a host of the front end.
        { "about:blank", Kind::Remote },
        { "data:text/html,<p>hi</p>", Kind::Remote },
        { "file:///C:/Users/guide/page.html", Kind::Remote },
    };
    CustomSchemeRegistry schemes;
    OriginClassifier const classifier(url(s_front_end), schemes);
    expect_classified(classifier, cases);
}

TEST(OriginClassifier, RegisteredCustomSchemesServeLocalPagesUnderLocalhost)
{
    using Kind = CallOrigin::Kind;
    Case const cases[] = {
        { "http://atlas.localhost/", Kind::Local },
        { "https://atlas.localhost/maps?x=1", Kind::Local },
        { "http://atlas.localhost:80/", Kind::Local },
        { "http://atlas.localhost:9000/", Kind::Remote },
        { "atlas://localhost/", Kind::Remote },
        { "ws://atlas.localhost/", Kind::Remote },
        { "http://sub.atlas.localhost/", Kind::Remote },
        { "http://atlas2.localhost/", Kind::Remote },
        { "http://other.localhost/", Kind::Remote },
    };
    CustomSchemeRegistry schemes;
    schemes.add("atlas");
    OriginClassifier const classifier(url(s_front_end), schemes);
    expect_classified(classifier, cases);
}

TEST(OriginClassifier, ABaseWithoutHierarchicalPathNeverMatches)
{
    using Kind = CallOrigin::Kind;
    // Scheme, host (none) and port (none) all equal those of such a base.
    Case const cases[] = {
        { "about:blank", Kind::Remote },
        { "about:srcdoc", Kind::Remote },
        { "http://kesto.localhost/", Kind::Local },
    };
    CustomSchemeRegistry schemes;
    OriginClassifier const classifier(url("about:blank"), schemes);
    expect_classified(classifier, cases);
}

TEST(OriginClassifier, WithoutFrontEndTheProtocolUrlIsTheBase)
{
    using Kind = CallOrigin::Kind;
    Case const cases[] = {
        { "http://kesto.localhost/", Kind::Local },
        { "http://localhost/", Kind::Remote },
        { "http://app.talvo.example/", Kind::Remote },
    };
    CustomSchemeRegistry schemes;
    OriginClassifier const classifier(url("http://kesto.localhost/"), schemes);
    expect_classified(classifier, cases);
}
