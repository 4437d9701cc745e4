#include "server/serve_file.h"

#include "server/content_types.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>

namespace tesk::server {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

enum class Opened { file, unreadable, outside };

// Opens a regular file that lies inside the resolved folder. Folders, devices and pipes
// count as unreadable; opening without blocking keeps a pipe in the folder from holding
// the request. Where the file really is comes from the open descriptor, so a link swapped
// between a check and the open cannot lead outside.
Opened open_contained(const std::string& resolved_folder, const std::filesystem::path& path, OpenFile& out) {
    if (resolved_folder.empty())
        return Opened::unreadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Opened::unreadable;
    OpenFile file(fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Opened::unreadable;
    char where[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), where, sizeof where);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof where)
        return Opened::unreadable;
    const std::string_view real(where, static_cast<std::size_t>(length));
    const bool inside = real.size() > resolved_folder.size() &&
                        real.substr(0, resolved_folder.size()) == resolved_folder &&
                        (resolved_folder.back() == '/' || real[resolved_folder.size()] == '/');
    if (!inside)
        return Opened::outside;
    out = OpenFile(file.release(), static_cast<std::uint64_t>(info.st_size));
    return Opened::file;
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
    ServedFolder folder{path, {}};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        folder.resolved = real;
        std::free(real);
    }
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

    const std::filesystem::path joined = folder.path / std::filesystem::path(relative_path);
    FileAnswer answer;
    switch (open_contained(folder.resolved, joined, answer.file)) {
        case Opened::file:
            answer.content_type = std::string(content_type_for_path(joined));
            return answer;
        case Opened::outside:
            return {403, {}, {}};
        case Opened::unreadable:
            break;
    }
    if (open_contained(folder.resolved, folder.path / "index.html", answer.file) == Opened::file) {
        answer.content_type = "text/html";
        return answer;
    }
    return {404, {}, {}};
}

}  // namespace tesk::server
