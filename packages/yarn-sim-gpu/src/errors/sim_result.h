// SimResult<T>: what an engine call answers. A value; or a SimError, a refusal the user meets
// and the page shows; or a fault, a broken expectation that is not the user's (a failed
// device wait, a GPU object that could not be made), which ends the owning worker with its
// text. Layers below the engine answer tesk::Result<T>, whose error is always a fault here:
// TESK_TRY of such a result inside a SimResult function passes it on as a fault.
#pragma once

#include <cassert>
#include <optional>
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
class [[nodiscard]] SimResult {
public:
    SimResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    SimResult(SimError refusal) : m_state(std::in_place_index<1>, std::move(refusal)) {}
    SimResult(tesk::Error fault) : m_state(std::in_place_index<1>, std::move(fault)) {}
    SimResult(SimFailure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }

    const SimFailure& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }
    SimFailure&& take_error() {
        assert(!ok());
        return std::get<1>(std::move(m_state));
    }

private:
    std::variant<T, SimFailure> m_state;
};

template <>
class [[nodiscard]] SimResult<void> {
public:
    SimResult() = default;
    SimResult(SimError refusal) : m_failure(std::move(refusal)) {}
    SimResult(tesk::Error fault) : m_failure(std::move(fault)) {}
    SimResult(SimFailure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    const SimFailure& error() const {
        assert(!ok());
        return *m_failure;
    }
    SimFailure&& take_error() {
        assert(!ok());
        return std::move(*m_failure);
    }

private:
    std::optional<SimFailure> m_failure;
};

}  // namespace tesk::sim
