// Documents handed to the page: those named on the command line, kept until the page takes
// them with get_pending_files.
//
// Thread rules: any thread; PendingFiles takes its own lock. Loading reads whole files.
#pragma once

#include <nlohmann/json.hpp>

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

// The document named by `argument`, or nothing: no extension from `extensions` (compared
// lower-cased), not a regular file, or unreadable.
std::optional<PendingFile> load_pending_file(const std::vector<std::string>& extensions, const std::string& argument);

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
