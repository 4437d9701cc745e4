/*
 * Checks how HOME and the XDG variables decide the folders of an app, with a set, a relative, an
 * unset and an empty variable.
 */
#include "host/paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

TEST(PathResolver, XdgFoldersCountOnlyWhenAbsolute) {
    ::setenv("HOME", "/home/knitter", 1);
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: the default applies
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("XDG_CACHE_HOME", "", 1);
    const PathResolver paths("org.example.app");
    // The app data folder follows XDG_CONFIG_HOME; it is the local data folder that follows
    // XDG_DATA_HOME.
    EXPECT_EQ(paths.app_data_dir().value(), "/xdg/config/org.example.app");
    EXPECT_EQ(paths.local_data_dir().value(), "/home/knitter/.local/share/org.example.app");
    // Unset and empty count the same: each folder falls back to its own default under HOME.
    EXPECT_EQ(paths.log_dir().value(), "/home/knitter/.local/state/org.example.app/logs");
    EXPECT_EQ(paths.cache_dir().value(), "/home/knitter/.cache/org.example.app");
    EXPECT_TRUE(paths.resource_dir().value().is_absolute());
}

}  // namespace
}  // namespace tesk::host
