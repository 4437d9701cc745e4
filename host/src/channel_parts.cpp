#include "channel_parts.h"

namespace tesk::host {
namespace {

Error refused(const std::string& why) {
    return Error(ErrorKind::invalid_input, "the command request's parts cannot be joined: " + why);
}

// The whole call when its body has reached the total, else nothing.
std::optional<ChannelRequest> whole_when_complete(ChannelRequest& call, std::uint64_t total) {
    if (call.body->size() < total)
        return std::nullopt;
    call.part.reset();
    return std::move(call);
}

}  // namespace

Result<std::optional<ChannelRequest>> ChannelParts::take(const std::string& window, ChannelRequest part) {
    if (!part.part || !part.body)
        return refused("a part carries no place or no bytes");
    if (part.part->index == 0)
        return start(window, std::move(part));
    const auto joining = m_joining.find(window);
    if (joining == m_joining.end())
        return refused("part " + std::to_string(part.part->index) + " came without the parts before it");
    Result<std::optional<ChannelRequest>> taken = add(joining->second, std::move(part));
    if (!taken || taken.value())
        m_joining.erase(joining);
    return taken;
}

Result<std::optional<ChannelRequest>> ChannelParts::start(const std::string& window, ChannelRequest first) {
    m_joining.erase(window);
    const std::uint64_t total = first.part->total;
    if (first.body->empty() || first.body->size() > k_channel_part_bytes || first.body->size() > total)
        return refused("its first part is empty, larger than a part or longer than the whole");
    if (first.header_text.size() + total > k_max_channel_request_bytes)
        return channel_request_too_large();
    std::vector<std::uint8_t> body;
    // The whole value's room at once, so it is never copied while it grows; pages of it are
    // only taken as the parts fill them.
    body.reserve(static_cast<std::size_t>(total));
    body.insert(body.end(), first.body->begin(), first.body->end());
    first.body = std::move(body);
    if (std::optional<ChannelRequest> whole = whole_when_complete(first, total))
        return whole;
    m_joining.insert_or_assign(window, Joining{std::move(first), 1, total});
    return std::optional<ChannelRequest>();
}

Result<std::optional<ChannelRequest>> ChannelParts::add(Joining& joining, ChannelRequest part) {
    if (part.part->index != joining.next_index)
        return refused("part " + std::to_string(part.part->index) + " came where part " +
                       std::to_string(joining.next_index) + " was due");
    if (part.command != joining.call.command || part.headers != joining.call.headers ||
        part.part->total != joining.total)
        return refused("part " + std::to_string(part.part->index) + " belongs to another call");
    std::vector<std::uint8_t>& body = *joining.call.body;
    if (part.body->empty() || part.body->size() > k_channel_part_bytes ||
        part.body->size() > joining.total - body.size())
        return refused("part " + std::to_string(part.part->index) +
                       " is empty, larger than a part or runs past the whole");
    body.insert(body.end(), part.body->begin(), part.body->end());
    ++joining.next_index;
    return whole_when_complete(joining.call, joining.total);
}

void ChannelParts::forget(const std::string& window) { m_joining.erase(window); }

}  // namespace tesk::host
