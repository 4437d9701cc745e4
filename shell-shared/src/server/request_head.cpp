/*
 * Turns the first bytes of a connection into a request head, or reports that the head is
 * incomplete or bad. parse_request_head finds the closing empty line first and splits the text
 * only then, so the helpers below work on complete lines. The request line is read before the
 * fields because its minor version decides the default persistence, which apply_framing_fields
 * settles once all fields are collected. Parsing works on views into the caller's bytes; the
 * strings in the result are copies and outlive them.
 */
#include "server/request_head.h"

#include "tesk/hex.h"

#include <charconv>

namespace tesk::server {
namespace {

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Neither ':' nor a space is in this set, which is what lets is_token refuse "Host :" as a
    // field name.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!is_token_char(c))
            return false;
    return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Calls each(item) for the comma-separated items of a field value, trimmed.
template <typename Each>
void for_each_item(std::string_view value, Each each) {
    // An empty list item is passed over: "close, ,keep-alive" yields "close" and "keep-alive".
    // Without a comma, substr(0, npos) takes the whole remainder as the last item.
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trimmed(value.substr(0, comma));
        if (!item.empty())
            each(item);
        if (comma == std::string_view::npos)
            return;
        value.remove_prefix(comma + 1);
    }
}

// Splits off the next line (without its CRLF or LF).
std::string_view next_line(std::string_view& rest) {
    // The caller must make sure a '\n' is still ahead: with none, end + 1 wraps to 0 and rest
    // would not advance. parse_request_head keeps to this by cutting the head just after its empty
    // line and stopping there.
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool parse_request_line(std::string_view line, RequestHead& head) {
    // The outermost two spaces delimit the target, so "GET /a b HTTP/1.1" gives the target "/a b",
    // which the search for a space below then refuses. Two adjacent spaces with nothing between
    // them give an empty target, refused as well.
    const std::size_t first_space = line.find(' ');
    const std::size_t last_space = line.rfind(' ');
    if (first_space == std::string_view::npos || last_space == first_space)
        return false;
    const std::string_view method = line.substr(0, first_space);
    const std::string_view target = line.substr(first_space + 1, last_space - first_space - 1);
    const std::string_view version = line.substr(last_space + 1);
    if (!is_token(method) || target.empty() || target.find(' ') != std::string_view::npos)
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control characters. As written they pass.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    if (version == "HTTP/1.1")
        head.minor_version = 1;
    else if (version == "HTTP/1.0")
        head.minor_version = 0;
    else
        return false;
    head.method = std::string(method);
    head.target = std::string(target);
    return true;
}

// The fields that decide how the connection goes on: length, codings, persistence.
bool apply_framing_fields(RequestHead& head) {
    bool close = false;
    bool keep_alive = false;
    for (const auto& [name, value] : head.fields) {
        if (name == "content-length") {
            std::uint64_t length = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            // from_chars accepts no sign for an unsigned type, reports overflow as an error and
            // stops at the first non-digit. Comparing end with the value's end therefore refuses
            // "12a" and also a list such as "5, 5".
            if (error != std::errc() || end != value.data() + value.size() || value.empty())
                return false;
            // A repeated length is accepted while it agrees with the earlier one; two different
            // lengths would leave the end of the body ambiguous.
            if (head.content_length && *head.content_length != length)
                return false;
            head.content_length = length;
        } else if (name == "transfer-encoding") {
            head.chunked = true;
        } else if (name == "connection") {
            for_each_item(value, [&](std::string_view item) {
                // Both flags only ever turn on, so they gather over several Connection fields and
                // the order of the items does not matter.
                close = close || equals_ignoring_case(item, "close");
                keep_alive = keep_alive || equals_ignoring_case(item, "keep-alive");
            });
        } else if (name == "expect") {
            if (!equals_ignoring_case(value, "100-continue"))
                return false;
            head.expects_continue = true;
        }
    }
    // Both a length and a coding is how requests are smuggled past a proxy: refuse it.
    if (head.chunked && head.content_length)
        return false;
    // "close" wins when both options are present. An HTTP/1.0 request with "keep-alive" stays
    // open, one with no Connection field does not.
    head.keep_alive = !close && (head.minor_version == 1 || keep_alive);
    return true;
}

}  // namespace

// Names are compared exactly, which works because the parser stored them lower-cased: "Host" finds
// nothing, "host" does. The pointer leads into fields and holds only as long as that vector is
// left unchanged.
const std::string* RequestHead::field(std::string_view name) const {
    for (const auto& [field_name, value] : fields)
        if (field_name == name)
            return &value;
    return nullptr;
}

std::variant<ParsedHead, HeadStatus> parse_request_head(std::string_view bytes) {
    // Empty lines before a request line are skipped (some clients send one after a body).
    std::size_t start = 0;
    // The skipped bytes still belong to the head's size, so a caller that drops parsed.size bytes
    // drops them too. Input made up of nothing but line ends leaves rest empty and counts as
    // incomplete.
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    std::string_view rest = bytes.substr(start);
    std::size_t end = std::string_view::npos;
    // Looks for a line end directly followed by another. In "GET / HTTP/1.1\r\nHost: a\r\n\r\n"
    // the '\n' at 24 is followed by "\r\n" at 25 and 26, so end is 27, just past the empty line.
    // When only the '\r' of the last pair has arrived, the bounds checks let the search run out
    // and the answer is incomplete.
    for (std::size_t i = rest.find('\n'); i != std::string_view::npos; i = rest.find('\n', i + 1)) {
        const std::size_t after = i + 1;
        if (after < rest.size() && rest[after] == '\n') {
            end = after + 1;
            break;
        }
        if (after + 1 < rest.size() && rest[after] == '\r' && rest[after + 1] == '\n') {
            end = after + 2;
            break;
        }
    }
    if (end == std::string_view::npos)
        return HeadStatus::incomplete;

    ParsedHead parsed;
    parsed.size = start + end;
    std::string_view head_text = rest.substr(0, end);
    RequestHead& head = parsed.head;
    if (!parse_request_line(next_line(head_text), head))
        return HeadStatus::bad;
    while (true) {
        const std::string_view line = next_line(head_text);
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        // No folded lines, no space before the colon, a token for the name.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon)))
            return HeadStatus::bad;
        const std::string_view value = trimmed(line.substr(colon + 1));
        // Tabs inside a value are allowed, other control characters are not. A '\r' in the middle
        // of a line is caught here, since next_line strips only the one before '\n'.
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return HeadStatus::bad;
        head.fields.emplace_back(lowered(line.substr(0, colon)), std::string(value));
    }
    if (!apply_framing_fields(head))
        return HeadStatus::bad;

    std::string_view path = head.target;
    // The query is cut off before decoding, so an encoded question mark stays part of the path:
    // "/a%3Fb?c" becomes "/a?b".
    path = path.substr(0, path.find('?'));
    auto decoded = percent_decode(path);
    if (!decoded)
        return HeadStatus::bad;
    head.path = std::move(*decoded);
    return parsed;
}

}  // namespace tesk::server
