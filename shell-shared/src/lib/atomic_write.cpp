#include "lib/atomic_write.h"

#include "lib/uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tesk {
namespace {

Error system_error(int code) { return Error(ErrorKind::io, std::strerror(code)); }

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return system_error(errno);
        }
        if (written == 0)
            return Error(ErrorKind::io, "the disk accepted no bytes");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ok();
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary =
        path.parent_path() /
        (".tmp-" + path.filename().string() + "-" + std::to_string(::getpid()) + "-" + uuid_v4().substr(0, 8));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return system_error(errno);
    Result<void> outcome = write_all(fd, bytes);
    if (outcome && ::fsync(fd) != 0)
        outcome = system_error(errno);
    if (::close(fd) != 0 && outcome)
        outcome = system_error(errno);
    if (outcome && ::rename(temporary.c_str(), path.c_str()) != 0)
        outcome = system_error(errno);
    if (!outcome)
        ::unlink(temporary.c_str());
    return outcome;
}

}  // namespace tesk
