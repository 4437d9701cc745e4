// The shell's command tables and the application's permission tables name the same
// commands: a command the page is granted but no table holds would answer "not found", and
// a table entry without a grant could never be called.
#include "generated_context.h"

#include "host/permissions.h"
#include "lib/shell_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tesk::app {
namespace {

TEST(CommandTables, MatchTheGrantedApplicationCommands) {
    const host::Context context = generated_context({}).value();
    const auto& allowed = context.permissions.resolved.allowed;

    std::set<std::string> in_tables;
    for (const shell::CommandTable& table : shell::shell_command_tables())
        for (const shell::CommandEntry& entry : table) {
            EXPECT_TRUE(in_tables.insert(std::string(entry.name)).second) << entry.name << " is in two tables";
            EXPECT_TRUE(allowed.contains(host::command_key(host::k_app_manifest, entry.name)))
                << entry.name << " has no grant";
        }

    for (const auto& [key, grants] : allowed) {
        if (key.rfind("plugin:", 0) == 0)
            continue;
        EXPECT_TRUE(in_tables.contains(key)) << key << " is granted but no table holds it";
    }
}

}  // namespace
}  // namespace tesk::app
