#include "store/store.h"

#include "lib/atomic_write.h"
#include "lib/quote.h"
#include "lib/size_text.h"
#include "store/data_folder.h"
#include "tesk/hex.h"
#include "tesk/utf8.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tesk::store {
namespace {

constexpr std::string_view k_prefix = "k_";

Error failed(const char* action, std::string_view path, int code) {
    return Error(ErrorKind::io, std::string(action) + " " + std::string(path) + " failed: " + std::strerror(code));
}

Error failed(const char* action, const std::filesystem::path& path, int code) {
    return failed(action, std::string_view(path.native()), code);
}

// A file or folder that is not there, anywhere on its path.
bool is_missing(int code) { return code == ENOENT; }

bool kept_as_is(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Percent escapes to bytes; `whole` is the text the messages quote.
Result<std::string> unescape(std::string_view text, std::string_view whole) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // The two characters after "%": cut short, or ending inside a multi-byte character.
        if (text.size() - i < 3 || (i + 3 < text.size() && is_continuation(text[i + 3])))
            return Error(ErrorKind::invalid_input, quoted(whole) + " ends inside an escape");
        const char first = text[i + 1];
        const char second = text[i + 2];
        int value = -1;
        if (first == '+' && hex_value(second) >= 0)
            value = hex_value(second);
        else if (hex_value(first) >= 0 && hex_value(second) >= 0)
            value = hex_value(first) * 16 + hex_value(second);
        if (value < 0)
            return Error(ErrorKind::invalid_input,
                         quoted(whole) + " has a bad escape %" + std::string(text.substr(i + 1, 2)));
        bytes += static_cast<char>(value);
        i += 2;
    }
    if (!is_valid_utf8(bytes))
        return Error(ErrorKind::invalid_input, quoted(whole) + " does not decode to UTF-8");
    return bytes;
}

struct FdCloser {
    void operator()(const int* fd) const { ::close(*fd); }
};

}  // namespace

