// SimResult<T>: what an engine call answers, a Result whose error is a SimFailure. A value;
// or a SimError, a refusal the user meets and the page shows; or a fault, a broken
// expectation that is not the user's (a failed device wait, a GPU object that could not be
// made), which ends the owning worker with its text. Layers below the engine answer tesk::Result<T>, whose error is always a fault here:
// TESK_TRY of such a result inside a SimResult function passes it on as a fault.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "errors/sim_error.h"
#include "tesk/result.h"

namespace tesk::sim {

// A refusal or a fault; the message of either is the text shown or the worker's fault text.
class SimFailure {
public:
    SimFailure(SimError refusal) : m_state(std::move(refusal)) {}
    SimFailure(tesk::Error fault) : m_state(std::move(fault)) {}

    bool is_fault() const { return std::holds_alternative<tesk::Error>(m_state); }
    const SimError& refusal() const {
        assert(!is_fault());
        return std::get<SimError>(m_state);
    }
    const tesk::Error& fault() const {
        assert(is_fault());
        return std::get<tesk::Error>(m_state);
    }
    const std::string& message() const { return is_fault() ? fault().message() : refusal().message(); }

private:
    std::variant<SimError, tesk::Error> m_state;
};

template <typename T>
using SimResult = tesk::Result<T, SimFailure>;

}  // namespace tesk::sim
