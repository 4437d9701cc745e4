/*
 * Opens the path once and judges the open descriptor, so the type check and the read concern the
 * same file whatever happens to the path meanwhile. Only a missing path counts as absent; other
 * failures are unusable, with the reason in problem.
 */
#include "lib/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tesk {

SmallFile read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
    SmallFile file;
    // O_NOFOLLOW makes a link at the path fail with ELOOP, and O_NONBLOCK lets the open of a pipe
    // without a writer return at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return file;
        file.kind = SmallFile::Kind::unusable;
        file.problem = errno == ELOOP ? "it is a link, not a file" : std::strerror(errno);
        return file;
    }
    // Assumed until the whole file has been read, so the failures below only set problem.
    file.kind = SmallFile::Kind::unusable;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        file.problem = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        file.problem = S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
    } else {
        // One byte past the limit tells a long file from one that fits.
        std::string bytes(max_bytes + 1, '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                file.problem = std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        // With a limit of 36 the buffer takes 37 bytes: done at 36 fits, 37 is too long.
        if (file.problem.empty() && done > max_bytes) {
            file.problem = "it is longer than " + std::to_string(max_bytes) + " bytes";
        } else if (file.problem.empty()) {
            bytes.resize(done);
            file.kind = SmallFile::Kind::text;
            file.text = std::move(bytes);
        }
    }
    ::close(fd);
    return file;
}

// A folder goes with all it contains. A failure is not reported.
void clear_path(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);  // a link goes, not what it points to
}

}  // namespace tesk
