// The settle commands: relax_create (a raw net and a "tier" header), relax_step,
// relax_positions and relax_destroy (JSON arguments). Each runs as a task and returns at
// once; the settle's worker answers the page through the Responder when it replies.
#pragma once

#include <memory>

#include "host/app.h"
#include "relax/settle_engine.h"

namespace tesk::yarn_sim {

void relax_create(host::App& app, const std::shared_ptr<const SettleEngine>& engine, host::Invocation& call);
void relax_step(host::App& app, host::Invocation& call);
void relax_positions(host::App& app, host::Invocation& call);
void relax_destroy(host::App& app, host::Invocation& call);

}  // namespace tesk::yarn_sim
