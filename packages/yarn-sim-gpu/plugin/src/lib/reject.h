// Answers a page's call with an engine error in its wire form. Any thread (a Responder may be
// answered from any thread).
#pragma once

#include "errors/sim_error.h"
#include "host/command.h"
#include "lib/wire_error.h"

#include <utility>

namespace tesk::yarn_sim {

inline void reject(const host::Responder& responder, sim::SimError error) {
    responder.reject_json(write_wire_error(wire_error_from_sim_error(std::move(error))));
}

}  // namespace tesk::yarn_sim
