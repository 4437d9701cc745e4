#include "channel_message.h"
#include "tesk/hex.h"

#include <algorithm>
#include <set>

namespace tesk::host {
namespace {

Error malformed(const std::string& what) {
    return Error(ErrorKind::invalid_input, "the command request is malformed: " + what);
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Follows the parse of a call's header and notes the objects that give a member twice, which
// the parsed form no longer shows: those inside a named argument by the argument's name, and
// whether the header itself or its argument object does.
class DuplicateWatch {
public:
    bool operator()(nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                m_frames.push_back({});
                break;
            case Event::object_end:
            case Event::array_end:
                if (!m_frames.empty())
                    m_frames.pop_back();
                break;
            case Event::key: {
                if (m_frames.empty())
                    break;
                const std::string& member = parsed.get_ref<const std::string&>();
                const std::size_t level = m_frames.size();  // 1: the header, 2: its members' objects
                const bool first = m_frames.back().members.insert(member).second;
                if (level == 1) {
                    m_in_args = member == "args";
                    m_in_headers = member == "headers";
                } else if (level == 2 && m_in_args)
                    m_argument = member;  // the argument whose value follows
                // A request header may come more than once (its reader takes the first from
                // the text); any other member given twice at the top makes the call malformed.
                if (!first && level == 2 && m_in_headers)
                    break;
                if (!first && level <= 2)
                    header_twice = true;
                else if (!first && m_in_args)
                    duplicated.try_emplace(m_argument, member);
                break;
            }
            case Event::value:
                break;
        }
        return true;
    }

    bool header_twice = false;
    std::map<std::string, std::string> duplicated;

private:
    struct Frame {
        std::set<std::string> members;  // an array's stay empty
    };
    std::vector<Frame> m_frames;
    bool m_in_args = false;
    bool m_in_headers = false;
    std::string m_argument;
};

// The shape of a header, measured on its text without parsing it, so that a hostile depth or
// count of values costs nothing but this scan: the deepest nesting of objects and arrays and
// the number of values (every object, array, text and literal, less the texts that are keys).
// Brackets and quotes inside texts do not count. Stops once past either limit.
struct Shape {
    std::size_t depth = 0;
    std::uint64_t values = 0;
};

Shape measure_shape(std::string_view text, std::size_t depth_limit, std::uint64_t value_limit) {
    std::size_t depth = 0;
    Shape shape;
    std::uint64_t starts = 0;  // values and keys begun
    std::uint64_t keys = 0;
    bool in_string = false;
    bool in_literal = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        const bool literal = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                             c == '+' || c == '.';
        if (literal && !in_literal)
            ++starts;
        in_literal = literal;
        if (c == '"') {
            in_string = true;
            ++starts;
        } else if (c == ':') {
            ++keys;
        } else if (c == '{' || c == '[') {
            ++starts;
            shape.depth = std::max(shape.depth, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
        shape.values = starts > keys ? starts - keys : 0;
        if (shape.depth > depth_limit || shape.values > value_limit)
            break;
    }
    return shape;
}

}  // namespace

Error channel_request_too_large() {
    return Error(ErrorKind::invalid_input,
                 "the command request is larger than " + std::to_string(k_max_channel_request_bytes >> 20) + " MiB");
}

std::uint64_t channel_body_limit(std::string_view address) {
    return address.find('?') != std::string_view::npos ? k_max_channel_request_bytes : 4 + k_max_json_call_bytes;
}

Error channel_body_too_large(std::string_view address) {
    return address.find('?') != std::string_view::npos ? channel_request_too_large() : json_call_too_large();
}

Error json_call_too_large() {
    return Error(ErrorKind::invalid_input,
                 "the command request's JSON is larger than " + std::to_string(k_max_json_call_bytes >> 20) + " MiB");
}

namespace {

// A part's place: two whole numbers, the total within the channel's bound; only raw calls
// are parted.
Result<ChannelPart> part_of(const nlohmann::json& part, bool is_raw) {
    if (!is_raw)
        return malformed("a JSON call is not sent in parts");
    const auto index = part.is_object() ? part.find("index") : part.end();
    const auto total = part.is_object() ? part.find("total") : part.end();
    if (index == part.end() || total == part.end() || !index->is_number_unsigned() || !total->is_number_unsigned())
        return malformed("its part does not give its index and total as whole numbers");
    const ChannelPart place{index->get<std::uint64_t>(), total->get<std::uint64_t>()};
    if (place.total > k_max_channel_request_bytes)
        return channel_request_too_large();
    return place;
}

// A request for a part of a held answer: two whole numbers, and nothing else beside them.
Result<ChannelAnswerPart> answer_part_of(const nlohmann::json& header) {
    if (header.size() != 1)
        return malformed("a request for a part of an answer carries nothing else");
    const nlohmann::json& part = header.at("answer");
    const auto id = part.is_object() ? part.find("id") : part.end();
    const auto index = part.is_object() ? part.find("index") : part.end();
    if (id == part.end() || index == part.end() || !id->is_number_unsigned() || !index->is_number_unsigned())
        return malformed("its answer part does not give its id and index as whole numbers");
    return ChannelAnswerPart{id->get<std::uint64_t>(), index->get<std::uint64_t>()};
}

// Reads the call's JSON header, which the request keeps; the body, when the call is raw, is the
// caller's to attach.
Result<ChannelRequest> decode_header(std::string header_text, bool has_body) {
    if (header_text.size() > k_max_json_call_bytes)
        return json_call_too_large();
    const Shape shape = measure_shape(header_text, k_max_channel_depth, k_max_json_call_values);
    if (shape.depth > k_max_channel_depth)
        return Error(ErrorKind::invalid_input, "the command request nests its values deeper than " +
                                                   std::to_string(k_max_channel_depth) + " levels");
    if (shape.values > k_max_json_call_values)
        return Error(ErrorKind::invalid_input,
                     "the command request holds more than " + std::to_string(k_max_json_call_values) + " values");

    DuplicateWatch watch;
    nlohmann::json header = nlohmann::json::parse(
        header_text,
        [&watch](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) { return watch(event, parsed); },
        false);
    if (header.is_discarded() || !header.is_object())
        return malformed("its header is not a JSON object");
    if (watch.header_twice)
        return malformed("it gives a member twice");
    ChannelRequest request;
    if (header.contains("answer")) {
        if (has_body)
            return malformed("a request for a part of an answer carries a body");
        TESK_TRY_ASSIGN(ChannelAnswerPart wanted, answer_part_of(header));
        request.answer_part = wanted;
        return request;
    }
    const auto command = header.find("command");
    if (command == header.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
        return malformed("it names no command");
    request.command = command->get<std::string>();

    const auto raw = header.find("raw");
    const bool is_raw = raw != header.end() && raw->is_boolean() && raw->get<bool>();
    if (!is_raw && has_body)
        return malformed("a JSON call carries a body");
    if (const auto args = header.find("args"); args != header.end()) {
        if (!args->is_object())
            return malformed("its arguments are not a JSON object");
        request.args = std::move(*args);  // moved, not copied: the header goes with this call
    }
    if (const auto headers = header.find("headers"); headers != header.end()) {
        if (!headers->is_object())
            return malformed("its headers are not a JSON object");
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string())
                return malformed("the header " + name + " is not a text");
            request.headers[lower_ascii(name)] = value.get<std::string>();
        }
    }
    if (const auto part = header.find("part"); part != header.end()) {
        TESK_TRY_ASSIGN(ChannelPart place, part_of(*part, is_raw));
        request.part = place;
    }
    request.duplicated_members = std::move(watch.duplicated);
    request.header_text = std::move(header_text);
    if (is_raw)
        request.body.emplace();
    return request;
}

// The header carried in the address's query "call=", percent-decoded; nothing when the
// address carries none.
Result<std::optional<std::string>> header_of_address(std::string_view address) {
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos)
        return std::optional<std::string>();
    std::string_view value = address.substr(query + 1);
    value = value.substr(0, value.find('#'));
    if (value.rfind(k_header_query, 0) != 0)
        return malformed("its address has a query other than its header");
    value.remove_prefix(k_header_query.size());
    std::optional<std::string> text = percent_decode(value);
    if (!text)
        return malformed("its address holds a broken percent escape");
    return text;
}

}  // namespace

