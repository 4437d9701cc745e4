// One call of a command by a page, and the way it is answered.
//
// The page calls invoke(command, args, options) through the binding the host injects into
// every top frame; the host checks the permission tables and hands an Invocation to the
// plug-in or application handler that owns the command. The handler answers through the
// Responder, at once or later from any thread.
//
// Thread rule: every Responder call may be made from any thread; the rest is plain data.
#pragma once

#include "tesk/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::host {

// What goes back to the page: a JSON value (null included), raw bytes (an ArrayBuffer in the
// page), or a rejection whose value (usually a text) the page's promise rejects with; `parts`
// is the channel's own notice that a large bytes answer waits to be fetched in parts.
struct Answer {
    enum class Kind { json, bytes, rejection, parts };
    Kind kind = Kind::json;
    std::string json_text;            // json and rejection: compact JSON
    std::vector<std::uint8_t> bytes;  // bytes
};

// Answers one invocation, once; later answers are ignored. Copies share the invocation.
// If every copy is dropped without an answer, the page is told that the command ended
// without one, so a forgotten path never leaves a promise hanging. Any thread.
class Responder {
public:
    using Sink = std::function<void(Answer)>;
    explicit Responder(Sink sink);

    void resolve(const nlohmann::json& value) const;
    void resolve_ordered(const nlohmann::ordered_json& value) const;
    // Resolves with JSON text made beforehand (compact, valid), so a large answer costs the
    // answering thread no serialisation.
    void resolve_json_text(std::string json_text) const;
    void resolve_bytes(std::vector<std::uint8_t> bytes) const;
    void reject(std::string_view message) const;
    void reject_json(const nlohmann::json& value) const;
    // Resolves null on success, else rejects with the error's message.
    void finish(const Result<void>& outcome) const;
    // Sends an answer made elsewhere, as it is (the channel's answers that stand in for others).
    void answer(Answer answer) const;

private:
    struct Shared;
    void send(Answer answer) const;
    std::shared_ptr<Shared> m_shared;
};

struct Invocation {
    std::string command;                             // for a plug-in, the name after "plugin:<name>|"
    nlohmann::json args = nlohmann::json::object();  // the named arguments (JSON calls)
    std::optional<std::vector<std::uint8_t>> body;   // the raw body (raw calls)
    std::map<std::string, std::string> headers;      // raw calls; names lower-case
    std::string window_label;
    // The calling webview's current address, read when the call arrived.
    Result<std::string> page_url = Error(ErrorKind::unavailable, "no page");
    Responder responder;
    // Named arguments whose value holds an object with a member given twice, each with the
    // first such member: the JSON form above keeps only the last, and the argument readers
    // refuse these ("duplicate field `<member>`").
    std::map<std::string, std::string> duplicated_members = {};
    // The call's JSON header as the page sent it ({"command", "args"} or {"command", "raw",
    // "headers"}); empty for calls made in-process. `args` and `headers` sort members; a reader
    // that must see their order reads this.
    std::string header_text = {};
};

}  // namespace tesk::host
