#include "lib/caller_origin.h"

#include <gtest/gtest.h>

namespace tesk::shell {
namespace {

TEST(CallerOrigin, OnlyTheOwnPageIsAccepted) {
    OwnOrigin own;
    own.set("http://localhost:8080");
    const struct {
        const char* page;
        const char* refusal;  // null: accepted
    } cases[] = {
        {"http://localhost:8080/index.html", nullptr},
        {"http://localhost:8080/__morvale/checking-for-update.html", nullptr},
        {"http://localhost:8081/index.html", "Refused: the page at http://localhost:8081 is not this app's page."},
        {"http://127.0.0.1:8080/index.html", "Refused: the page at http://127.0.0.1:8080 is not this app's page."},
        {"https://localhost:8080/", "Refused: the page at https://localhost:8080 is not this app's page."},
        {"about:blank", "Refused: the page at null is not this app's page."},
    };
    for (const auto& c : cases) {
        const Result<void> checked = check_caller_origin(own, std::string(c.page));
        if (!c.refusal) {
            EXPECT_TRUE(checked) << c.page;
        } else {
            ASSERT_FALSE(checked) << c.page;
            EXPECT_EQ(checked.error().message(), c.refusal);
        }
    }
}

TEST(CallerOrigin, UnsetOriginAndUnknownPageAreRefused) {
    OwnOrigin own;
    const Result<std::string> page = std::string("http://localhost:8080/");
    EXPECT_EQ(check_caller_origin(own, page).error().message(), "the app's page address is not set yet");

    ASSERT_TRUE(own.set("http://localhost:8080"));
    EXPECT_FALSE(own.set("http://localhost:8081"));
    EXPECT_EQ(own.get(), "http://localhost:8080");
    const Result<std::string> unknown = Error(ErrorKind::unavailable, "the webview has no address");
    EXPECT_EQ(check_caller_origin(own, unknown).error().message(),
              "the calling page's address is unknown: the webview has no address");
}

}  // namespace
}  // namespace tesk::shell
