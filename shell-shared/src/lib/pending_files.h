// Documents handed to the page: those named on the command line, kept until the page takes
// them with get_pending_files. Documents are read and put into their JSON form off the
// main thread; the page's request for them is answered once every load has ended. The
// loaded documents reach `loaded` without their data, which the JSON form holds.
//
// Thread rules: any thread; PendingFiles takes its own lock. Loading reads whole files.
#pragma once

#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {
class Executor;
}

namespace tesk::shell {

// Larger documents are left out with a diagnostic line: both their text and their base64
// form would be held until the page takes them.
inline constexpr std::uint64_t k_max_document_bytes = std::uint64_t{512} * 1024 * 1024;
// What one later launch may hand over, and what may be held at once for the page (documents
// being read and those waiting to be taken): beyond either the launch is refused, unread.
inline constexpr std::size_t k_max_launch_documents = 16;
inline constexpr std::uint64_t k_max_held_document_bytes = k_max_document_bytes;
// The start of a file that tells whether it can be a document; the page judges the same
// number of bytes (its first 4096 base64 characters).
inline constexpr std::size_t k_document_head_bytes = 3072;
// The base64 data one answer to the page's request for pending documents holds at most: the
// page parses an answer whole on its own thread, so a larger document goes in parts, one an
// answer, and the page decodes each part as it comes.
inline constexpr std::size_t k_max_take_bytes = std::size_t{4} * 1024 * 1024;

// Whether a file whose first bytes (up to k_document_head_bytes of them) are `head` can be a
// document: a chart archive (a ZIP, "PK") or a chart text ("{" after an optional UTF-8
// byte-order mark and JSON white space). A start of only white space passes; nothing at all
// does not.
bool may_begin_document(std::string_view head);

struct PendingFile {
    std::string path;                // the argument as given, made valid UTF-8
    std::string ext;                 // lower-case, without the dot
    std::string data;                // the bytes in standard base64; empty when refused unread
    std::filesystem::path location;  // where it was read from (not sent to the page)
    std::uint64_t size = 0;          // the bytes read and held (not sent to the page)
};

// The compact JSON text {"path", "ext", "contents", "data"}, keys in that order. "contents"
// is always null: the page reads a document from its data, and the text form beside it would
// send a text document's bytes twice (up to six times, escaped) and hold them twice.
// A document handed over in parts has one such record a part, each with the next part of its
// data, and all but the last with "more": true after "data".
std::string pending_file_json(const PendingFile& file);

// The document named by `argument` (read against `base` when relative and `base` is given),
// or nothing: no extension from `extensions` (compared lower-cased), unreadable, or (with a
// line on standard error naming it) not a regular file or holding more than `limit` bytes
// when read. Its path stays the argument as given. A file whose first bytes cannot begin a
// document (may_begin_document) is read no further and given without its bytes (empty data,
// which the page refuses as it refuses an empty file), with a line on standard error naming it.
std::optional<PendingFile> load_pending_file(const std::vector<std::string>& extensions, const std::string& argument,
                                             const std::filesystem::path& base = {},
                                             std::uint64_t limit = k_max_document_bytes);

// A document argument: one whose extension is in `extensions` (compared lower-cased).
bool is_document_argument(const std::vector<std::string>& extensions, const std::string& argument);

// The documents a launch (the first or a later one) hands over, checked before any is read:
// the program, then its document arguments in order with each file once however often it is
// named (relative ones against `base`), and the bytes the regular files among them hold.
// Fails with the sentence the launch is answered when they are more than
// k_max_launch_documents or hold more than k_max_held_document_bytes.
struct LaunchDocuments {
    std::vector<std::string> args;
    std::uint64_t bytes = 0;
};
Result<LaunchDocuments> launch_documents(const std::vector<std::string>& extensions,
                                         const std::vector<std::string>& args, const std::filesystem::path& base);

class PendingFiles;

// What one load (the documents of one launch) may read together, counted in bytes read, not
// in sizes found before: at most `cap`, and with `pending`, no more than
// PendingFiles lets it hold past the `reserved` bytes counted for it at its check.
class LoadBudget {
public:
    explicit LoadBudget(std::shared_ptr<PendingFiles> pending = nullptr, std::uint64_t reserved = 0,
                        std::uint64_t cap = k_max_held_document_bytes)
        : m_pending(std::move(pending)), m_reserved(reserved), m_cap(cap) {}
    std::uint64_t left() const { return m_cap - m_read; }
    // Counts a document of `bytes` read; false, counting nothing, when it would pass the budget.
    bool count(std::uint64_t bytes);
    // What PendingFiles counted for this load, to be given back once it has ended.
    std::uint64_t reserved() const { return m_reserved; }

private:
    std::shared_ptr<PendingFiles> m_pending;
    std::uint64_t m_reserved;
    std::uint64_t m_cap;
    std::uint64_t m_read = 0;
};

// Every argument after the first (the program) through load_pending_file, in order, each read
// against what is left of `budget`; a document that would pass it is left out with a line
// naming it.
std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& base, LoadBudget& budget);
std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& base = {});

