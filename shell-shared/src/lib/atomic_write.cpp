/*
 * Writes new content to a temporary file in the target's folder, flushes it and renames it over
 * the target. The overloads all lead to the last function, which checks the name, opens the
 * temporary file and lets fill_and_close pull the slices from the source. When the temporary file
 * cannot be opened, the caller's choice decides between failing and writing the target directly.
 * Errors travel as errno values until a message is built, with ECANCELED standing for a source
 * that gave up.
 */
#include "lib/atomic_write.h"

#include "tesk/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace tesk {
namespace {

std::string system_text(int code) { return std::strerror(code); }

// The temporary files of every write in this process are numbered from 0. The count must
// be process-wide (two writers of one file in two states would otherwise collide), so it
// is the one piece of static state here.
std::uint64_t next_temporary_number() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1);
}

// 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    // write may take just part of the bytes, so the rest is offered again: with 4 of 10 taken, 6
    // remain.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;  // the device took nothing and would go on taking nothing
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

Error write_failed(const std::filesystem::path& path, const std::string& error) {
    return Error(ErrorKind::io, "writing " + path.string() + " failed: " + error);
}

// Fills, flushes and closes an open file; 0 or the first errno (ECANCELED when the source
// stopped on its own).
int fill_and_close(int fd, const ContentSource& source) {
    int failure = 0;
    const bool produced = source([&](std::string_view bytes) {
        // The first failure sticks: later slices are dropped even if the source ignores the false
        // answer.
        if (failure == 0)
            failure = write_all(fd, bytes);
        return failure == 0;
    });
    if (failure == 0 && !produced)
        failure = ECANCELED;
    // The data has to reach the disk before the caller renames the file, or a crash could leave
    // the target's name on incomplete content.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    // The descriptor is closed after a failure too, but the earlier error is the one reported.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}

std::string failure_text(int code) {
    return code == ECANCELED ? "its content could not be produced" : system_text(code);
}

Result<void> write_in_place(int folder, const std::filesystem::path& relative, const std::filesystem::path& shown,
                            const ContentSource& source) {
    // Opening empties the target, so on this path a later failure does not bring the old content
    // back.
    const int fd = ::openat(folder, relative.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return write_failed(shown, system_text(errno));
    if (const int failure = fill_and_close(fd, source); failure != 0)
        return write_failed(shown, failure_text(failure));
    return ok();
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   WhenNoTemporary when_no_temporary) {
    return write_file_atomically(
        path, [bytes](const ContentWriter& write) { return write(bytes); }, when_no_temporary);
}

Result<void> write_file_atomically(const std::filesystem::path& path, const ContentSource& source,
                                   WhenNoTemporary when_no_temporary) {
    // openat ignores the folder for an absolute path and starts at the working folder for a
    // relative one.
    return write_file_atomically_at(AT_FDCWD, path, path, source, when_no_temporary);
}

Result<void> write_file_atomically_at(int folder, const std::filesystem::path& relative,
                                      const std::filesystem::path& shown, std::string_view bytes) {
    return write_file_atomically_at(folder, relative, shown,
                                    [bytes](const ContentWriter& write) { return write(bytes); });
}

Result<void> write_file_atomically_at(int folder, const std::filesystem::path& relative,
                                      const std::filesystem::path& shown, const ContentSource& source,
                                      WhenNoTemporary when_no_temporary) {
    if (relative.empty() || relative == relative.root_path())
        return Error(ErrorKind::invalid_input, shown.string() + " has no folder");
    const std::filesystem::path name = relative.filename();
    // A path that ends in a slash has an empty filename and is refused here.
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name.native()))
        return Error(ErrorKind::invalid_input, shown.string() + " has no file name");

    // It sits beside the target because a rename cannot cross file systems. The first write of
    // process 4242, to a.json, uses .tmp-a.json-4242-0.
    const std::filesystem::path temporary =
        relative.parent_path() /
        (".tmp-" + name.native() + "-" + std::to_string(::getpid()) + "-" + std::to_string(next_temporary_number()));
    // O_NOFOLLOW makes the open fail when a symbolic link already holds this name.
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        const int failure = errno;
        // The source has not run yet, so the direct write still gets its content from the start.
        if (when_no_temporary == WhenNoTemporary::write_direct)
            return write_in_place(folder, relative, shown, source);
        return write_failed(shown, system_text(failure));
    }
    int failure = fill_and_close(fd, source);
    if (failure == 0 && ::renameat(folder, temporary.c_str(), folder, relative.c_str()) != 0)
        failure = errno;
    if (failure == 0)
        return ok();
    // A temporary file that is already gone counts as removed.
    if (::unlinkat(folder, temporary.c_str(), 0) != 0 && errno != ENOENT) {
        const int removal = errno;
        return Error(ErrorKind::io, "writing " + shown.string() + " failed (" + failure_text(failure) +
                                        ") and its temporary file could not be removed: " + system_text(removal));
    }
    return write_failed(shown, failure_text(failure));
}

}  // namespace tesk
