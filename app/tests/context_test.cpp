/*
 * Checks the context that the embedded document produces: its configuration values, and which
 * commands a page may call. The fixture builds a new context for each test and asks the permission
 * check directly, so no window or server is needed. The tests fix both sides, what is granted and
 * that nothing beyond it is.
 */
#include "generated_context.h"

#include "host/permissions.h"

#include <gtest/gtest.h>

namespace tesk::app {
namespace {

class AppContext : public ::testing::Test {
protected:
    // The asset table is left empty, since these tests read only the configuration and the
    // permissions.
    AppContext() : context(generated_context({}).value()) {}
    // The one label fills both label arguments of the check; most calls leave it at "main".
    bool allowed(const std::string& key, const char* page, const char* window = "main") const {
        return host::is_command_allowed(context.permissions.resolved, key, page, window, window);
    }
    host::Context context;
};

TEST_F(AppContext, ConfigurationValues) {
    EXPECT_EQ(context.config.product_name, "Morvale Tesk");
    EXPECT_EQ(context.package.name, "Morvale Tesk");
    EXPECT_EQ(context.config.version, "1.0.16");
    // The package's version is a parsed value and is turned back into text here, while the
    // configuration keeps its version as a string.
    EXPECT_EQ(context.package.version.to_string(), "1.0.16");
    EXPECT_EQ(context.config.dev_url, "http://localhost:5183/");
    EXPECT_EQ(context.config.frontend_dist, "staged");
    EXPECT_FALSE(context.config.identifier.empty());
    // One plug-in setting, the updater; this build has no feed, so its list is empty.
    EXPECT_EQ(context.config.plugins.size(), 1u);
    EXPECT_TRUE(context.config.plugins.at("updater").at("endpoints").empty());
}

TEST_F(AppContext, ThePageMayCallItsCommandsFromEitherWindow) {
    const char* page = "http://localhost:8081/index.html";
    // These 13 names are the application's own commands; NothingElseIsGranted expects the same
    // number, so a new grant has to be entered in both tests.
    for (const char* command : {"get_pending_files", "get_save_secret", "open_external_url", "storage_clear",
                                "storage_delete", "storage_get", "storage_list", "storage_put", "storage_settings_read",
                                "storage_settings_write", "update_check", "update_now", "update_status"}) {
        EXPECT_TRUE(allowed(command, page, "main")) << command;
        EXPECT_TRUE(allowed(command, page, "recovery")) << command;
        // The loopback address and https each differ from the granted origin in one part, host or
        // scheme, and that is enough for a refusal even on the same port.
        EXPECT_FALSE(allowed(command, "http://127.0.0.1:8081/index.html")) << command;
        EXPECT_FALSE(allowed(command, "https://localhost:8081/index.html")) << command;
    }
    for (const char* command :
         {"probe_tier", "create", "rest_lengths", "apply", "step", "readback_positions", "readback_orientations",
          "destroy", "relax_create", "relax_step", "relax_positions", "relax_destroy"})
        EXPECT_TRUE(allowed(std::string("plugin:yarn-sim|") + command, page)) << command;
    EXPECT_TRUE(allowed("plugin:event|listen", page));
}

TEST_F(AppContext, NothingElseIsGranted) {
    const char* page = "http://localhost:8081/index.html";
    // Besides commands of other plug-ins, the list has two near misses, a capital letter and a
    // trailing space, which show that keys must match exactly.
    for (const char* key : {"plugin:window|close", "plugin:app|app_hide", "plugin:updater|check",
                            "plugin:updater|download_and_install", "Get_pending_files", "plugin:yarn-sim|create "})
        EXPECT_FALSE(allowed(key, page)) << key;
    // With no denials in the tables, the refusals above can only come from a missing grant.
    EXPECT_TRUE(context.permissions.resolved.denied.empty());
    std::size_t app_keys = 0;
    // Counts the keys that do not begin with "plugin:"; rfind with position 0 looks at the start
    // of the key only.
    for (const auto& [key, grants] : context.permissions.resolved.allowed)
        app_keys += key.rfind("plugin:", 0) == 0 ? 0 : 1;
    EXPECT_EQ(app_keys, 13u);
}

}  // namespace
}  // namespace tesk::app
