// Whole-file reads and writes for the desktop tests' own folders and fixtures.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tesk::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the text, making the folders above it first.
inline void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace tesk::testing
