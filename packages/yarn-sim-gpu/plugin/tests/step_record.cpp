// Test-only: steps the scene of one init record on the plug-in's engine (the first Vulkan
// driver it finds) and prints what it reached as one JSON line. The record is the create
// command's init as the page encodes it, the apply ops in order and the chunks to step:
//   {"init": {...}, "ops": [[name, value], ...], "chunks": [n, ...]}
// Printed: {"adapter", "steps", "contacts" (the most of any chunk), "positions" (x, y, z a
// vertex), "render" (the last frame's render-vertex records, or null)}.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "lib/gpu_engine.h"
#include "thread/sim_worker.h"
#include "wire/sim_init.h"

namespace {

using nlohmann::json;
using namespace tesk::yarn_sim;

int fail(const std::string& text) {
    std::cerr << "step-record: " << text << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: step-record RECORD.json\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    const json record = json::parse(in, nullptr, false);
    if (record.is_discarded() || !record.is_object())
        return fail(std::string(argv[1]) + " is not a JSON object.");
    auto init = decode_sim_init(record.at("init"));
    if (!init)
        return fail(init.error().message());
    auto ops = read_ops(record.at("ops"));
    if (!ops)
        return fail(ops.error().message());

    auto opened = make_gpu_engine()->open(tesk::sim::MemoryTier::default_tier, std::move(init).value());
    if (!opened)
        return fail(opened.error().message());
    Simulation& simulation = *opened.value().simulation;
    for (const Op& op : ops.value()) {
        auto change = setting_change(op);
        if (!change)
            return fail(change.error().message());
        auto applied = simulation.apply(change.value());
        if (!applied)
            return fail(applied.error().message());
    }
    std::uint32_t steps = 0;
    double contacts = 0;
    for (const std::uint32_t chunk : record.at("chunks").get<std::vector<std::uint32_t>>()) {
        auto result = simulation.step(chunk);
        if (!result)
            return fail(result.error().message());
        steps = result.value().steps_completed;
        contacts = std::max(contacts, result.value().n_contacts);
    }
    auto positions = simulation.readback_positions();
    if (!positions)
        return fail(positions.error().message());
    std::vector<float> xyz;
    for (std::size_t i = 0; i < positions.value().size(); ++i)
        if (i % 4 != 3)
            xyz.push_back(positions.value()[i]);
    const FrameLists lists = simulation.frame_lists();
    json render = nullptr;
    if (lists.render_vert_data)
        render = std::vector<float>(lists.render_vert_data->begin(), lists.render_vert_data->end());
    std::cout << json{{"adapter", opened.value().adapter},
                      {"steps", steps},
                      {"contacts", contacts},
                      {"positions", xyz},
                      {"render", render}}
                     .dump()
              << "\n";
    simulation.destroy();
    return 0;
}
