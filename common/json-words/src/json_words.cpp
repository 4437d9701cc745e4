/*
 * Words JSON values for refusals and reads unsigned 32-bit integers from them. The integer reader
 * builds its errors from the description, which takes quoted strings from the compact dump and
 * float digits from plain_decimal. Nothing is kept between calls.
 */
#include "tesk/json_words.h"

#include "tesk/number_text.h"

namespace tesk {

std::string describe_json(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object:
            return "map";
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::string:
            return "string " + compact_json(value);
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case nlohmann::json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case nlohmann::json::value_t::number_float: {
            std::string digits = plain_decimal(value.get<double>());
            if (digits.find('.') == std::string::npos)
                digits += ".0";  // a whole float still reads as one: `2.0`
            return "floating point `" + digits + "`";
        }
        // Binary and discarded values land here too, not just null.
        default:
            return "null";
    }
}

Result<std::uint32_t> read_u32_value(const nlohmann::json& value) {
    // A parsed non-negative integer is unsigned; one built in code may be signed.
    const bool in_range = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 0xFFFF'FFFFu
                          : value.is_number_integer()
                              ? value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 0xFFFF'FFFF
                              : false;
    // The range check has passed, so neither the conversion from a signed value nor the narrowing
    // changes the number.
    if (in_range)
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    // This test is also true for unsigned values, so 4294967296 is reported as an invalid value,
    // while 2.0 falls through to the invalid type below.
    if (value.is_number_integer())  // whole but out of range
        return Error(ErrorKind::invalid_input, "invalid value: " + describe_json(value) + ", expected u32");
    return Error(ErrorKind::invalid_input, "invalid type: " + describe_json(value) + ", expected u32");
}

std::string compact_json(const nlohmann::json& value) {
    // The indent of -1 keeps the text on one line. With the default strict handler, dump would
    // throw on invalid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tesk