Result<ChannelRequest> decode_channel_request(std::vector<std::uint8_t> message) {
    if (message.size() > k_max_channel_request_bytes)
        return channel_request_too_large();
    if (message.size() < 4)
        return malformed("it has no header");
    const std::uint64_t header_size = std::uint64_t{message[0]} | std::uint64_t{message[1]} << 8 |
                                      std::uint64_t{message[2]} << 16 | std::uint64_t{message[3]} << 24;
    if (header_size > message.size() - 4)
        return malformed("its header is longer than the request");
    if (header_size > k_max_json_call_bytes)
        return json_call_too_large();
    const auto* header_bytes = reinterpret_cast<const char*>(message.data() + 4);
    std::string header_text(header_bytes, static_cast<std::size_t>(header_size));
    const std::size_t body_start = 4 + static_cast<std::size_t>(header_size);
    const bool has_body = body_start != message.size();
    if (!has_body)
        std::vector<std::uint8_t>().swap(message);  // a JSON call: only its text is needed from here
    TESK_TRY_ASSIGN(ChannelRequest request, decode_header(std::move(header_text), has_body));
    if (request.body && has_body) {
        message.erase(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(body_start));
        request.body = std::move(message);
    }
    return request;
}

Result<ChannelRequest> decode_channel_request(std::string_view address, std::vector<std::uint8_t> body) {
    TESK_TRY_ASSIGN(std::optional<std::string> header_text, header_of_address(address));
    if (!header_text)
        return decode_channel_request(std::move(body));
    if (header_text->size() + body.size() > k_max_channel_request_bytes)
        return channel_request_too_large();
    TESK_TRY_ASSIGN(ChannelRequest request, decode_header(std::move(*header_text), !body.empty()));
    if (request.body)
        request.body = std::move(body);
    return request;
}

ChannelResponse encode_channel_answer(Answer answer) {
    switch (answer.kind) {
        case Answer::Kind::bytes:
            return {k_bytes_type, std::move(answer)};
        case Answer::Kind::rejection:
            return {k_rejection_type, std::move(answer)};
        case Answer::Kind::parts:
            return {k_parts_type, std::move(answer)};
        case Answer::Kind::json:
            break;
    }
    return {k_json_type, std::move(answer)};
}

}  // namespace tesk::host
