// How a command reaches a live simulation or settle: the registry from the managed states,
// then the item by id, found (it stays registered) or taken out with its page's lease
// (destroy). Either failure answers the call itself: the channel's state refusal, or the
// WireError "There is no {noun} numbered {id}.". Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/app.h"
#include "lib/reject.h"

namespace tesk::yarn_sim {

// `state` is the registry's name as a managed state ("sims", "relaxes"). `reach` gets the
// registry and answers what was found, null (or a null handle) when nothing was.
template <typename Registry, typename Reach>
auto reach_item(host::App& app, const host::Invocation& call, std::string_view state, std::string_view noun,
                std::uint32_t id, Reach reach) -> decltype(reach(std::declval<Registry&>())) {
    std::shared_ptr<Registry> registry = host::managed_state<Registry>(app, call, state);
    if (!registry)
        return {};
    auto found = reach(*registry);
    if (!found)
        reject(call.responder,
               sim::plain_error("There is no " + std::string(noun) + " numbered " + std::to_string(id) + "."));
    return found;
}

// The refusal of a creation past the most `items` ("simulations", "settles") a page keeps.
inline sim::SimError page_full(std::string_view items, unsigned most) {
    return sim::plain_error("This page keeps " + std::to_string(most) + " " + std::string(items) +
                            " already, the most it may; destroy one before creating another.");
}

template <typename Registry>
std::shared_ptr<typename Registry::Handle> look_up_item(host::App& app, const host::Invocation& call,
                                                        std::string_view state, std::string_view noun,
                                                        std::uint32_t id) {
    return reach_item<Registry>(app, call, state, noun, id, [id](Registry& registry) { return registry.find(id); });
}

template <typename Registry>
typename Registry::Taken take_item(host::App& app, const host::Invocation& call, std::string_view state,
                                   std::string_view noun, std::uint32_t id) {
    return reach_item<Registry>(app, call, state, noun, id, [id](Registry& registry) { return registry.take(id); });
}

}  // namespace tesk::yarn_sim
