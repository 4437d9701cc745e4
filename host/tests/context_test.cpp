/*
 * Checks how a context document, given as JSON text, becomes typed values or is refused. The cases
 * start from one valid document: it is parsed as it stands, then again with a single value
 * replaced or removed, so that each error message can be tied to the value that caused it. A
 * separate test gives the semantic version parser texts it has to accept and texts it has to
 * refuse.
 */
#include "host/context.h"

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

// A small valid document; each case below breaks one value of it.
nlohmann::json valid_document() {
    return nlohmann::json::parse(R"({
      "config": {"productName": "P", "version": "1.2.3", "identifier": "org.example.p",
                 "devUrl": "http://localhost:5183/", "frontendDist": "dist", "bundleIcons": ["a.png"],
                 "plugins": {"updater": {"endpoints": [], "pubkey": ""}}},
      "package": {"name": "P", "version": "1.2.3-beta.1+7", "buildPackage": "p"},
      "permissions": {
        "manifests": {"__app-acl__": {"commands": ["do_it"]}},
        "capabilities": [{"identifier": "main", "windows": ["*"], "webviews": ["*"],
                          "remoteUrls": ["http://localhost:*"], "permissions": ["allow-do-it"]}]}
    })");
}

TEST(ContextDocument, ReadsEveryValue) {
    auto context = parse_context_document(valid_document().dump());
    ASSERT_TRUE(context) << context.error().message();
    EXPECT_EQ(context.value().config.product_name, "P");
    EXPECT_EQ(context.value().config.identifier, "org.example.p");
    EXPECT_EQ(context.value().package.version.minor, 2u);
    EXPECT_EQ(context.value().package.version.to_string(), "1.2.3-beta.1+7");
    const Manifest& app = context.value().permissions.manifests.at("__app-acl__");
    // The manifest lists only the command do_it. Both permissions are derived from it: the
    // underscore becomes a hyphen in the permission's name (allow-do-it), while the command inside
    // keeps its spelling.
    EXPECT_EQ(app.permissions.at("allow-do-it").allow, std::vector<std::string>{"do_it"});
    EXPECT_EQ(app.permissions.at("deny-do-it").deny, std::vector<std::string>{"do_it"});
    EXPECT_TRUE(is_command_allowed(context.value().permissions.resolved, "do_it", "http://localhost:9/", "w", "w"));
}

TEST(ContextDocument, NamesTheBadValue) {
    const struct {
        const char* pointer;
        nlohmann::json value;
        const char* message;
    } cases[] = {
        {"/config/productName", 7, "the context's config.productName is not a text"},
        {"/config/version", "1.2", "\"1.2\" is not a semantic version"},
        {"/package/version", "01.2.3", "\"01.2.3\" is not a semantic version"},
        {"/config/devUrl", "localhost:5183", "the context's config.devUrl is not a web address"},
        {"/config/identifier", "../x", "the context's config.identifier cannot name a folder"},
        {"/permissions/capabilities/0/remoteUrls/0", "localhost", "the address pattern localhost is not understood"},
        {"/permissions/capabilities/0/permissions/0", "allow-other",
         "the capability main names the unknown permission allow-other"},
    };
    for (const auto& c : cases) {
        nlohmann::json document = valid_document();
        // The pointer must name a value that exists. With a mistyped object key, operator[] would
        // add a new member, the document would stay valid and the case would test nothing.
        document[nlohmann::json::json_pointer(c.pointer)] = c.value;
        auto context = parse_context_document(document.dump());
        ASSERT_FALSE(context) << c.pointer;
        EXPECT_EQ(context.error().message(), c.message);
    }
    // An absent key is told apart from a value of the wrong kind: here "is missing", above "is not
    // a text".
    nlohmann::json missing = valid_document();
    missing["config"].erase("identifier");
    EXPECT_EQ(parse_context_document(missing.dump()).error().message(), "the context's config.identifier is missing");
    // Cut-off JSON has to come back as a failed result; an exception out of the parser would fail
    // the test.
    EXPECT_FALSE(parse_context_document("{"));
}

TEST(SemanticVersion, AcceptsOnlyWellFormedVersions) {
    // In 1.0.0-0.3.7+x-y a lone 0 is a valid pre-release number, and the hyphen after the plus
    // belongs to the build part. In the refused 1.0.0-01 the leading zero is the mistake.
    for (const char* good : {"0.0.0", "1.0.16", "10.20.30-rc.1", "1.0.0+build.5", "1.0.0-0.3.7+x-y"})
        EXPECT_TRUE(SemanticVersion::parse(good)) << good;
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1.0.0-01", "1..0", "-1.0.0"})
        EXPECT_FALSE(SemanticVersion::parse(bad)) << bad;
}

}  // namespace
}  // namespace tesk::host
