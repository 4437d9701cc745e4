// Result<T, E>: a value or an error, the way every fallible C++ call in Tesk answers.
//
// C++20 has no std::expected (nor has the WebAssembly toolchain's library), so this small
// type serves the host layer, the shell and the engine alike. The error is an Error by
// default: a kind (for callers that branch on it) and the full sentence that is shown or
// logged. An area with a richer error record names it as E (the engine's SimFailure).
// Results are [[nodiscard]] so that a dropped failure is a compiler warning, an error in CI.
#pragma once

#include <cstdio>
#include <cstdlib>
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

namespace detail {

// Reading the value of a failed result, or the error of a successful one, is a programming
// mistake; it stops the program in every build rather than read the wrong member.
[[noreturn]] inline void result_misuse(const char* what) {
    std::fprintf(stderr, "internal: %s\n", what);
    std::abort();
}

template <typename E>
const char* error_text(const E& error) {
    if constexpr (requires { error.message().c_str(); })
        return error.message().c_str();
    else
        return "(an error without a message)";
}

// A result that must succeed did not: the error's sentence, then stop.
template <typename E>
[[noreturn]] void result_must_fail(const char* expr, const E& error) {
    std::fprintf(stderr, "internal: %s failed: %s\n", expr, error_text(error));
    std::abort();
}

}  // namespace detail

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
        check_value();
        return std::get<0>(m_state);
    }
    const T& value() const& {
        check_value();
        return std::get<0>(m_state);
    }
    T&& value() && {
        check_value();
        return std::get<0>(std::move(m_state));
    }

    const E& error() const {
        check_error();
        return std::get<1>(m_state);
    }
    E&& take_error() {
        check_error();
        return std::get<1>(std::move(m_state));
    }

private:
    void check_value() const {
        if (!ok())
            detail::result_misuse("the value of a failed result was read");
    }
    void check_error() const {
        if (ok())
            detail::result_misuse("the error of a successful result was read");
    }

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
        if (ok())
            detail::result_misuse("the error of a successful result was read");
        return *m_error;
    }
    E&& take_error() {
        if (ok())
            detail::result_misuse("the error of a successful result was read");
        return std::move(*m_error);
    }

private:
    std::optional<E> m_error;
};

inline Result<void> ok() { return {}; }

namespace detail {

template <typename T, typename E>
T must(Result<T, E>&& result, const char* expr) {
    if (!result.ok())
        result_must_fail(expr, result.error());
    return std::move(result).value();
}

template <typename E>
void must(Result<void, E>&& result, const char* expr) {
    if (!result.ok())
        result_must_fail(expr, result.error());
}

}  // namespace detail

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
// TESK_MUST(expr): a Result that cannot fail unless the program is wrong (a table built at
// compile time, a buffer sized just before); on failure, log its sentence and stop. Yields the
// value (nothing for Result<void>).
#define TESK_MUST(expr) ::tesk::detail::must((expr), #expr)

#define TESK_TRY_CAT2_(a, b) a##b
#define TESK_TRY_CAT_(a, b) TESK_TRY_CAT2_(a, b)
#define TESK_TRY_ASSIGN(var, expr) TESK_TRY_ASSIGN_IMPL_(TESK_TRY_CAT_(tesk_try_tmp_, __LINE__), var, expr)
