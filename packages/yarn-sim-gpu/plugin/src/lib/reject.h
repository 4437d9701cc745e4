// Answers a page's call with an engine error in its wire form, and keeps whatever a command's
// own code throws from leaving a task, the handler or a worker's Reply unanswered: the page
// reads the fault's text rather than that the command ended without an answer. Any thread
// (a Responder may be answered from any thread).
#pragma once

#include "errors/sim_error.h"
#include "host/command.h"
#include "lib/wire_error.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tesk::yarn_sim {

inline void reject(const host::Responder& responder, sim::SimError error) {
    responder.reject_json(write_wire_error(wire_error_from_sim_error(std::move(error))));
}

// Rejects with "The command {command} stopped on an internal fault: {what}." ({what} tidied).
inline void reject_fault(const host::Responder& responder, std::string_view command, const std::string& what) {
    reject(responder, sim::plain_error("The command " + std::string(command) +
                                       " stopped on an internal fault: " + sim::tidy_reason(what) + "."));
}

// Runs `body`, which answers the call; an exception it throws answers the call with its text.
template <typename Body>
void answer_guarded(const host::Responder& responder, std::string_view command, Body&& body) {
    std::string fault;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (...) {
        fault = "a panic with no message";
    }
    reject_fault(responder, command, fault);
}

}  // namespace tesk::yarn_sim
