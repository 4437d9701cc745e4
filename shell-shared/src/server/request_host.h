// Which requests are meant for this server, by their Host field. A page of another site can
// point its own name at 127.0.0.1 (DNS rebinding) and then read whatever the server answers;
// such a request still names that site as its Host, so only the names this server is reached
// by, with its port, are served.
#pragma once

#include "server/request_head.h"

#include <cstdint>
#include <optional>

namespace tesk::server {

// The status that refuses the request for its Host: 400 when it has no Host field or more
// than one, 421 when the one it names is not 127.0.0.1, localhost or [::1] with `port`.
// Nothing when the request is this server's.
std::optional<int> host_refusal(const RequestHead& head, std::uint16_t port);

}  // namespace tesk::server
