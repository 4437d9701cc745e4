#include "channel_message.h"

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

}  // namespace

Result<ChannelRequest> decode_channel_request(std::span<const std::uint8_t> message) {
    if (message.size() < 4)
        return malformed("it has no header");
    const std::uint64_t header_size = std::uint64_t{message[0]} | std::uint64_t{message[1]} << 8 |
                                      std::uint64_t{message[2]} << 16 | std::uint64_t{message[3]} << 24;
    if (header_size > message.size() - 4)
        return malformed("its header is longer than the request");
    const auto* header_bytes = reinterpret_cast<const char*>(message.data() + 4);
    const std::string_view header_text(header_bytes, static_cast<std::size_t>(header_size));
    const std::span<const std::uint8_t> rest = message.subspan(4 + static_cast<std::size_t>(header_size));

    const nlohmann::json header = nlohmann::json::parse(header_text, nullptr, false);
    if (header.is_discarded() || !header.is_object())
        return malformed("its header is not a JSON object");
    ChannelRequest request;
    const auto command = header.find("command");
    if (command == header.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
        return malformed("it names no command");
    request.command = command->get<std::string>();
    request.header_text = header_text;

    const auto raw = header.find("raw");
    const bool is_raw = raw != header.end() && raw->is_boolean() && raw->get<bool>();
    if (is_raw) {
        request.body.emplace(rest.begin(), rest.end());
    } else if (!rest.empty()) {
        return malformed("a JSON call carries a body");
    }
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
