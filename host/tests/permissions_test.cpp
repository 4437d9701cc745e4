/*
 * Checks the way from permission names to a yes or no for a single call. Manifests hold
 * permissions and sets of them; resolve_permissions expands the names in a capability into tables
 * keyed by command, and is_command_allowed weighs a command key, the page's address and the window
 * against those tables. Address patterns and command keys are also tested by themselves. The
 * fixture builds its manifests anew for each test, so a test may change them without affecting the
 * others.
 */
#include "host/permissions.h"

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

// For patterns that have to parse. ASSERT_TRUE cannot be used in a function that returns a value,
// so a failure is recorded with EXPECT_TRUE and the text.
UrlPattern pattern(std::string_view text) {
    auto parsed = UrlPattern::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value();
}

TEST(UrlPattern, AnyPortOfOneHost) {
    // A star as the port covers any port and also an address without one.
    const UrlPattern any = pattern("http://localhost:*");
    for (const char* url : {"http://localhost:8081/index.html", "http://localhost/", "http://localhost:1/a?b"})
        EXPECT_TRUE(any.matches(url)) << url;
    // Near misses: another name for the same machine, another scheme, a host that merely begins
    // with localhost, an address without a host, and the allowed address inside a query.
    for (const char* url : {"http://127.0.0.1:8081/", "https://localhost:8081/", "http://localhost.evil:8081/",
                            "about:blank", "http://evil.example/?http://localhost:1"})
        EXPECT_FALSE(any.matches(url)) << url;

    const UrlPattern fixed = pattern("http://localhost:8080/*");
    EXPECT_TRUE(fixed.matches("http://localhost:8080/x"));
    EXPECT_FALSE(fixed.matches("http://localhost:8081/x"));
    // Without a port the pattern means the default of its scheme, which is 80 for http.
    EXPECT_TRUE(pattern("http://localhost").matches("http://localhost:80/"));

    // Refused are a missing scheme, an empty host, a particular path and a star inside the host.
    for (const char* bad : {"localhost:*", "http://:*", "http://localhost:*/only/this", "http://local*host/"})
        EXPECT_FALSE(UrlPattern::parse(bad)) << bad;
}

class Resolution : public ::testing::Test {
protected:
    Resolution() {
        Manifest app;
        app.permissions["allow-ping"] = {"allow-ping", {"ping"}, {}};
        app.permissions["deny-ping"] = {"deny-ping", {}, {"ping"}};
        app.permissions["allow-pong"] = {"allow-pong", {"pong"}, {}};
        // Permissions in the app's own manifest are named without a prefix, as in allow-ping;
        // those of other manifests take the manifest's name in front, as in sim:default.
        manifests[std::string(k_app_manifest)] = app;

        Manifest event;
        event.permissions["allow-listen"] = {"allow-listen", {"listen"}, {}};
        event.sets["default"] = {"default", {"allow-listen"}};
        manifests["core:event"] = event;
        Manifest core;
        // A set can name a set of another manifest. The manifest's name may itself hold a colon:
        // core:event:default is the set default of core:event, so core:default reaches
        // allow-listen through two sets.
        core.sets["default"] = {"default", {"core:event:default"}};
        manifests["core"] = core;

        Manifest plugin;
        plugin.permissions["allow-run"] = {"allow-run", {"run"}, {}};
        plugin.sets["default"] = {"default", {"allow-run"}};
        manifests["sim"] = plugin;
    }

    // The capability's own name is default, which is the name that appears in the error for an
    // unknown permission.
    Capability capability(std::vector<std::string> permissions, std::vector<std::string> windows = {"*"}) {
        return Capability{
            "default", std::move(windows), {"*"}, {pattern("http://localhost:*")}, std::move(permissions)};
    }

    std::map<std::string, Manifest> manifests;
};

