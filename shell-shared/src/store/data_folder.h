// The local data folder as one call of the storage service reaches it: the folder the
// instance holds open, or the folder opened by its path for this call. Files inside are then
// named relative to it ("settings.json", "db/k_<store>/k_<key>").
//
// Thread rules: any thread; a DataFolder belongs to the call that opened it.
#pragma once

#include "store/storage_state.h"
#include "tesk/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tesk::store {

class DataFolder {
public:
    DataFolder(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~DataFolder();
    DataFolder(DataFolder&& other) noexcept;
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    DataFolder& operator=(DataFolder&&) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
    bool m_owned;
};

// The data folder for a read: absent when it is opened by its path and is not there.
Result<std::optional<DataFolder>> data_folder_to_read(const StorageState& state);
// The data folder for a write: opened by its path, it is made first when it is missing.
Result<DataFolder> data_folder_to_write(const StorageState& state);

// A write's failure. When the held folder has been deleted, nothing can be written into it any
// more: the failure then says so in a sentence the user can act on, and the first such failure
// writes that sentence to standard error as well.
Error write_failure(const StorageState& state, Error failure);

// `relative` under the data folder, as messages name it.
std::filesystem::path shown_path(const StorageState& state, std::string_view relative);

}  // namespace tesk::store
