// The local server's content-type table: file extension -> media type.
//
// Thread rules: any thread; the table is constant.
#pragma once

#include <filesystem>
#include <string_view>

namespace tesk::server {

// The media type for a file extension (without the dot), compared case-insensitively;
// "application/octet-stream" for an unknown or empty extension.
std::string_view content_type_for_extension(std::string_view extension);

// The media type of a path by the extension of its file name: the part after the name's
// last "."; a name whose only "." is its first character has none.
std::string_view content_type_for_path(const std::filesystem::path& path);

}  // namespace tesk::server
