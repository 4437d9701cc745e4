/*
 * Finds a file's media type in two steps: the extension is cut from the file name, then looked up
 * by binary search in a constant table, with one generic type as the answer when nothing matches.
 */
#include "server/content_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tesk::server {
namespace {

struct ContentTypeRow {
    std::string_view extension;
    std::string_view type;
};

// Sorted by extension; generated at build time from the system's mime.types plus the
// overrides the web client relies on.
constexpr ContentTypeRow k_table[] = {
#include "content_types_table.inc"
};

constexpr std::string_view k_octet_stream = "application/octet-stream";

}  // namespace

std::string_view content_type_for_extension(std::string_view extension) {
    if (extension.empty())
        return k_octet_stream;
    std::string lower(extension);
    // The cast matters because tolower is undefined for negative values, which bytes above 0x7F
    // become where char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto* end = std::end(k_table);
    const auto* row =
        std::lower_bound(std::begin(k_table), end, lower,
                         [](const ContentTypeRow& r, const std::string& key) { return r.extension < key; });
    // lower_bound gives the first row not below the key, possibly another extension, so equality
    // is still checked.
    if (row != end && row->extension == lower)
        return row->type;
    return k_octet_stream;
}

std::string_view content_type_for_path(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // "a.tar.gz" yields "gz", while ".profile" has no extension.
    if (dot == std::string::npos || dot == 0)
        return k_octet_stream;
    return content_type_for_extension(std::string_view(name).substr(dot + 1));
}

}  // namespace tesk::server
