// The wire form of the command channel between the page binding and the host.
//
// A call's UTF-8 JSON header is {"command", "args"} or {"command", "raw": true, "headers"}.
// A JSON call is one POST body: a 4-byte little-endian length, then that many bytes of the
// header. A raw call carries its header percent-encoded in the address's query "call=" and
// posts the value's own bytes as the body, so the page never joins the two into a copy of the
// value; the framed form, the body bytes following the header, is read too. Neither uses a
// custom request header, which would cost a CORS preflight.
//
// A raw call larger than one part travels as parts, each a raw call of its own whose header
// also holds "part": {"index", "total"}: the part's place among the call's parts, counted from
// 0, and the byte count of the whole value. The host joins them (channel_parts.h) and runs the
// call when the last arrives; every other part is answered null. No process but the host then
// holds more of the value than one part beside the page's own copy.
//
// A bytes answer larger than one part comes back the same way: the host keeps it and answers
// the call with its notice, {"id", "total"} of the type k_parts_type; the binding then fetches
// it a part at a time with calls whose header is {"answer": {"id", "index"}} (no command),
// each answered with that part's bytes, and hands the joined value to the caller. The web
// engine then carries one part at a time, so the page never waits on the whole value.
#pragma once

#include "host/command.h"
#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {

// Where a part of a parted raw call belongs.
struct ChannelPart {
    std::uint64_t index = 0;  // counted from 0
    std::uint64_t total = 0;  // the whole value's byte count
};

// A part of a held answer (channel_parts.h) that the page asks for.
struct ChannelAnswerPart {
    std::uint64_t id = 0;
    std::uint64_t index = 0;  // counted from 0
};

struct ChannelRequest {
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    std::optional<std::vector<std::uint8_t>> body;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> duplicated_members;  // as in Invocation
    std::string header_text;                       // the JSON header as it came, for readers that need its order
    std::optional<ChannelPart> part;               // a part of a parted raw call
    std::optional<ChannelAnswerPart> answer_part;  // a request for a part of a held answer; no command
};

// The deepest nesting of objects and arrays a call's header may have, the header itself being
// the first level. Deeper headers are refused before they are parsed: parsing, copying and
// freeing a JSON value recurse once per level, and a few hundred thousand levels in a
// message of a few megabytes would overflow the main thread's stack.
inline constexpr std::size_t k_max_channel_depth = 128;

// The largest call the channel carries, header and body together: room for the largest
// value a store keeps (513 MiB) and its header. Larger calls are refused as they arrive,
// before they are held whole.
inline constexpr std::uint64_t k_max_channel_request_bytes = std::uint64_t{514} * 1024 * 1024;

// The size of every part of a parted call but its last, which may be shorter. The binding parts
// a raw value larger than this (binding.js).
inline constexpr std::uint64_t k_channel_part_bytes = std::uint64_t{8} * 1024 * 1024;

// "the command request is larger than 514 MiB"
Error channel_request_too_large();

// The largest JSON call, and the most values (objects, arrays, texts, numbers, literals; keys not
// counted) its header may hold: what the page's largest calls take, with room. The largest is
// `create` of a simulation at the largest tier the page runs (838,860 yarn points, at most 38
// bytes of lists a point, sent as base64: about 43 MB in some twenty values); a settings write
// carries three values a setting, and the page has a few dozen. Raw calls carry their values
// as bytes and stay within k_max_channel_request_bytes. Both bounds are checked on the text
// before it is parsed: a tree costs up to a hundred bytes a value, so a call of a few bytes a
// value would cost the host thirty times its size.
inline constexpr std::uint64_t k_max_json_call_bytes = std::uint64_t{64} * 1024 * 1024;
inline constexpr std::uint64_t k_max_json_call_values = 65'536;

// "the command request's JSON is larger than 64 MiB"
Error json_call_too_large();

// The most body bytes a call posted to `address` may carry: a raw call (its header in the
// address) up to the channel's bound, anything else only a framed JSON call. The body is refused
// as soon as it passes this, before it is held whole.
std::uint64_t channel_body_limit(std::string_view address);
Error channel_body_too_large(std::string_view address);

// The query of a raw call's address: "call=" and the percent-encoded header.
inline constexpr std::string_view k_header_query = "call=";

// A framed call. A raw call's body takes over the message's storage (the header moved out of
// its way), so a large value is held once.
Result<ChannelRequest> decode_channel_request(std::vector<std::uint8_t> message);

// A call posted to `address`: its header from the address's query when it has one (the body
// then being the raw value, taken over as it is), else framed in the body.
Result<ChannelRequest> decode_channel_request(std::string_view address, std::vector<std::uint8_t> body);

// The answer's content type tells the binding how to read it.
inline constexpr std::string_view k_json_type = "application/json";
inline constexpr std::string_view k_bytes_type = "application/octet-stream";
inline constexpr std::string_view k_rejection_type = "application/vnd.tesk.rejection+json";
inline constexpr std::string_view k_parts_type = "application/vnd.tesk.parts+json";

// The answer keeps its own storage, so a large answer is handed on without a copy.
struct ChannelResponse {
    std::string_view content_type;
    Answer answer;

    std::span<const std::uint8_t> body() const {
        if (answer.kind == Answer::Kind::bytes)
            return answer.bytes;
        return {reinterpret_cast<const std::uint8_t*>(answer.json_text.data()), answer.json_text.size()};
    }
};

ChannelResponse encode_channel_answer(Answer answer);

}  // namespace tesk::host
