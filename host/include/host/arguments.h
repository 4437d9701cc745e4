// A command's named arguments, read from its invocation's JSON payload: the one reader of
// every command area (the shell's, the storage commands', the simulation plug-in's). A
// refusal's message is the command channel's one text, "invalid args `{key}` for command
// `{command}`: {reason}", which the call is rejected with as it stands. Pure; any thread.
#pragma once

#include "host/command.h"
#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tesk::host {

// "invalid args `{key}` for command `{command}`: {reason}".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// The member's JSON value, null included. Refused when the call carried raw bytes ("command
// {command} expected a value for key {key} but the IPC call used a bytes payload") and when
// the member is absent ("command {command} missing required key {key}"), and when an object
// inside it gives a member twice ("duplicate field `{member}`").
Result<const nlohmann::json*> value_argument(const Invocation& call, std::string_view key);

// A JSON integer token from 0 to 4294967295 (3.0 and 1e3 are floats, hence the wrong type).
Result<std::uint32_t> u32_argument(const Invocation& call, std::string_view key);

// A JSON string ("invalid type: integer `2`, expected a string" otherwise).
Result<std::string> text_argument(const Invocation& call, std::string_view key);

// The member read by `read` (const nlohmann::json& -> Result<T>), whose error message is the
// refusal's reason.
template <typename Read>
auto read_argument(const Invocation& call, std::string_view key, Read&& read)
    -> std::invoke_result_t<Read, const nlohmann::json&> {
    Result<const nlohmann::json*> value = value_argument(call, key);
    if (!value)
        return value.take_error();
    auto read_value = read(*value.value());
    if (!read_value)
        return Error(ErrorKind::invalid_input, argument_error(call.command, key, read_value.error().message()));
    return read_value;
}

}  // namespace tesk::host
