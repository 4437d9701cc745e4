/*
 * Accepts a request only when its single Host value equals a loopback name followed by the port,
 * ignoring ASCII case.
 */
#include "server/request_host.h"

#include <array>
#include <string>
#include <string_view>

namespace tesk::server {
namespace {

bool names_this_server(std::string host, std::uint16_t port) {
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string suffix = ":" + std::to_string(port);
    constexpr std::array<std::string_view, 3> k_names{"127.0.0.1", "localhost", "[::1]"};
    // The sizes must add up so that name and suffix cover the whole text: "localhost:80" has 9 + 3
    // = 12 characters. A Host without a port never matches.
    for (std::string_view name : k_names)
        if (host.size() == name.size() + suffix.size() && host.starts_with(name) && host.ends_with(suffix))
            return true;
    return false;
}

}  // namespace

std::optional<int> host_refusal(const RequestHead& head, std::uint16_t port) {
    const std::string* host = nullptr;
    for (const auto& [name, value] : head.fields) {
        if (name != "host")
            continue;
        // The loop runs on after the first Host so that a second one is noticed, even if both are
        // equal.
        if (host)
            return 400;
        host = &value;
    }
    if (!host)
        return 400;
    if (!names_this_server(*host, port))
        return 421;
    return std::nullopt;
}

}  // namespace tesk::server