// The one way documents reach the page, at the start and from a later launch: the arguments
// after the first (relative ones against `base`) are read on the executor's blocking pool,
// and the page's request for pending files waits until they have joined the list. `loaded`,
// when given, then runs on that thread with them.
// `reserved`: the bytes PendingFiles::reserve counted for this load, given back once it ends.
void load_pending_files(host::Executor& executor, const std::shared_ptr<PendingFiles>& pending,
                        std::vector<std::string> extensions, std::vector<std::string> args,
                        std::filesystem::path base = {},
                        std::function<void(const std::vector<PendingFile>&)> loaded = {}, std::uint64_t reserved = 0);

// Any thread.
class PendingFiles {
public:
    // Adds documents after those already waiting; their JSON form is made on the caller's
    // thread, one at a time, and each one's data is let go of (left empty) once formed, so a
    // document's bytes are held once.
    void append(std::vector<PendingFile>& files);
    void append(std::vector<PendingFile>&& files) { append(files); }

    // Counts `bytes` against k_max_held_document_bytes, beside the documents waiting and the
    // bytes other loads counted; false, counting nothing, when they would pass it.
    bool reserve(std::uint64_t bytes);

    // Marks a load as begun; its documents arrive with end_load, which every begin_load
    // must be matched by, giving back what reserve counted for it.
    void begin_load();
    void end_load(std::vector<PendingFile>& files, std::uint64_t reserved = 0);
    void end_load(std::vector<PendingFile>&& files, std::uint64_t reserved = 0) { end_load(files, reserved); }

    // Hands the first waiting documents, as a JSON array text, to `deliver` and takes them off
    // the list: at once, or while loads are under way, on the thread that ends the last one.
    // An answer holds at most k_max_take_bytes of data: the documents in order while they fit,
    // then the next part of the one that does not (a record with "more": true), which the next
    // answer goes on with; "[]" once none wait. The page asks again until it gets "[]".
    void take(std::function<void(std::string json_array)> deliver);

private:
    std::string take_locked();

    struct Listed {
        std::string head;        // the record's text up to the opening quote of its data
        std::string data;        // base64
        std::size_t sent = 0;    // the part of `data` already handed over
        std::uint64_t size = 0;  // the file's length
    };
    std::mutex m_mutex;
    std::deque<Listed> m_list;           // the documents in arrival order
    std::uint64_t m_waiting_bytes = 0;   // the files' lengths of the documents in m_list
    std::uint64_t m_reserved_bytes = 0;  // counted by reserve for loads under way
    int m_loading = 0;
    std::vector<std::function<void(std::string)>> m_waiting;
};

}  // namespace tesk::shell
