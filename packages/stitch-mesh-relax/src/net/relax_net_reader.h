// Reads the binary relax net (magic "VQNET", version 1, little-endian, 109-byte header and
// thirteen packed arrays) into a validated RelaxNet.
//
// Outside input: every header field is read byte by byte (the fields sit at odd offsets),
// every array size is worked out in 64-bit arithmetic and checked against the bytes that
// are left before anything is allocated, so a declared count reserves nothing the data
// does not hold. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "net/relax_net.h"
#include "tesk/result.h"

namespace tesk::relax {

inline constexpr std::size_t k_relax_net_header_size = 109;

// The net, or one text beginning "relax net: " (the first failure wins; the checks of
// check_relax_net run last).
Result<RelaxNet> read_relax_net(std::span<const std::uint8_t> bytes);

}  // namespace tesk::relax
