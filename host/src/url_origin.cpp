#include "host/url_origin.h"

#include <array>

namespace tesk::host {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct SchemeInfo {
    std::string_view scheme;
    std::uint16_t default_port;
};
// The schemes whose addresses have a (scheme, host, port) origin.
constexpr std::array<SchemeInfo, 5> k_tuple_schemes{
    {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};

// The scheme must already be in lower case. The pointer leads into the constant table, so it stays
// valid.
const SchemeInfo* tuple_scheme(std::string_view scheme) {
    for (const auto& info : k_tuple_schemes)
        if (info.scheme == scheme)
            return &info;
    return nullptr;
}

bool is_host_char(char c) { return is_alpha(c) || is_digit(c) || c == '.' || c == '-' || c == '_'; }

std::optional<std::uint16_t> parse_port(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (!is_digit(c))
            return std::nullopt;
        // Testing the bound at each digit keeps a long text from overflowing: the value is at most
        // 65535 before the multiplication. "00080" gives 80 and "65536" gives nullopt.
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<UrlAuthority> parse_url_authority(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0]))
        return std::nullopt;
    UrlAuthority result;
    for (char c : url.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        result.scheme.push_back(lower(c));
    }
    std::string_view rest = url.substr(colon + 1);
    // An address without "//" after its scheme, such as mailto:a@b, has no authority to return.
    if (rest.substr(0, 2) != "//")
        return std::nullopt;
    rest.remove_prefix(2);

    const SchemeInfo* info = tuple_scheme(result.scheme);
    // Browsers end the authority of these schemes at a backslash too: "http://a\@b" is host a.
    const std::string_view terminators = info ? std::string_view("/?#\\") : std::string_view("/?#");
    std::string_view authority = rest.substr(0, rest.find_first_of(terminators));
    // User information may itself hold a colon, so it goes before the port is looked for:
    // "u:p@host:81" leaves "host:81".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host;
    std::string_view port_text;
    bool has_port = false;
    // A bracketed IPv6 host has colons of its own, so the port is sought only after the bracket:
    // "[::1]:8080" gives host "[::1]", brackets kept, and port 8080.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        for (char c : host.substr(1, host.size() - 2))
            if (!is_digit(c) && !(lower(c) >= 'a' && lower(c) <= 'f') && c != ':' && c != '.')
                return std::nullopt;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            has_port = true;
            port_text = after.substr(1);
        }
    } else {
        const std::size_t port_colon = authority.find(':');
        // With no colon the count is npos, which takes the whole authority.
        host = authority.substr(0, port_colon);
        if (port_colon != std::string_view::npos) {
            has_port = true;
            port_text = authority.substr(port_colon + 1);
        }
        for (char c : host)
            if (!is_host_char(c))
                return std::nullopt;
    }
    if (host.empty() && info)
        return std::nullopt;
    for (char c : host)
        result.host.push_back(lower(c));

    // "host:" with nothing after the colon is the default port, as in browsers.
    if (has_port && !port_text.empty()) {
        const auto port = parse_port(port_text);
        if (!port)
            return std::nullopt;
        // A scheme outside the table has no default port, so its port is kept; https keeps 80 but
        // drops 443.
        if (!info || *port != info->default_port)
            result.port = port;
    }
    return result;
}

std::string url_origin(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon != std::string_view::npos) {
        std::string scheme;
        for (char c : url.substr(0, colon))
            scheme.push_back(lower(c));
        if (scheme == "blob") {
            const std::string inner = url_origin(url.substr(colon + 1));
            return inner.rfind("http", 0) == 0 ? inner : "null";
        }
    }
    const auto parts = parse_url_authority(url);
    if (!parts || !tuple_scheme(parts->scheme))
        return "null";
    std::string origin = parts->scheme + "://" + parts->host;
    if (parts->port)
        origin += ":" + std::to_string(*parts->port);
    return origin;
}

}  // namespace tesk::host
