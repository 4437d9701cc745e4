#include "lib/pending_files.h"

#include "host/executor.h"
#include "lib/size_text.h"
#include "tesk/utf8.h"

#include <glib.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <utility>

namespace tesk::shell {
namespace {

struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

struct GFreeDeleter {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// The part of the last path component after its last dot; nothing when the component has
// no dot or its only dot comes first (".tesk").
std::optional<std::string> extension_of(const std::string& argument) {
    const std::size_t slash = argument.rfind('/');
    const std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

// Reads from `fd` into `bytes` after its first `used` until it is full or the file ends; false
// on a read failure.
bool fill(int fd, std::string& bytes, std::size_t& used, bool& ended) {
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) {
            ended = true;
            return true;
        }
        used += static_cast<std::size_t>(got);
    }
    return true;
}

// A ZIP ends with the end record of its directory ("PK\5\6" and 18 more bytes) within its last
// 22 + 65,535 bytes (the record and its longest comment). Read from `fd` at its end when the
// file was not read whole into `start` already; a failed read tells nothing, and passes.
bool ends_like_archive(int fd, std::uint64_t size, const std::string& start, bool ended) {
    constexpr std::size_t record = 22;
    constexpr std::size_t tail_bytes = record + 65535;
    std::string tail;
    if (ended) {
        tail = start;
    } else {
        const std::uint64_t from = size > tail_bytes ? size - tail_bytes : 0;
        tail.resize(static_cast<std::size_t>(size - from));
        std::size_t got = 0;
        while (got < tail.size()) {
            const ssize_t read = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                return true;
            if (read == 0)
                break;
            got += static_cast<std::size_t>(read);
        }
        tail.resize(got);
    }
    // The last record that has all its 22 bytes within the file.
    return tail.size() >= record && tail.rfind("PK\x05\x06", tail.size() - record) != std::string::npos;
}

// A document's bytes, or (`refused`) none: its first bytes showed it is no document, and the
// rest were not read.
struct DocumentBytes {
    std::string bytes;
    bool refused = false;
};

// A FIFO, a device or a folder named like a document would block, never end or fail; a
// file beyond `limit` (what is left of its launch's budget, checked against the bytes read,
// so a file that grows after the launch was checked, or a download still being written,
// cannot pass it) would hold the application's memory hostage. Both are left out with a line
// on standard error naming them. Opened without blocking, so a FIFO is seen for what it is.
// A file whose first bytes cannot begin a document is read no further: the page would refuse
// it from those same bytes, and its base64 form would cross to the page for nothing. So is a
// file that begins like an archive and has no archive directory at its end, which the page's
// archive reader would refuse once the whole of it had crossed.
std::optional<DocumentBytes> read_document(const std::filesystem::path& path, std::uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const OpenFile open_file{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "opened documents: %s is not a regular file; it is left out\n", path.c_str());
        return std::nullopt;
    }
    const auto too_large = [&path] {
        std::fprintf(stderr,
                     "opened documents: %s would take its launch past %s of documents together; it is left out\n",
                     path.c_str(), mebibytes_text(k_max_held_document_bytes).c_str());
        return std::nullopt;
    };
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit)
        return too_large();
    // The start alone first, so a file that is no document never has room made for all of it.
    std::string bytes(k_document_head_bytes, '\0');
    std::size_t used = 0;
    bool ended = false;
    if (!fill(fd, bytes, used, ended))
        return std::nullopt;
    const std::string_view head = std::string_view(bytes).substr(0, used);
    if (!may_begin_document(head)) {
        std::fprintf(stderr,
                     "opened documents: %s is neither a chart archive nor a chart file; it is handed over "
                     "unread\n",
                     path.c_str());
        return DocumentBytes{{}, true};
    }
    if (head.starts_with("PK") && !ends_like_archive(fd, size, std::string(head), ended)) {
        std::fprintf(stderr,
                     "opened documents: %s begins like a chart archive but has no archive directory at its end; "
                     "it is handed over unread\n",
                     path.c_str());
        return DocumentBytes{{}, true};
    }
    // One byte past the limit tells a file that grew beyond it from one that ends there.
    while (!ended) {
        if (used > limit)  // it grew while being read
            return too_large();
        bytes.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(size + 1, bytes.size() * 2 + 4096), limit + 1)));
        if (!fill(fd, bytes, used, ended))
            return std::nullopt;
    }
    if (used > limit)
        return too_large();
    bytes.resize(used);
    bytes.shrink_to_fit();
    return DocumentBytes{std::move(bytes), false};
}

