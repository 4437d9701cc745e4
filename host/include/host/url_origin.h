// Origins of web addresses, serialised the way browsers compare them.
//
// Pure text work: no GTK, no network. The addresses this reads come from the webview, which
// has already put them in canonical form; anything this parser does not understand gets the
// opaque origin "null", so a malformed address can never pass for the application's page.
//
// Thread rule: every function here is plain computation over its arguments; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::host {

// The parts of a hierarchical address that decide its origin.
struct UrlAuthority {
    std::string scheme;                 // lower-case
    std::string host;                   // lower-case; IPv6 hosts keep their brackets
    std::optional<std::uint16_t> port;  // absent when not written or equal to the default
};

// The scheme, host and port of an address with an authority ("http://host:port/..."), or
// nothing for an address without one (about:, data:, mailto:, a relative path, garbage).
std::optional<UrlAuthority> parse_url_authority(std::string_view url);

// The origin as a browser serialises it: "scheme://host" plus ":port" unless the port is
// the scheme's default; "null" for an opaque origin. Only http, https, ws, wss and ftp
// addresses have a tuple origin here; blob: addresses take the origin of their inner address.
std::string url_origin(std::string_view url);

}  // namespace tesk::host
