// The storage service's state: the application's local data folder, where the settings file
// and the binary stores live.
//
// Thread rules: any thread; placed during setup and never changed.
#pragma once

#include <filesystem>

namespace tesk::store {

struct StorageState {
    std::filesystem::path local_data;
};

}  // namespace tesk::store
