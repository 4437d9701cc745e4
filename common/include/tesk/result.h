// Result<T, E>: a value or an error, the way every fallible C++ call in Tesk answers.
//
// C++20 has no std::expected (nor has the WebAssembly toolchain's library), so this small
// type serves the host layer, the shell and the engine alike. The error is an Error by
// default: a kind (for callers that branch on it) and the full sentence that is shown or
// logged. An area with a richer error record names it as E (the engine's SimFailure).
// Results are [[nodiscard]] so that a dropped failure is a compiler warning, an error in CI.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tesk {

// What went wrong, for callers that act differently per kind. The message says the rest.
enum class ErrorKind {
    invalid_input,  // the caller's data is malformed or out of range
    not_found,      // a named thing does not exist
    refused,        // a rule or a permission forbids the request
    io,             // the operating system refused a file or socket operation
    unavailable,    // a device, service or resource is missing or busy
    internal,       // a broken expectation inside the program
};

class [[nodiscard]] Error {
public:
    Error(ErrorKind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

    ErrorKind kind() const { return m_kind; }
    const std::string& message() const { return m_message; }

private:
    ErrorKind m_kind;
    std::string m_message;
};

// Makes an E from F where F is not E itself and cannot be a value: an engine result takes
// its refusal record or a plain Error and turns either into its SimFailure.
template <typename F, typename T, typename E>
concept ErrorSource = !std::is_same_v<std::remove_cvref_t<F>, E> && std::is_constructible_v<E, F> &&
                      (std::is_void_v<T> || !std::is_convertible_v<F, T>);

template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}
    template <typename F>
    requires ErrorSource<F, T, E> Result(F&& error) : m_state(std::in_place_index<1>, E(std::forward<F>(error))) {}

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

    const E& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }
    E&& take_error() {
        assert(!ok());
        return std::get<1>(std::move(m_state));
    }

private:
    std::variant<T, E> m_state;
};

// Result<void, E>: success carries nothing.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::in_place, std::move(error)) {}
    template <typename F>
    requires ErrorSource<F, void, E> Result(F&& error) : m_error(std::in_place, std::forward<F>(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    const E& error() const {
        assert(!ok());
        return *m_error;
    }
    E&& take_error() {
        assert(!ok());
        return std::move(*m_error);
    }

private:
    std::optional<E> m_error;
};

inline Result<void> ok() { return {}; }

}  // namespace tesk

// TESK_TRY(expr): evaluate a Result; on failure return its error from the enclosing function.
#define TESK_TRY(expr)                            \
    do {                                          \
        auto tesk_try_result_ = (expr);           \
        if (!tesk_try_result_.ok())               \
            return tesk_try_result_.take_error(); \
    } while (0)

// TESK_TRY_ASSIGN(var, expr): declare var from a Result's value, or return its error.
#define TESK_TRY_ASSIGN_IMPL_(tmp, var, expr) \
    auto tmp = (expr);                        \
    if (!tmp.ok())                            \
        return tmp.take_error();              \
    var = std::move(tmp).value()
#define TESK_TRY_CAT2_(a, b) a##b
#define TESK_TRY_CAT_(a, b) TESK_TRY_CAT2_(a, b)
#define TESK_TRY_ASSIGN(var, expr) TESK_TRY_ASSIGN_IMPL_(TESK_TRY_CAT_(tesk_try_tmp_, __LINE__), var, expr)
