// The head of an HTTP/1.x request (request line and header fields), parsed from the bytes
// a connection has received so far. Strict and bounded: the caller decides how many bytes
// it waits for; nothing here allocates beyond the head itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tesk::server {

struct RequestHead {
    std::string method;  // as sent; methods are case-sensitive
    std::string target;  // as sent, query included
    std::string path;    // the target's path, percent-decoded
    int minor_version = 1;
    std::vector<std::pair<std::string, std::string>> fields;  // names lower-cased, values trimmed
    std::optional<std::uint64_t> content_length;
    bool chunked = false;    // Transfer-Encoding names a coding: the body's length is unknown
    bool keep_alive = true;  // HTTP/1.1 unless "close"; HTTP/1.0 only with "keep-alive"
    bool expects_continue = false;

    // The first field of that name (lower-case), if any.
    const std::string* field(std::string_view name) const;
    bool has_body() const { return chunked || content_length.value_or(0) > 0; }
};

enum class HeadStatus {
    incomplete,  // no blank line yet: read more
    bad,         // not a request this server can read: answer 400 and close
};

struct ParsedHead {
    RequestHead head;
    std::size_t size = 0;  // bytes of the head, blank line included
};

// Parses the head at the start of bytes. A request line or field ends with CRLF (a bare LF
// is accepted too); the head ends with an empty line.
std::variant<ParsedHead, HeadStatus> parse_request_head(std::string_view bytes);

}  // namespace tesk::server
