// The engine benches' pass timing: a pass recorded many times in one submission, its
// wall-clock and driver CPU ms per dispatch, the lowest of three submissions. The CPU time is
// summed over the process's threads (the software driver's among them), which a loaded
// machine disturbs much less than the wall clock. Failures end the bench with a line.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "gpu/device.h"
#include "gpu/helpers.h"

namespace tesk::bench {

struct PassCost {
    double wall_ms = 0;
    double cpu_ms = 0;
    PassCost operator-(const PassCost& other) const { return {wall_ms - other.wall_ms, cpu_ms - other.cpu_ms}; }
};

inline double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

using RecordPass = std::function<void(gpu::CommandEncoder&)>;

inline PassCost pass_cost(gpu::Device& device, std::uint32_t repeats, const RecordPass& record) {
    const auto check = [](const auto& result, const char* what) {
        if (!result.ok()) {
            std::fprintf(stderr, "bench: %s: %s\n", what, result.error().message().c_str());
            std::exit(1);
        }
    };
    PassCost best{1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        auto encoder = device.create_command_encoder("benchPasses");
        check(encoder, "encoder");
        for (std::uint32_t r = 0; r < repeats; ++r)
            record(*encoder.value());
        auto commands = encoder.value()->finish();
        check(commands, "finish");
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = process_cpu_seconds();
        check(gpu::submit_one(device.queue(), std::move(commands).value()), "submit");
        check(device.poll_wait(), "wait");
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best.wall_ms = std::min(best.wall_ms, wall * 1e3 / repeats);
        best.cpu_ms = std::min(best.cpu_ms, (process_cpu_seconds() - cpu_start) * 1e3 / repeats);
    }
    return best;
}

}  // namespace tesk::bench
