// The storage service's state: the application's local data folder, where the settings file
// and the binary stores live, and the settings cache behind the settings lock.
//
// The running instance holds its profile folder open (the folder it locked) and gives it here:
// every read and write then goes through that descriptor, so it stays in the folder the
// instance holds even when the folder is moved away, deleted or replaced by a symbolic link
// while it runs, and never into a folder a later instance holds at the same path. Without a
// held folder (tests, tools) each call opens the folder by its path.
//
// Thread rules: any thread. `folder` and the held descriptor are fixed at creation; the cache
// is touched only with `settings_lock` held (settings.h does that).
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tesk::store {

// Setting key to value, in ascending byte order of the keys.
using SettingsMap = std::map<std::string, std::string>;

struct StorageState {
    // Opens `local_data` by its path at every call.
    explicit StorageState(std::filesystem::path local_data);
    // Works inside `held_folder` (a descriptor of the folder `local_data` named when it was
    // opened), which this state takes over and closes; `local_data` is the path messages name.
    StorageState(std::filesystem::path local_data, int held_folder);
    ~StorageState();
    StorageState(const StorageState&) = delete;
    StorageState& operator=(const StorageState&) = delete;

    const std::filesystem::path folder;
    std::mutex settings_lock;
    std::optional<SettingsMap> settings;  // absent until the file was first read or written

    // The held folder's descriptor, or -1 when the folder is opened by its path.
    int held_folder() const { return m_held; }
    // Whether the line saying the held folder was deleted has been written (it is written once).
    mutable std::atomic<bool> told_folder_gone{false};

private:
    int m_held = -1;
};

}  // namespace tesk::store
