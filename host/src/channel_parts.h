// The channel's parts (channel_message.h): ChannelParts joins the parts of parted raw calls into
// the whole call; ChannelAnswers keeps the large bytes answers the page fetches in parts.
#pragma once

#include "channel_message.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tesk::host {

// One call at a time per window: the binding sends a window's parted calls one after the
// other, each part once the one before it is answered. Main thread.
class ChannelParts {
public:
    // Takes the window's next part: the whole call once this part completes it, nothing while
    // parts are still to come, or why the part cannot be taken (the call it belonged to is then
    // dropped). A first part starts a new call in place of one left unfinished.
    Result<std::optional<ChannelRequest>> take(const std::string& window, ChannelRequest part);

    // Drops the window's unfinished call: its page has gone.
    void forget(const std::string& window);

private:
    struct Joining {
        ChannelRequest call;  // the first part's request, its body growing to the total
        std::uint64_t next_index = 1;
        std::uint64_t total = 0;
    };
    Result<std::optional<ChannelRequest>> start(const std::string& window, ChannelRequest first);
    Result<std::optional<ChannelRequest>> add(Joining& joining, ChannelRequest part);

    std::map<std::string, Joining> m_joining;
};

// The most answers a window's page may leave waiting in parts; a newer one lets the oldest go.
inline constexpr std::size_t k_most_held_answers = 4;

// Keeps each window's large bytes answers until its page has fetched their parts, in order;
// the last part lets the answer go. Answers are held from whichever thread answers a call and
// fetched on the main thread, so every member takes the lock.
class ChannelAnswers {
public:
    // The answer to send for a call of the window: the answer itself when it is not bytes or
    // fits in one part; else the notice of its parts ({"id", "total"}), the bytes kept.
    Answer hold(const std::string& window, Answer answer);

    // The bytes of the part asked for, or why it cannot be had (the answer is then let go).
    Result<std::vector<std::uint8_t>> part(const std::string& window, ChannelAnswerPart wanted);

    // Lets the window's answers go: its page has gone.
    void forget(const std::string& window);

private:
    struct Held {
        std::uint64_t id = 0;
        std::vector<std::uint8_t> bytes;
        std::uint64_t next_index = 0;
    };
    std::mutex m_mutex;
    std::uint64_t m_next_id = 1;
    std::map<std::string, std::deque<Held>> m_held;
};

}  // namespace tesk::host
