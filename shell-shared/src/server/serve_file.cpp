#include "server/serve_file.h"

#include "server/content_types.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace tesk::server {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

enum class Opened { file, unreadable, outside };

constexpr int k_open_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Takes an open descriptor when it is a regular file; folders, devices and pipes count as
// unreadable (opening without blocking keeps a pipe in the folder from holding the request).
Opened take_regular(int fd, OpenFile& out) {
    OpenFile file(fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Opened::unreadable;
    out = OpenFile(file.release(), static_cast<std::uint64_t>(info.st_size));
    return Opened::file;
}

// Where an open file really is, from its descriptor, lies under the resolved folder.
bool lies_inside(int fd, const std::string& resolved_folder) {
    char where[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), where, sizeof where);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof where)
        return false;
    const std::string_view real(where, static_cast<std::size_t>(length));
    return real.size() > resolved_folder.size() && real.substr(0, resolved_folder.size()) == resolved_folder &&
           (resolved_folder.back() == '/' || real[resolved_folder.size()] == '/');
}

// Opens a regular file that lies inside the folder. The kernel resolves the path beneath
// the open folder and refuses any step out of it, so a link swapped between a check and
// the open cannot lead outside. It also refuses absolute links, even to a place inside;
// those are followed and then checked by where the opened file really is.
Opened open_beneath(int folder_fd, const std::string& resolved_folder, std::string_view relative, OpenFile& out) {
    const std::string name = relative.empty() ? std::string(".") : std::string(relative);
    open_how how{};
    how.flags = k_open_flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder_fd, name.c_str(), &how, sizeof how);
    if (fd >= 0)
        return take_regular(static_cast<int>(fd), out);
    if (errno != EXDEV && errno != ENOSYS)
        return Opened::unreadable;
    const int followed = ::openat(folder_fd, name.c_str(), k_open_flags);
    if (followed < 0)
        return Opened::unreadable;
    if (!lies_inside(followed, resolved_folder)) {
        ::close(followed);
        return Opened::outside;
    }
    return take_regular(followed, out);
}

// Opens a file of the folder as it was resolved.
Opened open_contained(const ServedFolder& folder, std::string_view relative, OpenFile& out) {
    if (folder.resolved.empty() || !folder.fd)
        return Opened::unreadable;
    return open_beneath(*folder.fd, folder.resolved, relative, out);
}

// Opens a file of the folder that now stands at the resolved path: a folder removed and
// written anew is another folder than the one opened at the start.
Opened open_current(const ServedFolder& folder, std::string_view relative, OpenFile& out) {
    if (folder.resolved.empty())
        return Opened::unreadable;
    const int current = ::open(folder.resolved.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return Opened::unreadable;
    const Opened opened = open_beneath(current, folder.resolved, relative, out);
    ::close(current);
    return opened;
}

// The path a request names, as the held files are keyed: empty and "." components dropped.
std::string held_key(std::string_view relative) {
    std::string key;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!key.empty())
                key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key;
}

// Opens every regular file of the folder beneath it, up to the limit. Linked folders are not
// entered (their files are looked up when asked for); a link to a file counts as the file it
// leads to, when that lies inside.
std::shared_ptr<const HeldFiles> hold_files(const ServedFolder& folder) {
    auto held = std::make_shared<HeldFiles>();
    if (folder.resolved.empty() || !folder.fd)
        return held;
    const std::filesystem::path root(folder.resolved);
    std::error_code error;
    auto entries = std::filesystem::recursive_directory_iterator(
        root, std::filesystem::directory_options::skip_permission_denied, error);
    // A folder of many small entries (folders, links, sockets) is walked no further than this.
    std::size_t budget = 16 * k_max_held_files;
    for (; !error && entries != std::filesystem::recursive_directory_iterator() && budget > 0;
         entries.increment(error), --budget) {
        if (held->size() >= k_max_held_files)
            break;
        std::error_code kind_error;
        if (entries->is_directory(kind_error) && !entries->is_symlink(kind_error))
            continue;
        const std::string relative = entries->path().lexically_relative(root).generic_string();
        if (relative.empty() || !is_contained_path(relative))
            continue;
        OpenFile file;
        if (open_contained(folder, relative, file) == Opened::file)
            held->emplace(relative, std::make_shared<const HeldFile>(file.release()));
    }
    return held;
}

// The held file of that path, opened anew on the same file: its own descriptor for the
// answer, and the size it has now.
Opened open_held(const ServedFolder& folder, std::string_view relative, OpenFile& out) {
    if (!folder.held)
        return Opened::unreadable;
    const auto found = folder.held->find(held_key(relative));
    if (found == folder.held->end())
        return Opened::unreadable;
    const int fd = ::fcntl(found->second->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return Opened::unreadable;
    return take_regular(fd, out);
}

// The file as the folder held it when resolved, else as the folder at its path holds it now.
Opened open_served(const ServedFolder& folder, std::string_view relative, OpenFile& out) {
    if (open_held(folder, relative, out) == Opened::file)
        return Opened::file;
    return open_current(folder, relative, out);
}

}  // namespace

HeldFile::~HeldFile() {
    if (fd >= 0)
        ::close(fd);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_size = other.m_size;
        other.m_fd = -1;
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

ServedFolder ServedFolder::resolve(const std::filesystem::path& path) {
    ServedFolder folder{path, {}, {}, {}};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        folder.resolved = real;
        std::free(real);
    }
    const int fd = ::open(folder.resolved.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        folder.fd = std::shared_ptr<int>(new int(fd), [](int* held) {
            ::close(*held);
            delete held;
        });
    folder.held = hold_files(folder);
    return folder;
}

bool is_contained_path(std::string_view relative) {
    if (!relative.empty() && is_separator(relative.front()))
        return false;  // a root
    if (relative.size() >= 2 && relative[1] == ':' &&
        ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z')))
        return false;  // a drive letter
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_separator(relative[end]))
            ++end;
        if (relative.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

FileAnswer serve_file(const ServedFolder& folder, std::string_view relative_path) {
    while (!relative_path.empty() && relative_path.front() == '/')
        relative_path.remove_prefix(1);
    if (!is_contained_path(relative_path))
        return {403, {}, {}};

    FileAnswer answer;
    switch (open_served(folder, relative_path, answer.file)) {
        case Opened::file:
            answer.content_type = std::string(content_type_for_path(std::filesystem::path(relative_path)));
            return answer;
        case Opened::outside:
            return {403, {}, {}};
        case Opened::unreadable:
            break;
    }
    if (open_served(folder, "index.html", answer.file) == Opened::file) {
        answer.content_type = "text/html";
        return answer;
    }
    return {404, {}, {}};
}

}  // namespace tesk::server
