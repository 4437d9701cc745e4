#include "server/serve_file.h"

#include "server/content_types.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace tesk::server {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Reads a whole regular file. Folders, devices and pipes count as unreadable; opening
// without blocking keeps a pipe in the folder from holding the request.
std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                failed = true;
                break;
            }
            if (got == 0)
                break;  // the file shrank while being read
            done += static_cast<std::size_t>(got);
        }
        if (!failed) {
            bytes.resize(done);
            contents = std::move(bytes);
        }
    }
    ::close(fd);
    return contents;
}

}  // namespace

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

FileAnswer serve_file(const std::filesystem::path& webroot, std::string_view relative_path) {
    while (!relative_path.empty() && relative_path.front() == '/')
        relative_path.remove_prefix(1);
    if (!is_contained_path(relative_path))
        return {403, {}, {}};

    const std::filesystem::path joined = webroot / std::filesystem::path(relative_path);
    if (auto bytes = read_regular_file(joined))
        return {200, std::move(*bytes), std::string(content_type_for_path(joined))};
    if (auto index = read_regular_file(webroot / "index.html"))
        return {200, std::move(*index), "text/html"};
    return {404, {}, {}};
}

}  // namespace tesk::server
