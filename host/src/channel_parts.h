// Joins the parts of parted raw calls (channel_message.h) into the whole call, one call at a
// time per window: the binding sends a window's parted calls one after the other, each part
// once the one before it is answered. Main thread.
#pragma once

#include "channel_message.h"

#include <map>
#include <optional>
#include <string>

namespace tesk::host {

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

}  // namespace tesk::host
