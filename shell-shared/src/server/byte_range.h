// The one byte range a file answer honours. Several ranges in one request are answered
// with the whole file: a multipart answer lets a small request ask for many copies of a file.
#pragma once

#include <cstdint>
#include <string_view>

namespace tesk::server {

struct ByteRange {
    enum class Kind { whole, part, unsatisfiable };
    Kind kind = Kind::whole;
    std::uint64_t first = 0;  // for part: the first and the length of the bytes to send
    std::uint64_t length = 0;
};

// Reads a Range field value ("bytes=a-b", "bytes=a-", "bytes=-n") against a file of size
// bytes. Anything that is not one well-formed byte range gives whole.
ByteRange select_range(std::string_view range_field, std::uint64_t size);

}  // namespace tesk::server
