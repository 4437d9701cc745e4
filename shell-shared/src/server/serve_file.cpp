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
Opened open_contained(const ServedFolder& folder, std::string_view relative, OpenFile& out) {
    if (folder.resolved.empty() || !folder.fd)
        return Opened::unreadable;
    const std::string name = relative.empty() ? std::string(".") : std::string(relative);
    open_how how{};
    how.flags = k_open_flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, *folder.fd, name.c_str(), &how, sizeof how);
    if (fd >= 0)
        return take_regular(static_cast<int>(fd), out);
    if (errno != EXDEV && errno != ENOSYS)
        return Opened::unreadable;
    const int followed = ::openat(*folder.fd, name.c_str(), k_open_flags);
    if (followed < 0)
        return Opened::unreadable;
    if (!lies_inside(followed, folder.resolved)) {
        ::close(followed);
        return Opened::outside;
    }
    return take_regular(followed, out);
}

}  // namespace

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
    ServedFolder folder{path, {}, {}};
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
    switch (open_contained(folder, relative_path, answer.file)) {
        case Opened::file:
            answer.content_type = std::string(content_type_for_path(std::filesystem::path(relative_path)));
            return answer;
        case Opened::outside:
            return {403, {}, {}};
        case Opened::unreadable:
            break;
    }
    if (open_contained(folder, "index.html", answer.file) == Opened::file) {
        answer.content_type = "text/html";
        return answer;
    }
    return {404, {}, {}};
}

}  // namespace tesk::server
