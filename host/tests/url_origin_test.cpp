#include "host/url_origin.h"

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

TEST(UrlOrigin, SerialisesLikeABrowser) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"http://localhost:8080/index.html", "http://localhost:8080"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://LOCALHOST:8080/a?b#c", "http://localhost:8080"},
        {"HTTP://localhost:8080/", "http://localhost:8080"},
        {"http://localhost:80/", "http://localhost"},  // default port dropped
        {"https://localhost:443/", "https://localhost"},
        {"https://localhost:8080/", "https://localhost:8080"},
        {"http://localhost:08080/", "http://localhost:8080"},  // leading zeros
        {"http://localhost:/x", "http://localhost"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://user:pw@localhost:8080/", "http://localhost:8080"},
        {"http://localhost:8080@evil.example/", "http://evil.example"},
        {"http://evil.example\\@localhost:8080/", "http://evil.example"},
        {"http://localhost:8080#frag", "http://localhost:8080"},
        {"ws://localhost:8080/", "ws://localhost:8080"},
        {"blob:http://localhost:8080/1234", "http://localhost:8080"},
        {"blob:null/1234", "null"},
        {"about:blank", "null"},
        {"about:srcdoc", "null"},
        {"data:text/html,hi", "null"},
        {"file:///etc/passwd", "null"},
        {"tesk-ipc://localhost/invoke", "null"},
        {"javascript:alert(1)", "null"},
        {"http://localhost:99999/", "null"},  // port out of range
        {"http://localhost:80a/", "null"},
        {"http://local%68ost:8080/", "null"},  // not canonical: never equal to ours
        {"http:localhost:8080", "null"},
        {"//localhost:8080/", "null"},
        {"", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
}

TEST(UrlOrigin, AuthorityKeepsAnExplicitNonDefaultPort) {
    const auto parts = parse_url_authority("https://Example.COM:8443/path");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "example.com");
    EXPECT_EQ(parts->port, 8443);
    EXPECT_FALSE(parse_url_authority("mailto:someone@example.com"));
}

}  // namespace
}  // namespace tesk::host