std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

constexpr std::string_view k_record_end = R"("})";
constexpr std::string_view k_more_end = R"(","more":true})";

// A record's text up to the opening quote of its data.
std::string record_head(const PendingFile& file) {
    return R"({"path":)" + json_text(file.path) + R"(,"ext":)" + json_text(file.ext) + R"(,"contents":null,"data":")";
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The argument's extension, lower-cased, when it is one of `extensions`.
std::optional<std::string> document_extension(const std::vector<std::string>& extensions, const std::string& argument) {
    const std::optional<std::string> raw_ext = extension_of(argument);
    if (!raw_ext || !is_valid_utf8(*raw_ext))
        return std::nullopt;
    const GText lowered(g_utf8_strdown(raw_ext->data(), static_cast<gssize>(raw_ext->size())));
    std::string ext(lowered.get());
    for (const std::string& candidate : extensions)
        if (candidate == ext)
            return ext;
    return std::nullopt;
}

std::filesystem::path location_of(const std::string& argument, const std::filesystem::path& base) {
    const std::filesystem::path path(argument);
    return path.is_relative() && !base.empty() ? base / path : path;
}

}  // namespace

bool may_begin_document(std::string_view head) {
    head = head.substr(0, k_document_head_bytes);
    if (head.starts_with("PK"))
        return true;
    std::size_t at = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r'))
        ++at;
    // A start of only white space cannot be told from a chart text padded with it.
    return at == head.size() ? !head.empty() : head[at] == '{';
}

std::string pending_file_json(const PendingFile& file) {
    return record_head(file).append(file.data).append(k_record_end);  // base64 needs no escapes
}

bool is_document_argument(const std::vector<std::string>& extensions, const std::string& argument) {
    return document_extension(extensions, argument).has_value();
}

Result<LaunchDocuments> launch_documents(const std::vector<std::string>& extensions,
                                         const std::vector<std::string>& args, const std::filesystem::path& base) {
    LaunchDocuments documents;
    if (args.empty())
        return documents;
    documents.args.push_back(args.front());
    // A file named twice (or by two paths) would be read, held and sent twice.
    std::set<std::pair<dev_t, ino_t>> files;
    std::size_t named = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!is_document_argument(extensions, args[i]))
            continue;
        struct stat info {};
        // stat opens nothing, so a FIFO or a device cannot block here; reading checks again.
        if (::stat(location_of(args[i], base).c_str(), &info) == 0) {
            if (!files.insert({info.st_dev, info.st_ino}).second)
                continue;
            if (S_ISREG(info.st_mode))
                documents.bytes += static_cast<std::uint64_t>(info.st_size);
        }
        ++named;
        documents.args.push_back(args[i]);
    }
    if (named > k_max_launch_documents)
        return Error(ErrorKind::refused, "A launch may hand over at most " + std::to_string(k_max_launch_documents) +
                                             " documents at once; this one named " + std::to_string(named) +
                                             ". Open them in smaller groups.");
    if (documents.bytes > k_max_held_document_bytes)
        return Error(ErrorKind::refused, "A launch may hand over at most " + mebibytes_text(k_max_held_document_bytes) +
                                             " of documents at once; these hold " + mebibytes_text(documents.bytes) +
                                             ". Open them in smaller groups.");
    return documents;
}

std::optional<PendingFile> load_pending_file(const std::vector<std::string>& extensions, const std::string& argument,
                                             const std::filesystem::path& base, std::uint64_t limit) {
    std::optional<std::string> ext = document_extension(extensions, argument);
    if (!ext)
        return std::nullopt;
    const std::filesystem::path location = location_of(argument, base);
    std::optional<DocumentBytes> read = read_document(location, limit);
    if (!read)
        return std::nullopt;

    PendingFile file;
    const GText valid_path(g_utf8_make_valid(argument.c_str(), static_cast<gssize>(argument.size())));
    file.path = valid_path.get();
    file.ext = std::move(*ext);
    file.location = location;
    file.size = read->bytes.size();
    file.data = base64(read->bytes);
    return file;
}

