/*
 * Handles the page's calls on a settle: checks the arguments, finds or makes the settle's handle
 * and queues work for its worker without waiting for the result. Creation reserves a place for the
 * page and starts a worker, but leaves registration to the startup reply, so an id exists only
 * once the settle is ready. Step and positions share one path through the registry, while destroy
 * takes the entry out before it sends its request.
 */
#include "relax/relax_commands.h"

#include "lib/reject.h"

#include <algorithm>

#include "host/arguments.h"
#include "lib/arguments.h"
#include "lib/item_lookup.h"
#include "lib/plugin.h"
#include "lib/wire_error.h"
#include "lib/worker_replies.h"
#include "net/relax_net_reader.h"
#include "relax/relax_worker.h"

namespace tesk::yarn_sim {
namespace {

using host::App;
using host::Invocation;

// Callers return on null without answering the call themselves.
std::shared_ptr<RelaxHandle> settle(App& app, const Invocation& call, std::uint32_t id) {
    return look_up_item<RelaxRegistry>(app, call, "relaxes", "settle", id);
}

// Tab or printable ASCII only.
bool is_header_text(const std::string& value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // As unsigned values, the bytes of a non-ASCII character come out as 128 to 255 and are
        // refused, as is 127.
        const auto byte = static_cast<unsigned char>(c);
        return byte == 9 || (byte >= 32 && byte <= 126);
    });
}

// Reads `id` (and `frames` for a step), finds the settle and sends it the request.
void send_to_settle(App& app, Invocation& call, RelaxRequest::Kind kind) {
    const Result<std::uint32_t> id = host::u32_argument(call, "id");
    if (!id)
        return call.responder.reject(id.error().message());
    // The reply stays empty until the handle is found, because reply_to needs the handle to report
    // the worker's exit.
    RelaxRequest request{kind, 0, SimReply()};
    if (kind == RelaxRequest::Kind::step) {
        const Result<std::uint32_t> frames = host::u32_argument(call, "frames");
        if (!frames)
            return call.responder.reject(frames.error().message());
        // A step of exactly the limit passes. The check comes before the lookup, so an overlong
        // step is refused even when the id is unknown.
        if (frames.value() > k_most_settle_frames)
            return reject(call.responder, sim::plain_error("A settle step of " + std::to_string(frames.value()) +
                                                           " frames is too long; it must be at most " +
                                                           std::to_string(k_most_settle_frames) + "."));
        request.frames = frames.value();
    }
    std::shared_ptr<RelaxHandle> handle = settle(app, call, id.value());
    if (!handle)
        return;
    // The reply keeps its own share of the handle, so the handle lives on even if a destroy takes
    // it out of the registry while this request is queued.
    request.reply = reply_to(call, handle);
    handle->send(std::move(request));
}

}  // namespace

void relax_create(App& app, const std::shared_ptr<const SettleEngine>& engine, Invocation& call) {
    if (!call.body)
        return reject(call.responder, sim::plain_error("The fabric's net must come as raw bytes."));
    // The first "tier" header counts, as the page's channel would send it.
    const std::optional<std::string> header = first_header(call, "tier");
    if (!header)
        return reject(call.responder, sim::plain_error("The settle was started without a memory tier."));
    if (!is_header_text(*header))
        return reject(call.responder, sim::plain_error("The settle's memory tier is not text."));
    auto tier = parse_memory_tier(*header);
    if (!tier)
        return reject(call.responder, tier.error().refusal());
    auto net = relax::read_relax_net(*call.body);
    if (!net)
        return reject(
            call.responder,
            sim::plain_error("The fabric's net could not be read: " + sim::tidy_reason(net.error().message()) + "."));
    auto registry = host::managed_state<RelaxRegistry>(app, call, "relaxes");
    if (!registry)
        return;

    // Reserved after the input checks, so bad input takes no place, and before the worker starts,
    // so settles still being built count towards the page's limit.
    std::optional<PageCounts::Lease> place = registry->pages().reserve(call.window_label, k_page_settles);
    if (!place)
        return reject(call.responder, page_full("settles", k_page_settles));
    // The Lease left behind in `place` has lost its shared state and gives nothing back when
    // destroyed. The place is freed once, when the last copy of this pointer goes.
    auto lease = std::make_shared<PageCounts::Lease>(std::move(*place));

    auto [sender, receiver] = Channel<RelaxRequest>::open();
    // Not registered yet, so no other command can reach this handle until enter() runs in the
    // startup reply.
    auto handle = std::make_shared<RelaxHandle>(std::move(sender), registry->workers());
    // Runs on the worker once it has reported; an unanswered end means it faulted.
    auto startup = startup_reply<SettleReady>(call, handle, registry.get(), lease, [](SettleReady& ready, auto enter) {
        // ordered_json keeps the order of insertion: id, tier, adapter.
        nlohmann::ordered_json answer;
        // Registers the handle together with the page's lease. This happens before the answer is
        // sent, so the id already works when the page reads it.
        answer["id"] = enter();
        answer["tier"] = sim::tier_text(ready.tier);
        answer["adapter"] = ready.adapter;
        return answer;
    });
    Result<void> started = start_settle_worker(handle, std::move(receiver), engine, tier.value(),
                                               std::move(net).value(), std::move(startup));
    if (!started)
        reject(call.responder, sim::plain_error(started.error().message()));
}

void relax_step(App& app, Invocation& call) { send_to_settle(app, call, RelaxRequest::Kind::step); }

void relax_positions(App& app, Invocation& call) { send_to_settle(app, call, RelaxRequest::Kind::positions); }

void relax_destroy(App& app, Invocation& call) {
    const Result<std::uint32_t> id = host::u32_argument(call, "id");
    if (!id)
        return call.responder.reject(id.error().message());
    // Once the entry is out, a second destroy or a later step with this id finds nothing, while
    // requests already queued are still served before the destroy.
    auto taken = take_item<RelaxRegistry>(app, call, "relaxes", "settle", id.value());
    if (!taken)
        return;
    // The empty reply is replaced in end_worker, which waits for the answer and the thread's end
    // on the blocking pool.
    destroy_and_join(app, call, std::move(taken.handle), std::move(taken.lease),
                     RelaxRequest{RelaxRequest::Kind::destroy, 0, SimReply()});
}

}  // namespace tesk::yarn_sim
