/*
 * Reads a command's named arguments from its JSON object. The typed readers go through
 * read_argument with a converter, and refusals here share argument_error's wording.
 */
#include "host/arguments.h"

#include "tesk/json_words.h"

namespace tesk::host {
namespace {

Error refusal(const Invocation& call, std::string_view key, std::string_view reason) {
    return Error(ErrorKind::invalid_input, argument_error(call.command, key, reason));
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The pointer leads into call.args, so it lasts only while the invocation is alive and unchanged.
// A member holding JSON null counts as present.
Result<const nlohmann::json*> value_argument(const Invocation& call, std::string_view key) {
    if (call.body)
        return refusal(call, key,
                       "command " + call.command + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
    if (call.args.is_object()) {
        const auto member = call.args.find(std::string(key));
        if (member != call.args.end()) {
            // The parsed object keeps one value per name, so a repeated member shows only in this
            // separate record.
            if (const auto twice = call.duplicated_members.find(std::string(key));
                twice != call.duplicated_members.end())
                return refusal(call, key, "duplicate field `" + twice->second + "`");
            return &*member;
        }
    }
    return refusal(call, key, "command " + call.command + " missing required key " + std::string(key));
}

Result<std::uint32_t> u32_argument(const Invocation& call, std::string_view key) {
    return read_argument(call, key, read_u32_value);
}

// Nothing is converted: 5 or null is refused, while "5" and the empty string are accepted.
Result<std::string> text_argument(const Invocation& call, std::string_view key) {
    return read_argument(call, key, [](const nlohmann::json& text) -> Result<std::string> {
        if (!text.is_string())
            return Error(ErrorKind::invalid_input, "invalid type: " + describe_json(text) + ", expected a string");
        return text.get<std::string>();
    });
}

}  // namespace tesk::host
