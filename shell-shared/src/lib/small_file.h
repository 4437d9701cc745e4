// Reading the shell's small state files (the launch marker, the install id) so that nothing
// placed at their path can stop a start: only a regular file is read, never through a
// link, without blocking on a pipe, and never more than a few bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tesk {

struct SmallFile {
    enum class Kind {
        absent,    // nothing at the path
        text,      // a regular file of at most the limit; text holds its bytes
        unusable,  // something else (a folder, a pipe, a link, too long, unreadable); problem says what
    };
    Kind kind = Kind::absent;
    std::string text;
    std::string problem;
};

SmallFile read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

// Removes whatever unusable thing sits at the path, so a file can be written in its place.
void clear_path(const std::filesystem::path& path);

}  // namespace tesk
