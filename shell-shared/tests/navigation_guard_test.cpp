#include "lib/navigation_guard.h"

#include <gtest/gtest.h>

namespace tesk::shell {
namespace {

constexpr const char* k_origin = "http://localhost:8081";

TEST(NavigationGuard, AllowsOnlyTheOwnOriginAndTheTwoBlankPages) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://localhost:8081/index.html", true},
        {"http://localhost:8081/", true},
        {"http://localhost:8081/tesk/x.js?v=2#top", true},
        {"http://localhost:8081/__morvale/checking-for-update.html", true},
        {"http://LOCALHOST:8081/", true},  // the same origin once lower-cased
        {"about:blank", true},
        {"about:srcdoc", true},
        {"about:blank#x", false},
        {"about:blank?x", false},
        {"about:srcdoc#x", false},
        {"http://127.0.0.1:8081/index.html", false},
        {"http://localhost:8082/index.html", false},
        {"http://localhost/index.html", false},
        {"https://localhost:8081/index.html", false},
        {"https://example.com/", false},
        {"http://localhost:8081@example.com/", false},
        {"data:text/html,<p>hi</p>", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(navigation_guard(c.url, k_origin), c.allowed) << c.url;
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.allowed)
            EXPECT_EQ(said, "") << c.url;
        else
            EXPECT_EQ(said,
                      "navigation refused: " + std::string(c.url) + " is not this app's page (" + k_origin + ")\n");
    }
}

}  // namespace
}  // namespace tesk::shell