TEST_F(Resolution, ExpandsSetsIntoCommandKeys) {
    auto resolved = resolve_permissions(manifests, {capability({"core:default", "allow-ping", "sim:default"})});
    ASSERT_TRUE(resolved) << resolved.error().message();
    const ResolvedCommands& table = resolved.value();
    std::vector<std::string> keys;
    for (const auto& [key, grants] : table.allowed)
        keys.push_back(key);
    // Three names give three keys: allow-ping keeps the plain command name, core:default ends at
    // plugin:event|listen without the core prefix, and sim:default gives plugin:sim|run.
    EXPECT_EQ(keys, (std::vector<std::string>{"ping", "plugin:event|listen", "plugin:sim|run"}));
    EXPECT_TRUE(table.denied.empty());

    const char* page = "http://localhost:8081/index.html";
    EXPECT_TRUE(is_command_allowed(table, "ping", page, "main", "main"));
    EXPECT_TRUE(is_command_allowed(table, "ping", page, "recovery", "recovery"));
    EXPECT_TRUE(is_command_allowed(table, "plugin:sim|run", page, "main", "main"));
    EXPECT_FALSE(is_command_allowed(table, "pong", page, "main", "main"));  // never granted
    EXPECT_FALSE(is_command_allowed(table, "Ping", page, "main", "main"));  // names are exact
    EXPECT_FALSE(is_command_allowed(table, "ping", "http://127.0.0.1:8081/index.html", "main", "main"));
}

TEST(CommandKey, NamesTheOwnerDispatchHandsTheCallTo) {
    const struct {
        std::string key;
        std::optional<std::string_view> plugin;
        std::string_view command;
    } cases[] = {
        {"ping", std::nullopt, "ping"},
        {command_key("sim", "run"), "sim", "run"},
        {command_key("core:event", "listen"), "event", "listen"},
        {"plugin:sim|run|fast", "sim", "run|fast"},
        {"Plugin:sim|run", std::nullopt, "Plugin:sim|run"},  // the prefix is exact
    };
    for (const auto& c : cases) {
        const std::optional<CommandAddress> address = parse_command_key(c.key);
        ASSERT_TRUE(address) << c.key;
        EXPECT_EQ(address->plugin, c.plugin) << c.key;
        EXPECT_EQ(address->command, c.command) << c.key;
    }
    // With the prefix but no bar there is no command to name, so the key is refused and not taken
    // for an app command called plugin:sim.
    EXPECT_FALSE(parse_command_key("plugin:sim"));
}

TEST_F(Resolution, WindowPatternsAndDenialsDecide) {
    auto resolved = resolve_permissions(manifests, {capability({"allow-ping"}, {"main"})});
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(is_command_allowed(resolved.value(), "ping", "http://localhost:1/", "main", "main"));
    // The address matches here too; the window alone decides, because this capability covers only
    // main.
    EXPECT_FALSE(is_command_allowed(resolved.value(), "ping", "http://localhost:1/", "other", "other"));

    // The same capability both allows and denies ping, and the denial wins.
    auto denied = resolve_permissions(manifests, {capability({"allow-ping", "deny-ping"})});
    ASSERT_TRUE(denied);
    EXPECT_FALSE(is_command_allowed(denied.value(), "ping", "http://localhost:1/", "main", "main"));
}

TEST_F(Resolution, UnknownReferencesAndLoopsAreErrors) {
    // One unknown name fails the whole resolution, so a misspelt permission is not silently left
    // out.
    auto unknown = resolve_permissions(manifests, {capability({"allow-nothing"})});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "the capability default names the unknown permission allow-nothing");

    // The set names itself by its full name. Expansion has to notice a set it is already inside,
    // or it would never end.
    manifests["loop"].sets["default"] = {"default", {"loop:default"}};
    auto loop = resolve_permissions(manifests, {capability({"loop:default"})});
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().message(), "the permission set loop:default contains itself");
}

}  // namespace
}  // namespace tesk::host