namespace {

// A file inside the data folder: its name relative to the folder, and the folder messages name
// it under.
struct InFolder {
    int folder;
    const char* relative;
    const std::filesystem::path& base;
    std::filesystem::path shown() const { return base / relative; }
};

// Reads the whole file into `bytes` after its first `offset` bytes; false when the file (or
// a folder on its path) is missing. `Bytes` is any contiguous byte container with resize.
template <typename Bytes>
Result<bool> read_into(const InFolder& file, std::size_t offset, Bytes& bytes) {
    const int fd = ::openat(file.folder, file.relative, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (is_missing(errno))
            return false;
        return failed("reading", file.shown(), errno);
    }
    const std::unique_ptr<const int, FdCloser> closer(&fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failed("reading", file.shown(), errno);
    // Values are replaced by rename, never grown in place, so an open regular file keeps the
    // size fstat gives; reading stops there without a further call to find the end.
    const bool sized = S_ISREG(info.st_mode);
    bytes.resize(offset + (sized ? static_cast<std::size_t>(info.st_size) : 64 * 1024));
    std::size_t used = offset;
    while (!(sized && used == bytes.size())) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, reinterpret_cast<char*>(bytes.data()) + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed("reading", file.shown(), errno);
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return true;
}

// db/<encoded store>/<encoded key> as one string: composing std::filesystem::path objects
// splits every component again and cost more than the read of a small value.
Result<std::string> key_file(std::string_view store, std::string_view key) {
    TESK_TRY_ASSIGN(std::string path, store_folder_name(store));
    TESK_TRY_ASSIGN(std::string encoded_key, encode_storage_name(key));
    path += '/';
    path += encoded_key;
    return path;
}

// Makes `relative` (db/<encoded store>) with db above it when that is missing. A path taken by
// something else (a file) is a failure here, in the folder's words, and not a failed write into
// it later.
Result<void> ensure_folder(const StorageState& state, int folder, const std::string& relative) {
    // One call when the folder is there, as it is for every put after a store's first.
    int made = ::mkdirat(folder, relative.c_str(), 0755);
    if (made != 0 && errno == ENOENT) {
        const std::string stores = std::filesystem::path(relative).parent_path().native();
        if (::mkdirat(folder, stores.c_str(), 0755) != 0 && errno != EEXIST)
            return failed("creating", shown_path(state, relative), errno);
        made = ::mkdirat(folder, relative.c_str(), 0755);
    }
    if (made == 0)
        return ok();
    const int code = errno;
    struct stat info {};
    if (code == EEXIST && ::fstatat(folder, relative.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))
        return ok();
    return failed("creating", shown_path(state, relative), code);
}

}  // namespace

Result<std::optional<std::string>> read_data_file(const StorageState& state, std::string_view relative) {
    TESK_TRY_ASSIGN(std::optional<DataFolder> folder, data_folder_to_read(state));
    if (!folder)
        return std::optional<std::string>();
    const std::string name(relative);
    std::string bytes;
    TESK_TRY_ASSIGN(const bool present, read_into(InFolder{folder->fd(), name.c_str(), state.folder}, 0, bytes));
    if (!present)
        return std::optional<std::string>();
    return std::optional<std::string>(std::move(bytes));
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder `relative` under `folder` for listing; nothing, with errno set, when it cannot be
// opened.
std::unique_ptr<DIR, DirCloser> open_listing(int folder, const char* relative) {
    const int fd = ::openat(folder, relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        const int code = errno;
        ::close(fd);
        errno = code;
    }
    return dir;
}

}  // namespace

Result<std::string> encode_storage_name(std::string_view name) {
    if (name.empty())
        return Error(ErrorKind::invalid_input, "A storage key or store name must not be empty.");
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string encoded(k_prefix);
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (kept_as_is(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += k_hex[byte >> 4];
            encoded += k_hex[byte & 0x0F];
        }
    }
    if (encoded.size() > k_max_encoded_name)
        return Error(ErrorKind::invalid_input, "The storage key " + quoted(name) + " is too long to be a file name (" +
                                                   std::to_string(encoded.size()) + " bytes encoded, at most " +
                                                   std::to_string(k_max_encoded_name) + ").");
    return encoded;
}

Result<std::string> decode_storage_name(std::string_view file_name) {
    if (file_name.size() < k_prefix.size() || file_name.substr(0, k_prefix.size()) != k_prefix)
        return Error(ErrorKind::invalid_input, quoted(file_name) + " is not a storage file name");
    return unescape(file_name.substr(k_prefix.size()), file_name);
}

Result<std::string> decode_header_value(std::string_view value) { return unescape(value, value); }

Result<std::string> store_folder_name(std::string_view store) {
    TESK_TRY_ASSIGN(std::string encoded, encode_storage_name(store));
    return "db/" + encoded;
}

Result<std::optional<std::string>> store_get(const StorageState& state, std::string_view store, std::string_view key) {
    TESK_TRY_ASSIGN(const std::string path, key_file(store, key));
    return read_data_file(state, path);
}

Result<std::vector<std::uint8_t>> store_get_answer(const StorageState& state, std::string_view store,
                                                   std::string_view key) {
    TESK_TRY_ASSIGN(const std::string path, key_file(store, key));
    TESK_TRY_ASSIGN(std::optional<DataFolder> folder, data_folder_to_read(state));
    // The value goes straight in behind its presence byte: no second buffer, no copy.
    std::vector<std::uint8_t> answer;
    if (!folder)
        return std::vector<std::uint8_t>{0x00};
    TESK_TRY_ASSIGN(const bool present, read_into(InFolder{folder->fd(), path.c_str(), state.folder}, 1, answer));
    if (!present)
        return std::vector<std::uint8_t>{0x00};
    answer[0] = 0x01;
    return answer;
}

Result<void> check_value_size(std::uint64_t bytes) {
    if (bytes <= k_max_value_bytes)
        return ok();
    return Error(ErrorKind::invalid_input, "A stored value may hold at most " + mebibytes_text(k_max_value_bytes) +
                                               "; this one holds " + mebibytes_text(bytes) + ".");
}

namespace {

Result<void> put_in(const StorageState& state, std::string_view store, std::string_view key, std::string_view value) {
    TESK_TRY_ASSIGN(std::string relative, store_folder_name(store));
    TESK_TRY_ASSIGN(const DataFolder folder, data_folder_to_write(state));
    TESK_TRY(ensure_folder(state, folder.fd(), relative));
    TESK_TRY_ASSIGN(std::string file, encode_storage_name(key));
    relative += '/';
    relative += file;
    return write_file_atomically_at(folder.fd(), relative, shown_path(state, relative), value);
}

}  // namespace

Result<void> store_put(const StorageState& state, std::string_view store, std::string_view key,
                       std::string_view value) {
    TESK_TRY(check_value_size(value.size()));
    Result<void> put = put_in(state, store, key, value);
    if (!put && put.error().kind() == ErrorKind::io)
        return write_failure(state, put.take_error());
    return put;
}

Result<std::vector<std::string>> store_list(const StorageState& state, std::string_view store) {
    TESK_TRY_ASSIGN(const std::string relative, store_folder_name(store));
    std::vector<std::string> keys;
    TESK_TRY_ASSIGN(std::optional<DataFolder> folder, data_folder_to_read(state));
    if (!folder)
        return keys;
    const std::unique_ptr<DIR, DirCloser> dir = open_listing(folder->fd(), relative.c_str());
    if (!dir) {
        if (is_missing(errno))
            return keys;
        return failed("listing", shown_path(state, relative), errno);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return failed("listing", shown_path(state, relative), errno);
            break;
        }
        const std::string_view name(entry->d_name);
        if (!is_valid_utf8(name))
            return Error(ErrorKind::invalid_input,
                         quoted(name) + " in " + shown_path(state, relative).string() + " is not UTF-8");
        if (name.front() == '.')
            continue;  // ".", ".." and the temporary files of writes under way
        TESK_TRY_ASSIGN(std::string key, decode_storage_name(name));
        keys.push_back(std::move(key));
    }
    std::stable_sort(keys.begin(), keys.end());
    return keys;
}

