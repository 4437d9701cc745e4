// Documents handed to the page: those named on the command line, kept until the page takes
// them with get_pending_files.
//
// Thread rules: any thread; PendingFiles takes its own lock. Loading reads whole files.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tesk::shell {

struct PendingFile {
    std::string path;                     // the argument as given, made valid UTF-8
    std::string ext;                      // lower-case, without the dot
    std::optional<std::string> contents;  // the bytes as text when they are UTF-8
    std::string data;                     // the bytes in standard base64
};

// {"path", "ext", "contents", "data"} in that order; contents is null when absent.
nlohmann::ordered_json serialize_pending_file(const PendingFile& file);

// The largest document handed to the page.
inline constexpr std::uint64_t k_max_document_bytes = 512ull * 1024 * 1024;

// The document named by `argument` (read against `base` when relative and `base` is given),
// or nothing: no extension from `extensions` (compared lower-cased), unreadable, or (with a
// line on standard error) not a regular file or larger than k_max_document_bytes. Its path
// stays the argument as given.
std::optional<PendingFile> load_pending_file(const std::vector<std::string>& extensions, const std::string& argument,
                                             const std::filesystem::path& base = {});

// Every argument after the first (the program) through load_pending_file, in order.
std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args);

class PendingFiles {
public:
    void append(std::vector<PendingFile> files);
    // The whole list, in arrival order; the list is left empty.
    std::vector<PendingFile> take();

private:
    std::mutex m_mutex;
    std::vector<PendingFile> m_files;
};

}  // namespace tesk::shell
