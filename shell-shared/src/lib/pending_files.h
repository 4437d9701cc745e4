// Documents handed to the page: those named on the command line, kept until the page takes
// them with get_pending_files. Documents are read and put into their JSON form off the
// main thread; the page's request for them is answered once every load has ended.
//
// Thread rules: any thread; PendingFiles takes its own lock. Loading reads whole files.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tesk::host {
class Executor;
}

namespace tesk::shell {

// Larger documents are left out with a diagnostic line: both their text and their base64
// form would be held until the page takes them.
inline constexpr std::uint64_t k_max_document_bytes = std::uint64_t{512} * 1024 * 1024;

struct PendingFile {
    std::string path;                     // the argument as given, made valid UTF-8
    std::string ext;                      // lower-case, without the dot
    std::optional<std::string> contents;  // the bytes as text when they are UTF-8
    std::string data;                     // the bytes in standard base64
    std::filesystem::path location;       // where it was read from (not sent to the page)
};

// {"path", "ext", "contents", "data"} in that order; contents is null when absent.
nlohmann::ordered_json serialize_pending_file(const PendingFile& file);

// The document named by `argument` (read against `base` when relative and `base` is given),
// or nothing: no extension from `extensions` (compared lower-cased), unreadable, or (with a
// line on standard error) not a regular file or larger than k_max_document_bytes. Its path
// stays the argument as given.
std::optional<PendingFile> load_pending_file(const std::vector<std::string>& extensions, const std::string& argument,
                                             const std::filesystem::path& base = {});

// Every argument after the first (the program) through load_pending_file, in order.
std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& base = {});

class PendingFiles;

// The one way documents reach the page, at the start and from a later launch: the arguments
// after the first (relative ones against `base`) are read on the executor's blocking pool,
// and the page's request for pending files waits until they have joined the list. `loaded`,
// when given, then runs on that thread with them.
void load_pending_files(host::Executor& executor, const std::shared_ptr<PendingFiles>& pending,
                        std::vector<std::string> extensions, std::vector<std::string> args,
                        std::filesystem::path base = {},
                        std::function<void(const std::vector<PendingFile>&)> loaded = {});

// Any thread.
class PendingFiles {
public:
    // Adds documents after those already waiting; their JSON form is made on the caller's
    // thread.
    void append(const std::vector<PendingFile>& files);

    // Marks a load as begun; its documents arrive with end_load, which every begin_load
    // must be matched by.
    void begin_load();
    void end_load(const std::vector<PendingFile>& files);

    // Hands the waiting documents, as a JSON array text, to `deliver` and leaves the list
    // empty: at once, or while loads are under way, on the thread that ends the last one.
    void take(std::function<void(std::string json_array)> deliver);

private:
    std::string take_locked();

    std::mutex m_mutex;
    std::string m_list;  // the documents' JSON forms in arrival order, as an unclosed array
    int m_loading = 0;
    std::vector<std::function<void(std::string)>> m_waiting;
};

}  // namespace tesk::shell
