/*
 * Checks how the page shown after an unexpected close is filled in: the app name and the display
 * font's address replace placeholders, and a support address, when there is one, adds a help line.
 * fill_recovery_page gives either the finished text or an error, whose message is compared whole.
 * The built-in template serves the checks of wording, and tiny made-up templates serve the
 * refusals, so that a single cause can be told from the message.
 */
#include "server/recovery_page.h"

#include <gtest/gtest.h>

namespace tesk::server {
namespace {

TEST(RecoveryPage, FillsTheBuiltInTemplate) {
    auto page = fill_recovery_page(recovery_page_template(), "Morvale Tesk");
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_NE(page.value().find("<span class=\"app-name\">Morvale Tesk</span> closed unexpectedly"), std::string::npos);
    EXPECT_NE(page.value().find("url(\"/__morvale/harvel-display-bold.woff2\")"), std::string::npos);
    EXPECT_NE(page.value().find("Checking for an update that fixes it\u2026"), std::string::npos);
    // An opening brace pair left over would be a placeholder shown to the user as it stands.
    EXPECT_EQ(page.value().find("{{"), std::string::npos);
    EXPECT_EQ(page.value().find("<script"), std::string::npos);
    EXPECT_NE(page.value().find("\r\n"), std::string::npos);
}

// The help line asks the user to write only to an address the build has.
TEST(RecoveryPage, TheHelpLineNamesTheBuildsSupportAddressOrIsLeftOut) {
    auto without = fill_recovery_page(recovery_page_template(), "Morvale Tesk", "");
    ASSERT_TRUE(without) << without.error().message();
    EXPECT_EQ(without.value().find("class=\"help\""), std::string::npos);
    EXPECT_EQ(without.value().find("email"), std::string::npos);
    EXPECT_EQ(without.value().find("{{"), std::string::npos);
    // The status line's closing tag is followed directly by the next one: without an address the
    // help paragraph goes together with its line end, leaving no blank line.
    EXPECT_NE(without.value().find("Checking for an update that fixes it\u2026</div>\r\n</div>\r\n"),
              std::string::npos);

    auto with = fill_recovery_page(recovery_page_template(), "Morvale Tesk", "help@example.org");
    ASSERT_TRUE(with) << with.error().message();
    EXPECT_NE(with.value().find("<p class=\"help\">If this keeps happening, email help@example.org</p>\r\n"),
              std::string::npos);

    // The page the server serves follows the build's setting.
    auto built = fill_recovery_page(recovery_page_template(), "Morvale Tesk", build_support_address());
    ASSERT_TRUE(built);
    // The address is fixed for a build, so a given build runs just one of these branches.
    if (build_support_address().empty())
        EXPECT_EQ(built.value(), without.value());
    else
        EXPECT_NE(built.value().find("email " + std::string(build_support_address()) + "</p>"), std::string::npos);
}

// A template lacking both placeholders is reported for the app name; the font is looked for only
// once that one is found.
TEST(RecoveryPage, ChecksPlaceholdersInOrder) {
    auto neither = fill_recovery_page("<p></p>", "Tesk");
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().message(), "pages/checking-for-update.html has no {{APP_NAME}}");
    auto no_font = fill_recovery_page("{{APP_NAME}}", "Tesk");
    ASSERT_FALSE(no_font);
    EXPECT_EQ(no_font.error().message(), "pages/checking-for-update.html has no {{HARVEL_DISPLAY_URL}}");
}

TEST(RecoveryPage, RefusesNamesThatWouldBeMarkup) {
    const std::pair<const char*, const char*> refused[] = {
        {"A & B", "the app name \"A & B\" cannot go into the recovery page as plain text"},
        {"<b>", "the app name \"<b>\" cannot go into the recovery page as plain text"},
        {"Say \"hi\"", "the app name \"Say \\\"hi\\\"\" cannot go into the recovery page as plain text"},
    };
    for (const auto& [name, message] : refused) {
        // Both placeholders are present, so the refusal can come only from the name. The message
        // quotes the name with its own quotes escaped by a backslash.
        auto page = fill_recovery_page("{{APP_NAME}}{{HARVEL_DISPLAY_URL}}", name);
        ASSERT_FALSE(page) << name;
        EXPECT_EQ(page.error().message(), message);
    }
    // An apostrophe and a non-ASCII letter pass unchanged, and the second {{APP_NAME}} shows that
    // replacement does not stop at the first match.
    auto apostrophe = fill_recovery_page("{{APP_NAME}}|{{HARVEL_DISPLAY_URL}}|{{APP_NAME}}", "Knitter's T\u00e9sk");
    ASSERT_TRUE(apostrophe);
    EXPECT_EQ(apostrophe.value(), "Knitter's T\u00e9sk|/__morvale/harvel-display-bold.woff2|Knitter's T\u00e9sk");
}

TEST(RecoveryPage, DisplayFontIsWoff2) {
    // Asserted first, so that an empty or stub font stops here; the four bytes below are the WOFF2
    // signature.
    ASSERT_GT(display_font().size(), 1000u);
    EXPECT_EQ(display_font().substr(0, 4), "wOF2");
}

}  // namespace
}  // namespace tesk::server
