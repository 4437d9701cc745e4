// Answers for static files of the served folder: containment, reading, content type and
// the fall-back to the folder's index.html.
//
// Thread rules: any thread. serve_file reads files and may wait on the disk, so it belongs
// on the server's threads, not the main thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tesk::server {

struct FileAnswer {
    int status = 200;
    std::string body;
    std::string content_type;  // empty when the answer has no body
};

// True when a relative request path (leading "/" already removed) may name something
// inside the served folder: not rooted, no drive letter, no ".." component ("/" and "\"
// both separate components).
bool is_contained_path(std::string_view relative);

// Serves relative_path from webroot. 403 for a path outside the folder; the file's bytes
// with the type of its extension; else index.html as "text/html"; else 404.
FileAnswer serve_file(const std::filesystem::path& webroot, std::string_view relative_path);

}  // namespace tesk::server
