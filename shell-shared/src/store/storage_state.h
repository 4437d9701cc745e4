// The storage service's state: the application's local data folder, where the settings file
// and the binary stores live, and the settings cache behind the settings lock.
//
// Thread rules: any thread. `folder` is fixed at creation; the cache is touched only with
// `settings_lock` held (settings.h does that).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tesk::store {

// Setting key to value, in ascending byte order of the keys.
using SettingsMap = std::map<std::string, std::string>;

struct StorageState {
    explicit StorageState(std::filesystem::path local_data) : folder(std::move(local_data)) {}

    const std::filesystem::path folder;
    std::mutex settings_lock;
    std::optional<SettingsMap> settings;  // absent until the file was first read or written
};

}  // namespace tesk::store
