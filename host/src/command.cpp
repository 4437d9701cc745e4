/*
 * Carries one command's answer back to its caller through a sink that takes at most one Answer.
 * Each resolve or reject method packs its value into an Answer and passes it to send, which calls
 * the sink only if nothing was answered before. The state lives in Shared, held by a shared_ptr;
 * when its last holder goes with no answer sent, its destructor sends a rejection.
 */
#include "host/command.h"

#include <atomic>

namespace tesk::host {
namespace {

// Replacement keeps a text whose bytes are not UTF-8 (a file name, say) from throwing.
template <typename Json>
std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

struct Responder::Shared {
    explicit Shared(Sink s) : sink(std::move(s)) {}
    ~Shared() {
        // The flag is tested here too, so the rejection goes out only when send was never called.
        if (!answered.exchange(true))
            sink(Answer{Answer::Kind::rejection, nlohmann::json("the command ended without an answer").dump(), {}});
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    Sink sink;
    std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : m_shared(std::make_shared<Shared>(std::move(sink))) {}

void Responder::send(Answer answer) const {
    // exchange sets the flag and reads its old value in one step: of two threads answering at
    // once, one reaches the sink and the other's answer is dropped silently.
    if (!m_shared->answered.exchange(true))
        m_shared->sink(std::move(answer));
}

void Responder::resolve(const nlohmann::json& value) const { send(Answer{Answer::Kind::json, compact(value), {}}); }

void Responder::resolve_ordered(const nlohmann::ordered_json& value) const {
    send(Answer{Answer::Kind::json, compact(value), {}});
}

// The text goes out as it stands, neither parsed nor checked, so the caller must pass valid JSON.
void Responder::resolve_json_text(std::string json_text) const {
    send(Answer{Answer::Kind::json, std::move(json_text), {}});
}

void Responder::resolve_bytes(std::vector<std::uint8_t> bytes) const {
    send(Answer{Answer::Kind::bytes, {}, std::move(bytes)});
}

void Responder::reject(std::string_view message) const { reject_json(nlohmann::json(std::string(message))); }

void Responder::reject_json(const nlohmann::json& value) const {
    send(Answer{Answer::Kind::rejection, compact(value), {}});
}

void Responder::answer(Answer answer) const { send(std::move(answer)); }

void Responder::finish(const Result<void>& outcome) const {
    if (outcome)
        resolve(nullptr);
    else
        reject(outcome.error().message());
}

}  // namespace tesk::host
