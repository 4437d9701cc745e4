/*
 * Joins the parts of a large raw call into one request, and hands a large bytes answer back one
 * part at a time. ChannelParts keeps at most one unfinished call for a window, and take moves it
 * on by exactly one part, giving the whole request with the last. ChannelAnswers works the other
 * way: hold stores the bytes and returns a notice with their id, and part then cuts them up in
 * index order. Both keep their state by window label until it is finished, refused, displaced or
 * dropped by forget. Only ChannelAnswers takes a lock.
 */
#include "channel_parts.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace tesk::host {
namespace {

Error refused(const std::string& why) {
    return Error(ErrorKind::invalid_input, "the command request's parts cannot be joined: " + why);
}

// Gives the system back the whole pages of bytes that are never read again (a part handed
// out), so that the held answer shrinks as the page's copy grows; the memory stays mapped.
void release_pages(std::uint8_t* from, std::uint64_t count) {
    // Start rounds up and end rounds down, so a page shared with bytes outside the range is kept.
    // With 4096-byte pages, 10000 bytes from address 4112 release only 8192 to 12288.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(from) + count) / page * page;
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// The whole call when its body has reached the total, else nothing.
std::optional<ChannelRequest> whole_when_complete(ChannelRequest& call, std::uint64_t total) {
    if (call.body->size() < total)
        return std::nullopt;
    // Without its place the joined call looks like one that came whole.
    call.part.reset();
    return std::move(call);
}

}  // namespace

// Index 0 begins a call, and any other index must continue the one this window has under way.
Result<std::optional<ChannelRequest>> ChannelParts::take(const std::string& window, ChannelRequest part) {
    if (!part.part || !part.body)
        return refused("a part carries no place or no bytes");
    if (part.part->index == 0)
        return start(window, std::move(part));
    const auto joining = m_joining.find(window);
    if (joining == m_joining.end())
        return refused("part " + std::to_string(part.part->index) + " came without the parts before it");
    Result<std::optional<ChannelRequest>> taken = add(joining->second, std::move(part));
    // The entry goes on failure as well as on completion, when its call has been moved out. After
    // a refused part the page must begin again at index 0.
    if (!taken || taken.value())
        m_joining.erase(joining);
    return taken;
}

Result<std::optional<ChannelRequest>> ChannelParts::start(const std::string& window, ChannelRequest first) {
    // A new first part replaces a call left unfinished, even when the new one is then refused.
    m_joining.erase(window);
    const std::uint64_t total = first.part->total;
    // These checks come before the reservation below, and a total of 0 fails here because the part
    // is not empty.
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
    // The body stays shorter than the total while a call is joining, so the subtraction cannot
    // wrap. For 20 MiB, two 8 MiB parts leave room for 4 MiB.
    if (part.body->empty() || part.body->size() > k_channel_part_bytes ||
        part.body->size() > joining.total - body.size())
        return refused("part " + std::to_string(part.part->index) +
                       " is empty, larger than a part or runs past the whole");
    body.insert(body.end(), part.body->begin(), part.body->end());
    ++joining.next_index;
    return whole_when_complete(joining.call, joining.total);
}

void ChannelParts::forget(const std::string& window) { m_joining.erase(window); }

Answer ChannelAnswers::hold(const std::string& window, Answer answer) {
    if (answer.kind != Answer::Kind::bytes || answer.bytes.size() <= k_channel_part_bytes)
        return answer;
    const std::uint64_t total = answer.bytes.size();
    std::lock_guard lock(m_mutex);
    std::deque<Held>& held = m_held[window];
    // The oldest answer makes room, and asking for it later gives not_found.
    if (held.size() >= k_most_held_answers)
        held.pop_front();
    const std::uint64_t id = m_next_id++;
    held.push_back(Held{id, std::move(answer.bytes), 0});
    return Answer{Answer::Kind::parts, nlohmann::json{{"id", id}, {"total", total}}.dump(), {}};
}

Result<std::vector<std::uint8_t>> ChannelAnswers::part(const std::string& window, ChannelAnswerPart wanted) {
    std::lock_guard lock(m_mutex);
    const auto answers = m_held.find(window);
    // The empty iterator stands in when the window holds nothing; the test below checks that first
    // and never compares it.
    auto found = answers == m_held.end() ? std::deque<Held>::iterator()
                                         : std::find_if(answers->second.begin(), answers->second.end(),
                                                        [&](const Held& held) { return held.id == wanted.id; });
    if (answers == m_held.end() || found == answers->second.end())
        return Error(ErrorKind::not_found, "the answer " + std::to_string(wanted.id) +
                                               " is not waiting in parts (it was fetched, or let go)");
    if (wanted.index != found->next_index) {
        // Copied out because the erase destroys the entry that found points to.
        const std::uint64_t due = found->next_index;
        answers->second.erase(found);
        return Error(ErrorKind::invalid_input, "part " + std::to_string(wanted.index) + " of the answer " +
                                                   std::to_string(wanted.id) + " was asked for where part " +
                                                   std::to_string(due) + " was due");
    }
    const std::uint64_t from = wanted.index * k_channel_part_bytes;
    // Of a 20 MiB answer, index 2 gives bytes 16 MiB to 20 MiB, and reaching the end lets the
    // answer go.
    const std::uint64_t to = std::min<std::uint64_t>(from + k_channel_part_bytes, found->bytes.size());
    std::vector<std::uint8_t> bytes(found->bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                    found->bytes.begin() + static_cast<std::ptrdiff_t>(to));
    ++found->next_index;
    // Must follow the copy above, since released pages lose their contents. The last part skips
    // this because the erase below frees the whole storage.
    if (to < found->bytes.size())
        release_pages(found->bytes.data() + from, to - from);
    if (to == found->bytes.size())
        answers->second.erase(found);
    if (answers->second.empty())
        m_held.erase(answers);
    return bytes;
}

void ChannelAnswers::forget(const std::string& window) {
    std::lock_guard lock(m_mutex);
    m_held.erase(window);
}

}  // namespace tesk::host
