// The storage service's state: the application's local data folder, where the settings file
// and the binary stores live.
#pragma once

#include <filesystem>

namespace tesk::store {

struct StorageState {
    std::filesystem::path local_data;
};

}  // namespace tesk::store
