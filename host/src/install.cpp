/*
 * Replaces an installed application folder with the contents of a tar archive held in memory, and
 * starts programs. install_package unpacks into a staging folder beside the installed one, checks
 * that the program is there and only then swaps the two, so a failed extraction leaves the old
 * folder in place. extract_tar walks the archive in 512-byte blocks, carries long names over to
 * the entry they belong to and passes the entries to write_entry, which works from open folder
 * descriptors instead of full paths.
 */
#include "host/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

extern char** environ;

namespace tesk::host {
namespace {

constexpr std::size_t k_block = 512;

Error refused(const std::string& why) { return Error(ErrorKind::invalid_input, "the package " + why); }
Error os_error(const std::string& what, int failure) {
    return Error(ErrorKind::io, what + ": " + std::strerror(failure));
}

// Owns one file descriptor, or none when it holds -1. Move-only, because two owners would close
// the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // The swap leaves the old descriptor in other, whose destructor closes it. In open_parent this
    // releases the previous folder at the end of each round.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A NUL-terminated field of at most `size` bytes.
std::string field(std::string_view block, std::size_t at, std::size_t size) {
    const std::string_view raw = block.substr(at, size);
    return std::string(raw.substr(0, raw.find('\0')));
}

// Leading spaces and NULs are skipped, one after a digit ends the number, and a blank field gives
// 0. The field 0000644 plus a NUL gives 6, then 6 * 8 + 4 = 52, then 52 * 8 + 4 = 420.
std::optional<std::uint64_t> octal(std::string_view block, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    bool digits = false;
    for (char c : block.substr(at, size)) {
        if (c == '\0' || c == ' ') {
            if (digits)
                break;
            continue;
        }
        // Testing before the multiplication keeps value * 8 plus a digit within 64 bits.
        if (c < '0' || c > '7' || value > (UINT64_MAX >> 3))
            return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    return value;
}

bool checksum_holds(std::string_view block) {
    const std::optional<std::uint64_t> stated = octal(block, 148, 8);
    std::uint64_t sum = 0;
    // Tar defines the sum with the eight checksum bytes taken as spaces, so they add 8 * 32 = 256
    // whatever they hold. Without the cast, bytes above 127 could count as negative.
    for (std::size_t i = 0; i < k_block; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    return stated && *stated == sum;
}

// The path's components without "." and empty ones; nothing for an absolute path or a "..".
std::optional<std::vector<std::string>> safe_components(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // With no slash left, slash is path.size(), so start becomes size + 1 and the loop ends.
    // a//b/./c gives a, b and c; ./ gives an empty list.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

// A link target stays inside the tree when it is relative and its ".." components all come
// first and climb no higher than the link's own folder. Links are never followed while
// writing, so every folder above an entry is a real folder and this reading is exact.
bool link_stays_inside(const std::string& target, std::size_t link_depth) {
    if (target.empty() || target[0] == '/')
        return false;
    std::size_t climbs = 0;
    bool named = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t slash = std::min(target.find('/', start), target.size());
        const std::string_view part = std::string_view(target).substr(start, slash - start);
        // At link_depth 1, ../lib/x climbs once and passes, while ../../x climbs twice and fails.
        // a/../b fails too: a may itself be a link, and .. would then start from its target.
        if (part == "..") {
            if (named || ++climbs > link_depth)
                return false;
        } else if (!part.empty() && part != ".") {
            named = true;
        }
        start = slash + 1;
    }
    return true;
}

// Pax records "<length> <key>=<value>\n": only path and linkpath matter here.
void read_pax(std::string_view data, std::optional<std::string>& path, std::optional<std::string>& link) {
    // A record's length counts its own digits, the space and the newline: "12 path=abc" is 3 + 8 +
    // 1 bytes, so record is the 8 bytes path=abc. A malformed record ends the reading silently;
    // earlier values stay set.
    while (!data.empty()) {
        const std::size_t space = data.find(' ');
        if (space == std::string_view::npos)
            return;
        std::size_t length = 0;
        for (char c : data.substr(0, space)) {
            if (c < '0' || c > '9')
                return;
            length = length * 10 + static_cast<std::size_t>(c - '0');
            if (length > data.size())
                return;
        }
        if (length <= space + 1 || length > data.size())
            return;
        const std::string_view record = data.substr(space + 1, length - space - 2);  // without the "\n"
        const std::size_t equals = record.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = record.substr(0, equals);
            if (key == "path")
                path = std::string(record.substr(equals + 1));
            else if (key == "linkpath")
                link = std::string(record.substr(equals + 1));
        }
        data.remove_prefix(length);
    }
}

// The folder that will hold the last component, created where missing; never through a link.
Result<Fd> open_parent(int root, const std::vector<std::string>& parts, const std::string& name) {
    // A duplicate, so that the loop can replace and close current without closing the caller's
    // root.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    // Leaves the last component to write_entry: for a/b/c it enters a, then b. Each step starts
    // from the folder already open, so a link written by an earlier entry is refused, not entered.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
            return os_error("creating the folder of " + name, errno);
        Fd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return refused("entry " + name + " lies below something that is not a folder");
        current = std::move(next);
    }
    return current;
}

Result<void> write_all(int fd, std::string_view data, const std::string& name) {
    while (!data.empty()) {
        // write may take only part of the data or be interrupted by a signal, so the rest is tried
        // again. A result of 0 counts as an error, or the loop might never end.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return os_error("writing " + name, written < 0 ? errno : EIO);
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return ok();
}

Result<void> write_entry(int root, char type, const std::string& name, const std::string& link, mode_t mode,
                         std::string_view data) {
    const std::optional<std::vector<std::string>> parts = safe_components(name);
    if (!parts)
        return refused("entry " + name + " names a place outside its folder");
    if (parts->empty())
        return ok();  // the archive's own top folder, "./"
    TESK_TRY_ASSIGN(Fd parent, open_parent(root, *parts, name));
    const char* last = parts->back().c_str();
    const mode_t permissions = mode & 0777;  // never set-id or sticky bits from a package
    switch (type) {
        case '0':
        case '\0':
        case '7': {
            // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
            // The added 0600 keeps the file readable and writable for its owner.
            Fd file(
                ::openat(parent.get(), last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions | 0600));
            if (file.get() < 0)
                return os_error("creating " + name, errno);
            TESK_TRY(write_all(file.get(), data, name));
            // The umask may have removed bits at openat, so fchmod sets the full mode. fsync asks
            // for the contents to be on disk before install_package swaps the folders.
            if (::fchmod(file.get(), permissions | 0600) != 0 || ::fsync(file.get()) != 0)
                return os_error("writing " + name, errno);
            return ok();
        }
        case '5': {
            if (::mkdirat(parent.get(), last, permissions | 0700) == 0)
                return ok();
            struct stat info {};
            // open_parent may have made this folder for an earlier entry, or the archive may list
            // it twice; it then keeps its present mode. A link to a folder does not pass.
            if (errno == EEXIST && ::fstatat(parent.get(), last, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(info.st_mode))
                return ok();
            return os_error("creating the folder " + name, errno);
        }
        case '2':
            if (!link_stays_inside(link, parts->size() - 1))
                return refused("link " + name + " points outside its folder (" + link + ")");
            if (::symlinkat(link.c_str(), parent.get(), last) != 0)
                return os_error("creating the link " + name, errno);
            return ok();
        default:
            return refused("entry " + name + " is neither a file, a folder nor a symbolic link");
    }
}

Result<void> remove_tree(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error)
        return Error(ErrorKind::io, "removing " + folder.string() + ": " + error.message());
    return ok();
}

}  // namespace

bool is_installed_app_folder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::fstatat(AT_FDCWD, (folder / k_app_folder_marker).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

Result<void> extract_tar(std::string_view archive, const std::filesystem::path& folder) {
    Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return os_error("opening " + folder.string(), errno);
    // Names from L, K and x entries wait here for the next real entry. std::exchange empties them
    // on use, so they do not stick to the one after.
    std::optional<std::string> long_name;
    std::optional<std::string> long_link;
    std::size_t at = 0;
    bool ended = false;
    while (at + k_block <= archive.size()) {
        const std::string_view header = archive.substr(at, k_block);
        // A single all-zero block ends the archive. Without one, it counts as cut short even if it
        // stops neatly after an entry.
        if (header.find_first_not_of('\0') == std::string_view::npos) {
            ended = true;
            break;
        }
        if (!checksum_holds(header))
            return refused("is not a tar archive (a header's checksum is wrong)");
        const std::optional<std::uint64_t> size = octal(header, 124, 12);
        const std::optional<std::uint64_t> mode = octal(header, 100, 8);
        if (!size || !mode || *size > archive.size() - at - k_block)
            return refused("is cut short or states a wrong size");
        const std::string_view data = archive.substr(at + k_block, static_cast<std::size_t>(*size));
        // Data is padded to whole blocks: a size of 1000 gives 1511 / 512 = 2 blocks, so at moves
        // by 512 + 1024 = 1536. It moves before the type tests, so each continue lands on the next
        // header.
        at += k_block + (static_cast<std::size_t>(*size) + k_block - 1) / k_block * k_block;

        const char type = header[156];
        if (type == 'L' || type == 'K') {
            std::string text(data.substr(0, data.find('\0')));
            (type == 'L' ? long_name : long_link) = std::move(text);
            continue;
        }
        if (type == 'x') {
            read_pax(data, long_name, long_link);
            continue;
        }
        if (type == 'g')
            continue;
        std::string name = field(header, 0, 100);
        // ustar splits long paths: prefix usr/share and name x.txt become usr/share/x.txt. A
        // waiting long_name replaces the whole result, prefix included.
        if (header.substr(257, 5) == "ustar") {
            const std::string prefix = field(header, 345, 155);
            if (!prefix.empty())
                name = prefix + "/" + name;
        }
        if (long_name)
            name = *std::exchange(long_name, std::nullopt);
        std::string link = long_link ? *std::exchange(long_link, std::nullopt) : field(header, 157, 100);
        TESK_TRY(write_entry(root.get(), type, name, link, static_cast<mode_t>(*mode), data));
    }
    if (!ended)
        return refused("is cut short (no end of archive)");
    return ok();
}

Result<void> install_package(std::string_view package, const std::filesystem::path& install_dir,
                             const std::string& executable_name) {
    if (!is_installed_app_folder(install_dir))
        return Error(ErrorKind::invalid_input,
                     "refusing to install into " + install_dir.string() +
                         ": it is not an installed application folder (a development build runs from its build "
                         "tree, which an update never replaces)");
    const std::filesystem::path parent = install_dir.parent_path();
    const std::string pid = std::to_string(::getpid());
    // Placed beside install_dir because a rename cannot cross file systems. For /opt/app and
    // process 42 this is /opt/.app.update-42.
    const std::filesystem::path staging = parent / ("." + install_dir.filename().string() + ".update-" + pid);
    if (Result<void> cleared = remove_tree(staging); !cleared)
        return cleared;
    if (::mkdir(staging.c_str(), 0755) != 0)
        return os_error("creating " + staging.string(), errno);
    const auto fail = [&](Error error) -> Result<void> {
        (void)remove_tree(staging);
        return error;
    };
    if (Result<void> extracted = extract_tar(package, staging); !extracted)
        return fail(extracted.take_error());
    struct stat info {};
    // Tested before the swap, so a package without its program cannot replace the installed one.
    // The owner's execute bit is required, and a link does not pass.
    if (::fstatat(AT_FDCWD, (staging / executable_name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || (info.st_mode & 0100) == 0)
        return fail(refused("holds no program " + executable_name));

    // One atomic exchange where the file system offers it, else two renames.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install_dir.c_str(), RENAME_EXCHANGE) != 0) {
        // These two errors mean the exchange is not supported; others end the update. In the
        // fallback, install_dir is missing for a moment between the two renames.
        if (errno != EINVAL && errno != ENOSYS)
            return fail(os_error("replacing " + install_dir.string(), errno));
        const std::filesystem::path old = parent / ("." + install_dir.filename().string() + ".old-" + pid);
        if (::rename(install_dir.c_str(), old.c_str()) != 0)
            return fail(os_error("moving " + install_dir.string() + " aside", errno));
        if (::rename(staging.c_str(), install_dir.c_str()) != 0) {
            // Saved first, since moving the old folder back may change errno.
            const int failure = errno;
            (void)::rename(old.c_str(), install_dir.c_str());
            return fail(os_error("moving the new " + install_dir.string() + " in", failure));
        }
        // The new folder is already in place, so failing to remove the old one is only reported
        // and the update still succeeds.
        if (Result<void> removed = remove_tree(old); !removed)
            std::fprintf(stderr, "update: %s\n", removed.error().message().c_str());
        return ok();
    }
    // The staging name now holds the old tree.
    if (Result<void> removed = remove_tree(staging); !removed)
        std::fprintf(stderr, "update: %s\n", removed.error().message().c_str());
    return ok();
}

Result<void> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // args becomes the child's whole argv, so the caller supplies the program name as its first
    // element. The pointers refer into args, which outlives the call.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno, and does not search PATH for
    // program. The child is not waited for.
    const int failure = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failure != 0)
        return os_error("starting " + program.string(), failure);
    return ok();
}

}  // namespace tesk::host
