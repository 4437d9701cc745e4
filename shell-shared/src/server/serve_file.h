// Answers for static files of the served folder: containment, opening, content type and
// the fall-back to the folder's index.html. Files are answered open, not read: the
// connection sends the bytes it needs straight from the file.
//
// The files the folder holds when it is resolved are held open from then on and answered
// from those descriptors, so a page is served the build it started with even when the
// folder is rebuilt or replaced while the server runs (a rebuild removes the folder and
// writes new files with other names: a page of the old build would otherwise be answered
// 404 for every script it had not fetched yet). Anything not held is looked up, when asked
// for, in the folder that stands at the path then.
//
// Thread rules: any thread. serve_file opens files and may wait on the disk, so it belongs
// on the server's threads, not the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tesk::server {

// An open regular file and its size; closes on destruction.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    OpenFile(OpenFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size) { other.m_fd = -1; }
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    bool is_open() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

struct FileAnswer {
    int status = 200;
    OpenFile file;             // open for 200, closed otherwise
    std::string content_type;  // empty when the answer has no body
};

// A file of the folder as it was resolved, open for the life of the server.
struct HeldFile {
    int fd = -1;
    explicit HeldFile(int fd_) : fd(fd_) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();
};

// The folder's files when it was resolved, by their path relative to it ("tesk/main.js").
using HeldFiles = std::map<std::string, std::shared_ptr<const HeldFile>, std::less<>>;

// At most this many files are held open; the rest of a larger folder is looked up when asked
// for.
inline constexpr std::size_t k_max_held_files = 4096;

// The served folder as given and with every link resolved; containment is checked against
// the resolved form.
struct ServedFolder {
    std::filesystem::path path;
    std::string resolved;                   // empty when the folder cannot be resolved: nothing is served
    std::shared_ptr<int> fd;                // the folder, open, for opening files beneath it
    std::shared_ptr<const HeldFiles> held;  // never null once resolved

    static ServedFolder resolve(const std::filesystem::path& path);
};

// True when a relative request path (leading "/" already removed) may name something
// inside the served folder: not rooted, no drive letter, no ".." component ("/" and "\"
// both separate components).
bool is_contained_path(std::string_view relative);

// Serves relative_path from the folder. 403 for a path outside the folder, by its text or
// through a link; the file with the type of its extension; else index.html as
// "text/html"; else 404.
FileAnswer serve_file(const ServedFolder& folder, std::string_view relative_path);

}  // namespace tesk::server
