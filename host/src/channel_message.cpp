#include "channel_message.h"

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

}  // namespace

Result<ChannelRequest> decode_channel_request(std::vector<std::uint8_t> message) {
    if (message.size() < 4)
        return malformed("it has no header");
    const std::uint64_t header_size = std::uint64_t{message[0]} | std::uint64_t{message[1]} << 8 |
                                      std::uint64_t{message[2]} << 16 | std::uint64_t{message[3]} << 24;
    if (header_size > message.size() - 4)
        return malformed("its header is longer than the request");
    const auto* header_bytes = reinterpret_cast<const char*>(message.data() + 4);
    const std::string_view header_text(header_bytes, static_cast<std::size_t>(header_size));
    const std::size_t body_start = 4 + static_cast<std::size_t>(header_size);

    DuplicateWatch watch;
    const nlohmann::json header = nlohmann::json::parse(
        header_text,
        [&watch](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) { return watch(event, parsed); },
        false);
    if (header.is_discarded() || !header.is_object())
        return malformed("its header is not a JSON object");
    if (watch.header_twice)
        return malformed("it gives a member twice");
    ChannelRequest request;
    const auto command = header.find("command");
    if (command == header.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
        return malformed("it names no command");
    request.command = command->get<std::string>();
    request.header_text = header_text;

    const auto raw = header.find("raw");
    const bool is_raw = raw != header.end() && raw->is_boolean() && raw->get<bool>();
    if (!is_raw && body_start != message.size())
        return malformed("a JSON call carries a body");
    if (const auto args = header.find("args"); args != header.end()) {
        if (!args->is_object())
            return malformed("its arguments are not a JSON object");
        request.args = *args;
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
    request.duplicated_members = std::move(watch.duplicated);
    if (is_raw) {
        message.erase(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(body_start));
        request.body = std::move(message);
    }
    return request;
}

ChannelResponse encode_channel_answer(Answer answer) {
    switch (answer.kind) {
        case Answer::Kind::bytes:
            return {k_bytes_type, std::move(answer)};
        case Answer::Kind::rejection:
            return {k_rejection_type, std::move(answer)};
        case Answer::Kind::json:
            break;
    }
    return {k_json_type, std::move(answer)};
}

}  // namespace tesk::host
