/*
 * Gives each storage call a descriptor of the data folder to work beneath. A folder held by
 * StorageState is lent out and stays open; otherwise the folder is opened by its path and the
 * DataFolder closes it. The m_owned flag keeps the two cases apart.
 */
#include "store/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace tesk::store {
namespace {

// O_PATH: the folder is only named through, never read itself, so search permission is enough.
int open_by_path(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

Error open_failed(const char* action, const std::filesystem::path& folder, const std::string& why) {
    return Error(ErrorKind::io, std::string(action) + " " + folder.string() + " failed: " + why);
}

}  // namespace

StorageState::StorageState(std::filesystem::path local_data) : folder(std::move(local_data)) {}

// Takes over the descriptor: the destructor closes it, so a DataFolder that borrows it must not
// outlive this state.
StorageState::StorageState(std::filesystem::path local_data, int held_folder)
    : folder(std::move(local_data)), m_held(held_folder) {}

StorageState::~StorageState() {
    if (m_held >= 0)
        ::close(m_held);
}

DataFolder::~DataFolder() {
    if (m_owned && m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1 and no ownership, so the descriptor is closed once.
DataFolder::DataFolder(DataFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_owned(std::exchange(other.m_owned, false)) {}

Result<std::optional<DataFolder>> data_folder_to_read(const StorageState& state) {
    if (state.held_folder() >= 0)
        return std::optional<DataFolder>(std::in_place, state.held_folder(), false);
    const int fd = open_by_path(state.folder);
    if (fd >= 0)
        return std::optional<DataFolder>(std::in_place, fd, true);
    // A missing folder is a successful, empty result; any other reason is an error.
    if (errno == ENOENT)
        return std::optional<DataFolder>();
    return open_failed("reading", state.folder, std::strerror(errno));
}

Result<DataFolder> data_folder_to_write(const StorageState& state) {
    if (state.held_folder() >= 0)
        return DataFolder(state.held_folder(), false);
    // Creation is tried only after a failed open. If the folder exists but cannot be opened,
    // create_directories may report no error, and the second open below then supplies the reason.
    if (const int fd = open_by_path(state.folder); fd >= 0)
        return DataFolder(fd, true);
    std::error_code error;
    std::filesystem::create_directories(state.folder, error);
    if (error)
        return open_failed("creating", state.folder, error.message());
    const int fd = open_by_path(state.folder);
    if (fd < 0)
        return open_failed("creating", state.folder, std::strerror(errno));
    return DataFolder(fd, true);
}

Error write_failure(const StorageState& state, Error failure) {
    struct stat info {};
    // An open descriptor keeps a deleted folder alive, with a link count of 0. When there is no
    // held folder, fstat fails or links remain, the original failure is passed on unchanged.
    if (state.held_folder() < 0 || ::fstat(state.held_folder(), &info) != 0 || info.st_nlink != 0)
        return failure;
    const std::string sentence = "The profile folder " + state.folder.string() +
                                 " was deleted while the app was running, so nothing more can be saved in it; use "
                                 "Save to keep your work in a file.";
    // exchange returns the previous value, so among concurrent failures just one prints.
    if (!state.told_folder_gone.exchange(true))
        std::fprintf(stderr, "storage: %s\n", sentence.c_str());
    return Error(ErrorKind::io, sentence);
}

std::filesystem::path shown_path(const StorageState& state, std::string_view relative) {
    // "." stands for the folder itself and would otherwise show up as a trailing component.
    return relative == "." ? state.folder : state.folder / relative;
}

}  // namespace tesk::store
