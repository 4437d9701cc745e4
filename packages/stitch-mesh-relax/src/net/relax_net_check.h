// Whether a RelaxNet can be settled: array lengths, node indices, subset counts, positive
// and finite values, frame limits and the stacks' start frames, in a fixed order; the first
// failure decides the text. Changes nothing. Pure; any thread.
#pragma once

#include "net/relax_net.h"
#include "tesk/result.h"

namespace tesk::relax {

Result<void> check_relax_net(const RelaxNet& net);

}  // namespace tesk::relax