Result<void> store_delete(const StorageState& state, std::string_view store, std::string_view key) {
    TESK_TRY_ASSIGN(const std::string relative, key_file(store, key));
    TESK_TRY_ASSIGN(std::optional<DataFolder> folder, data_folder_to_read(state));
    if (folder && ::unlinkat(folder->fd(), relative.c_str(), 0) != 0 && !is_missing(errno))
        return write_failure(state, failed("deleting", shown_path(state, relative), errno));
    return ok();
}

Result<void> store_clear(const StorageState& state, std::string_view store) {
    TESK_TRY_ASSIGN(std::vector<std::string> keys, store_list(state, store));
    for (const std::string& key : keys)
        TESK_TRY(store_delete(state, store, key));
    return ok();
}

namespace {

// The process id of a temporary file name that an atomic write gives, or nothing for any
// other name: ".tmp-" then the target's name, "-", the pid and "-", the counter, in decimal.
std::optional<pid_t> temporary_file_owner(std::string_view name) {
    constexpr std::string_view k_temporary = ".tmp-";
    if (name.substr(0, k_temporary.size()) != k_temporary)
        return std::nullopt;
    const auto digits_before = [&name](std::size_t end) {
        std::size_t start = end;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
            --start;
        return start;
    };
    const std::size_t counter = digits_before(name.size());
    if (counter == name.size() || counter == 0 || name[counter - 1] != '-')
        return std::nullopt;
    const std::size_t pid = digits_before(counter - 1);
    if (pid == counter - 1 || pid <= k_temporary.size() || name[pid - 1] != '-' || counter - 1 - pid > 9)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(name.substr(pid, counter - 1 - pid))));
}

bool process_is_running(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Sweeps one folder's own entries (not its sub-folders); a missing folder holds none.
void sweep_folder(const StorageState& state, int folder, const std::string& relative, std::size_t& removed,
                  std::optional<Error>& first_failure) {
    const std::unique_ptr<DIR, DirCloser> dir = open_listing(folder, relative.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<pid_t> owner = temporary_file_owner(entry->d_name);
        if (!owner || process_is_running(*owner))
            continue;
        if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0)
            ++removed;
        else if (!is_missing(errno) && !first_failure)
            first_failure = failed("removing", shown_path(state, relative) / entry->d_name, errno);
    }
}

}  // namespace

Result<std::size_t> sweep_temporary_files(const StorageState& state) {
    std::size_t removed = 0;
    std::optional<Error> first_failure;
    TESK_TRY_ASSIGN(std::optional<DataFolder> folder, data_folder_to_read(state));
    if (!folder)
        return removed;
    sweep_folder(state, folder->fd(), ".", removed, first_failure);
    if (const std::unique_ptr<DIR, DirCloser> dir = open_listing(folder->fd(), "db"); dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            if (name.substr(0, k_prefix.size()) == k_prefix && entry->d_type != DT_REG)
                sweep_folder(state, folder->fd(), "db/" + std::string(name), removed, first_failure);
        }
    }
    if (first_failure)
        return std::move(*first_failure);
    return removed;
}

}  // namespace tesk::store
