// The application's permission tables as the framework it was designed for lists them: its
// own commands (and the save endpoint's get_save_secret), the yarn-sim plug-in's, and the
// framework's core operations (windows, menus, tray, images, paths...). The host layer has no
// command for a core operation, so those entries are data: the channel lets the call through
// the table and finds no command to run.
#include "generated_context.h"

#include "host/app.h"
#include "host/permissions.h"
#include "lib/shell_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace tesk::app {
namespace {

using Names = std::vector<std::string>;

// The order counts: a test below turns this list into allow names and compares them in sequence
// with the capability.
const Names k_app_commands = {
    "get_pending_files", "get_save_secret", "open_external_url", "storage_clear",         "storage_delete",
    "storage_get",       "storage_list",    "storage_put",       "storage_settings_read", "storage_settings_write",
    "update_check",      "update_now",      "update_status"};

// Kept in the order of the plug-in's default set, which is compared as a sequence, so sorting this
// list would fail the test.
const Names k_yarn_sim_commands = {"probe_tier",
                                   "create",
                                   "rest_lengths",
                                   "apply",
                                   "step",
                                   "readback_positions",
                                   "readback_orientations",
                                   "destroy",
                                   "relax_create",
                                   "relax_step",
                                   "relax_positions",
                                   "relax_destroy"};

// What one core manifest should hold. Both lists use bare command names with underscores, and the
// order of commands is also the order expected in the default set. outside_default only filters
// commands, so an entry missing from commands would have no effect.
struct CoreOwner {
    std::string owner;      // "core:window"
    Names commands;         // every command its manifest names
    Names outside_default;  // granted one by one, not by its "default" set
};

// The framework's own version query is ours as host_version.
const std::vector<CoreOwner> k_core_owners = {
    {"core:app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "host_version", "version"},
     {}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
    {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
    {"core:menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"},
     {}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {}},
    {"core:resources", {"close"}, {}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {}},
    {"core:webview",
     {"get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position", "webview_size"},
     {"set_webview_zoom"}},
    {"core:window",
     {"activity_name",
      "available_monitors",
      "create",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "theme",
      "title"},
     {"create"}},
};

// Joins verb and command and turns underscores into hyphens: "allow" and "get_save_secret" give
// "allow-get-save-secret". Only the permission's name is converted; the command listed inside the
// permission keeps its underscores.
std::string permission_name(const std::string& verb, const std::string& command) {
    std::string name = verb + "-" + command;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

Names allow_names(const Names& commands) {
    Names names;
    for (const std::string& command : commands)
        names.push_back(permission_name("allow", command));
    return names;
}

bool contains(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// gtest builds a new fixture object for each test, so each one starts with its own generated
// context. That lets the last test move context into the builder. tables() refers into context and
// must not be read after such a move.
class PermissionTables : public ::testing::Test {
protected:
    PermissionTables() : context(generated_context({}).value()) {}
    const host::PermissionTables& tables() const { return context.permissions; }
    host::Context context;
};

TEST_F(PermissionTables, ManifestsNameEveryPermissionAndSet) {
    Names owners;
    for (const auto& [owner, manifest] : tables().manifests)
        owners.push_back(owner);
    // Vector equality checks the iteration order too. In ASCII '_' sorts before 'c', so the
    // application's manifest comes first, and "core" comes before the longer names that begin with
    // it.
    EXPECT_EQ(owners, (Names{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                             "core:resources", "core:tray", "core:webview", "core:window", "yarn-sim"}));

    // Every command of a manifest has its allow and its deny permission, and nothing else.
    const auto expect_permissions = [&](const std::string& owner, const Names& commands) {
        const host::Manifest& manifest = tables().manifests.at(owner);
        // The count and the lookups work together: if there are twice as many permissions as
        // commands and each allow and deny name is found, no room is left for an unlisted one. For
        // the 4 commands of core:event that makes 8. It relies on the lists having no duplicates.
        EXPECT_EQ(manifest.permissions.size(), 2 * commands.size()) << owner;
        for (const std::string& command : commands) {
            const host::Permission& allow = manifest.permissions.at(permission_name("allow", command));
            const host::Permission& deny = manifest.permissions.at(permission_name("deny", command));
            EXPECT_EQ(allow.allow, Names{command}) << owner;
            EXPECT_TRUE(allow.deny.empty()) << owner;
            EXPECT_EQ(deny.deny, Names{command}) << owner;
            EXPECT_TRUE(deny.allow.empty()) << owner;
        }
    };
    expect_permissions("__app-acl__", k_app_commands);
    // With no set to name, the capability has to grant the application's commands one by one, as
    // the next test expects.
    EXPECT_TRUE(tables().manifests.at("__app-acl__").sets.empty());
    expect_permissions("yarn-sim", k_yarn_sim_commands);
    EXPECT_EQ(tables().manifests.at("yarn-sim").sets.at("default").members, allow_names(k_yarn_sim_commands));

    const host::Manifest& core = tables().manifests.at("core");
    // core has no permission of its own; its default set only points to the default sets of the
    // nine owners checked below.
    EXPECT_TRUE(core.permissions.empty());
    EXPECT_EQ(core.sets.at("default").members,
              (Names{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                     "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                     "core:tray:default"}));
    for (const CoreOwner& owner : k_core_owners) {
        expect_permissions(owner.owner, owner.commands);
        // The default set should hold the allow names in manifest order, less the exceptions:
        // core:webview has 5 commands and leaves out set_webview_zoom, so 4 remain.
        Names in_default;
        for (const std::string& command : owner.commands)
            if (!contains(owner.outside_default, command))
                in_default.push_back(command);
        EXPECT_EQ(tables().manifests.at(owner.owner).sets.at("default").members, allow_names(in_default))
            << owner.owner;
    }
}

TEST_F(PermissionTables, OneCapabilityGrantsThePagesOfLocalhost) {
    // An ASSERT, not an EXPECT, because front() on an empty vector is undefined.
    ASSERT_EQ(tables().capabilities.size(), 1u);
    const host::Capability& capability = tables().capabilities.front();
    EXPECT_EQ(capability.windows, Names{"*"});
    EXPECT_EQ(capability.webviews, Names{"*"});
    ASSERT_EQ(capability.remote_urls.size(), 1u);
    EXPECT_EQ(capability.remote_urls.front().text, "http://localhost:*");
    // The window and webview defaults are named here although core:default already includes them,
    // which is where the double grants in the resolved table come from. The two allow entries add
    // what those defaults leave out.
    Names permissions = {"core:default", "core:window:default", "core:webview:default", "core:window:allow-create",
                         "core:webview:allow-set-webview-zoom"};
    for (const std::string& name : allow_names(k_app_commands))
        permissions.push_back(name);
    permissions.push_back("yarn-sim:default");
    EXPECT_EQ(capability.permissions, permissions);
}

TEST_F(PermissionTables, TheResolvedTableHoldsExactlyTheListedCommands) {
    // Counts the grants for each key instead of only collecting the keys, so a command granted
    // once too often or too seldom shows up as well.
    std::map<std::string, std::size_t> expected;  // key -> grants
    for (const std::string& command : k_app_commands)
        expected[command] = 1;
    for (const std::string& command : k_yarn_sim_commands)
        expected["plugin:yarn-sim|" + command] = 1;
    for (const CoreOwner& owner : k_core_owners)
        for (const std::string& command : owner.commands) {
            // The capability names the window and webview default sets twice: once through
            // core's own default set and once by name.
            const bool twice = (owner.owner == "core:window" || owner.owner == "core:webview") &&
                               !contains(owner.outside_default, command);
            // substr(5) drops "core:", so the title command of core:window becomes
            // plugin:window|title with 2 grants, while plugin:window|create has 1, from its own
            // allow entry.
            expected["plugin:" + owner.owner.substr(5) + "|" + command] = twice ? 2 : 1;
        }
    // 13 application commands, 12 of yarn-sim and 94 core operations. Equal keys would merge in
    // the map and lower the sum, so this also guards the lists above against duplicates.
    ASSERT_EQ(expected.size(), 119u);  // the framework's 118 and get_save_secret

    std::map<std::string, std::size_t> resolved;
    for (const auto& [key, grants] : tables().resolved.allowed) {
        resolved[key] = grants.size();
        for (const host::Grant& grant : grants) {
            EXPECT_EQ(grant.url.text, "http://localhost:*") << key;
            EXPECT_EQ(grant.windows, Names{"*"}) << key;
            EXPECT_EQ(grant.webviews, Names{"*"}) << key;
        }
    }
    EXPECT_EQ(resolved, expected);
    EXPECT_TRUE(tables().resolved.denied.empty());
}

TEST_F(PermissionTables, FrameworkOperationsWithoutACommandRunNothing) {
    host::AppBuilder builder;
    builder.invoke_handler(shell::shell_invoke_handler);
    const std::unique_ptr<host::App> app = builder.build(std::move(context), {"tesk"}).value();
    for (const CoreOwner& owner : k_core_owners)
        for (const std::string& command : owner.commands) {
            const std::string key = "plugin:" + owner.owner.substr(5) + "|" + command;
            // A promise can be set only once, so each command gets a new one. The responder
            // captures it by reference, and the blocking get() below keeps it in scope until the
            // answer has come.
            std::promise<host::Answer> answered;
            app->dispatch(
                host::Invocation{key,
                                 nlohmann::json::object(),
                                 std::nullopt,
                                 {},
                                 "main",
                                 std::string("http://localhost:8081/index.html"),
                                 host::Responder([&](host::Answer answer) { answered.set_value(std::move(answer)); })});
            const host::Answer answer = answered.get_future().get();
            EXPECT_EQ(answer.kind, host::Answer::Kind::rejection) << key;
            // The kind alone would not tell why the call was rejected; the exact text shows that
            // the lookup was reached. The inner quotes are there because json_text holds a JSON
            // string.
            EXPECT_EQ(answer.json_text, "\"The command " + key + " was not found.\"");
        }
}

}  // namespace
}  // namespace tesk::app