bool LoadBudget::count(std::uint64_t bytes) {
    if (bytes > left())
        return false;
    // Past what was counted for this load at its check, PendingFiles must count the rest too.
    const std::uint64_t beyond = m_read + bytes > m_reserved ? m_read + bytes - m_reserved : 0;
    if (beyond > 0 && m_pending && !m_pending->reserve(beyond))
        return false;
    m_reserved += beyond;
    m_read += bytes;
    return true;
}

std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& base) {
    LoadBudget budget;
    return pending_files_from_args(extensions, args, base, budget);
}

std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& base, LoadBudget& budget) {
    std::vector<PendingFile> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::optional<PendingFile> file = load_pending_file(extensions, args[i], base, budget.left());
        if (!file)
            continue;
        if (!budget.count(file->size)) {
            std::fprintf(stderr,
                         "opened documents: %s would take the documents waiting to be opened past %s; it is left "
                         "out\n",
                         file->location.c_str(), mebibytes_text(k_max_held_document_bytes).c_str());
            continue;
        }
        files.push_back(std::move(*file));
    }
    return files;
}

void load_pending_files(host::Executor& executor, const std::shared_ptr<PendingFiles>& pending,
                        std::vector<std::string> extensions, std::vector<std::string> args, std::filesystem::path base,
                        std::function<void(const std::vector<PendingFile>&)> loaded, std::uint64_t reserved) {
    pending->begin_load();
    executor.spawn_blocking([pending, extensions = std::move(extensions), args = std::move(args),
                             base = std::move(base), loaded = std::move(loaded), reserved] {
        std::vector<PendingFile> documents;
        LoadBudget budget(pending, reserved);
        try {
            documents = pending_files_from_args(extensions, args, base, budget);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "opened documents: reading them failed: %s\n", e.what());
        }
        pending->end_load(documents, budget.reserved());
        if (loaded)
            loaded(documents);
    });
}

void PendingFiles::append(std::vector<PendingFile>& files) {
    for (PendingFile& file : files) {
        Listed listed{record_head(file), std::exchange(file.data, {}), 0, file.size};
        std::lock_guard lock(m_mutex);
        m_waiting_bytes += file.size;
        m_list.push_back(std::move(listed));
    }
}

bool PendingFiles::reserve(std::uint64_t bytes) {
    std::lock_guard lock(m_mutex);
    if (bytes > k_max_held_document_bytes - std::min(k_max_held_document_bytes, m_waiting_bytes + m_reserved_bytes))
        return false;
    m_reserved_bytes += bytes;
    return true;
}

void PendingFiles::begin_load() {
    std::lock_guard lock(m_mutex);
    ++m_loading;
}

void PendingFiles::end_load(std::vector<PendingFile>& files, std::uint64_t reserved) {
    append(files);
    std::vector<std::function<void(std::string)>> waiting;
    std::vector<std::string> answers;
    {
        std::lock_guard lock(m_mutex);
        m_reserved_bytes -= std::min(m_reserved_bytes, reserved);
        if (--m_loading > 0 || m_waiting.empty())
            return;
        waiting = std::exchange(m_waiting, {});
        for (std::size_t i = 0; i < waiting.size(); ++i)
            answers.push_back(take_locked());
    }
    for (std::size_t i = 0; i < waiting.size(); ++i)
        waiting[i](std::move(answers[i]));
}

void PendingFiles::take(std::function<void(std::string)> deliver) {
    std::string list;
    {
        std::lock_guard lock(m_mutex);
        if (m_loading > 0) {
            m_waiting.push_back(std::move(deliver));
            return;
        }
        list = take_locked();
    }
    deliver(std::move(list));
}

std::string PendingFiles::take_locked() {
    std::string answer = "[";
    std::size_t room = k_max_take_bytes;
    while (!m_list.empty()) {
        Listed& first = m_list.front();
        const std::size_t left = first.data.size() - first.sent;
        // A part ends on a whole base64 group, so each part decodes on its own.
        const std::size_t part = left <= room ? left : room / 4 * 4;
        if (part == 0 && left > 0)
            break;
        if (answer.size() > 1)
            answer += ',';
        answer.append(first.head).append(first.data, first.sent, part);
        first.sent += part;
        room -= part;
        if (first.sent < first.data.size()) {
            answer += k_more_end;
            break;
        }
        answer += k_record_end;
        m_waiting_bytes -= std::min(m_waiting_bytes, first.size);
        m_list.pop_front();
    }
    answer += ']';
    return answer;
}

}  // namespace tesk::shell
