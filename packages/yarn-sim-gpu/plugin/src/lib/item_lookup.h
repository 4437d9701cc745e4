// How a command reaches a live simulation or settle: the registry from the managed states,
// then the item by id, found or taken out. Either failure answers the call itself: the
// channel's state refusal, or the WireError "There is no {noun} numbered {id}.". Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/app.h"
#include "lib/reject.h"

namespace tesk::yarn_sim {

enum class Lookup : std::uint8_t {
    find,  // the item stays registered
    take,  // the item leaves the registry (destroy)
};

// `state` is the registry's name as a managed state ("sims", "relaxes").
template <typename Registry>
std::shared_ptr<typename Registry::Handle> look_up_item(host::App& app, const host::Invocation& call,
                                                        std::string_view state, std::string_view noun, std::uint32_t id,
                                                        Lookup lookup) {
    std::shared_ptr<Registry> registry = host::managed_state<Registry>(app, call, state);
    if (!registry)
        return nullptr;
    auto handle = lookup == Lookup::take ? registry->remove(id) : registry->find(id);
    if (!handle)
        reject(call.responder,
               sim::plain_error("There is no " + std::string(noun) + " numbered " + std::to_string(id) + "."));
    return handle;
}

}  // namespace tesk::yarn_sim
