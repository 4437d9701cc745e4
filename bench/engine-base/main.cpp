// Prints the engine base's figures:
//   - relax net: read + validate, colour (with the clash check) and all three, in MB/s of
//     blob and in nodes/s, on a generated cloth of 1000 x 1000 nodes;
//   - device layer (lavapipe unless VK_ICD_FILENAMES is set): an empty dispatch inside a long
//     recording, an empty dispatch submitted and waited for on its own, and a 64 MiB
//     read-back (copy to a staging buffer, submit, map, copy out).
// Each figure is the best of a few runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "colour/net_colouring.h"
#include "gpu/helpers.h"
#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "net/relax_net_reader.h"
#include "relax_net_writer.h"
#include "tesk/embedded.h"

TESK_EMBEDDED(bench_empty_kernel)

namespace tesk::bench {

gpu::ShaderCatalogue engine_base_catalogue();

namespace {

using Clock = std::chrono::steady_clock;

// The best wall time of runs calls, in seconds.
double best_seconds(int runs, const std::function<void()>& work) {
    // Larger than any real run, so the first call replaces it.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Leaves through std::exit, so the caller's local objects are not destroyed, but what was already
// printed to stdout is still flushed.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_engine_base: %s\n", what.c_str());
    std::exit(1);
}

// Unwraps a result or ends the program with what in front of the error's message. The value is
// moved out, so this also works for types that cannot be copied.
template <typename T>
T must(Result<T> result, const char* what) {
    if (!result.ok())
        fail(std::string(what) + ": " + result.error().message());
    return std::move(result).value();
}

// Chosen over the template for results that carry no value.
void must(Result<void> result, const char* what) {
    if (!result.ok())
        fail(std::string(what) + ": " + result.error().message());
}

// Times reading and colouring apart on the same net. The net is generated and serialised before
// the clock starts, so neither cost is in the figures.
void relax_net_figures() {
    const relax::RelaxNet cloth = relax::testing::cloth_net(1000, 1000);
    const std::vector<std::uint8_t> blob = relax::testing::write_relax_net(cloth);
    const double megabytes = static_cast<double>(blob.size()) / 1e6;
    const double nodes = static_cast<double>(cloth.node_count());
    std::printf("relax net: %zu nodes, %zu springs, %zu quads, %zu struts, %zu stacks, %.1f MB\n", cloth.node_count(),
                cloth.springs.size(), cloth.quads.size(), cloth.struts.size(), cloth.stacks.size(), megabytes);

    // Declared outside the timed work because the colouring below runs on the net that the last
    // read left here.
    relax::RelaxNet read;
    const double read_s = best_seconds(3, [&] { read = must(relax::read_relax_net(blob), "read"); });
    std::size_t colours = 0;
    const double colour_s = best_seconds(3, [&] {
        const auto colouring = must(relax::colour_net(read), "colour");
        // Runs inside the timed work, so the colouring figure includes the check.
        if (relax::find_colour_clash(read, colouring.colours))
            fail("the colouring clashes");
        colours = colouring.ranges.size();
    });
    // The sum of the two best times, not a third measurement: 20 ms and 30 ms print as 50 ms, and
    // the rates follow from that.
    const double total_s = read_s + colour_s;
    std::printf("  %-28s %9.1f MB/s %12.0f nodes/s %9.1f ms\n", "read + validate", megabytes / read_s, nodes / read_s,
                read_s * 1e3);
    std::printf("  %-28s %9.1f MB/s %12.0f nodes/s %9.1f ms  (%zu colours)\n", "colour + clash check",
                megabytes / colour_s, nodes / colour_s, colour_s * 1e3, colours);
    std::printf("  %-28s %9.1f MB/s %12.0f nodes/s %9.1f ms\n", "read + validate + colour", megabytes / total_s,
                nodes / total_s, total_s * 1e3);
}

// Opens one device and takes three figures on it. A failure at any step ends the program.
void device_figures() {
    // The figures are asked for on lavapipe; another driver may be named in the environment.
    setenv("VK_ICD_FILENAMES", TESK_LAVAPIPE_ICD, 0);
    gpu::vulkan::VulkanOptions options;
    options.catalogues = {engine_base_catalogue()};
    // The Vulkan loader reads VK_ICD_FILENAMES while it looks for drivers, so the variable has to
    // be set before this call.
    const auto instance = gpu::vulkan::make_vulkan_instance(std::move(options));
    auto opened = gpu::open_device_at_tier(*instance, sim::MemoryTier::default_tier);
    if (!opened.ok())
        fail("no device: " + opened.error().message());
    // device and queue are references into what opened holds, so opened has to stay alive to the
    // end of the function.
    gpu::Device& device = *opened.value().device;
    gpu::Queue& queue = device.queue();
    std::printf("device: %s\n", gpu::adapter_text(opened.value().information).c_str());

    // Built once, outside the timed work, so no figure includes making the pipeline.
    const auto empty = must(gpu::compute_pipeline(device, "empty", embedded::bench_empty_kernel(), {}), "pipeline");

    constexpr int recorded = 20000;
    // Creating the encoder, recording, finishing, submitting and waiting are all timed, then
    // shared out over the dispatches: 50 ms for 20000 dispatches prints as 2.50 us each.
    const double long_s = best_seconds(3, [&] {
        auto encoder = must(device.create_command_encoder("empties"), "encoder");
        for (int i = 0; i < recorded; ++i)
            must(encoder->dispatch(empty, {}, 1), "dispatch");
        must(gpu::submit_one(queue, must(encoder->finish(), "finish")), "submit");
        must(device.poll_wait(), "wait");
    });
    std::printf("  %-28s %9.2f us per dispatch (%d in one recording, recorded, run, waited for)\n",
                "empty dispatch, recorded", long_s / recorded * 1e6, recorded);

    constexpr int alone = 500;
    // Each round pays for its own encoder, submission and wait, so the gap to the figure above is
    // the cost of not batching. 10 ms for 500 rounds prints as 20.00 us.
    const double alone_s = best_seconds(3, [&] {
        for (int i = 0; i < alone; ++i) {
            auto encoder = must(device.create_command_encoder("empty"), "encoder");
            must(encoder->dispatch(empty, {}, 1), "dispatch");
            must(gpu::submit_one(queue, must(encoder->finish(), "finish")), "submit");
            must(device.poll_wait(), "wait");
        }
    });
    std::printf("  %-28s %9.2f us per dispatch (each submitted and waited for)\n", "empty dispatch, alone",
                alone_s / alone * 1e6);

    constexpr std::uint64_t size = 64ull << 20;
    // 64 MiB is 67108864 bytes, so this holds 16777216 values of four bytes.
    std::vector<std::uint32_t> values(size / 4);
    // Each value equals its index, so a word that comes back in the wrong place shows up in the
    // comparison at the end.
    std::iota(values.begin(), values.end(), 0u);
    const auto source =
        must(gpu::storage_buffer_init(device, "source", std::span<const std::uint32_t>(values)), "source");
    const auto staging = must(gpu::staging_buffer(device, "stagingRead", size), "staging");
    // Waits for work still pending from the set-up, so that the first timed copy does not pay for
    // it.
    must(device.poll_wait(), "upload");
    std::vector<std::uint32_t> read;
    // The lowest time of each half is kept on its own. The two may come from different runs, so
    // together they can be less than the read-back time printed beside them.
    double copy_s = 1e300;
    double map_s = 1e300;
    const double read_s = best_seconds(5, [&] {
        const auto start = Clock::now();
        auto encoder = must(device.create_command_encoder("readBack"), "encoder");
        must(encoder->copy_buffer_to_buffer(source, 0, staging, 0, size), "copy");
        must(gpu::submit_one(queue, must(encoder->finish(), "finish")), "submit");
        must(device.poll_wait(), "wait");
        // Taken after the wait, so the first half covers recording, submitting and running the
        // copy, and the second half covers mapping and copying out.
        const auto copied = Clock::now();
        auto result = gpu::wait_for_read(device, gpu::read_u32(gpu::start_read(device, staging, size, "stagingRead")));
        if (!result.ok())
            fail(result.error().message());
        read = std::move(result).value();
        copy_s = std::min(copy_s, std::chrono::duration<double>(copied - start).count());
        map_s = std::min(map_s, std::chrono::duration<double>(Clock::now() - copied).count());
    });
    // Compared after the timing, so the check costs the figures nothing. It sees the values of the
    // last run only, since each run replaces read.
    if (read != values)
        fail("the read-back differs from what was uploaded");
    // The rate counts decimal gigabytes: 67108864 bytes in 20 ms print as 3.36 GB/s.
    std::printf("  %-28s %9.2f ms (%.2f GB/s): GPU copy %.2f ms, map and copy out %.2f ms\n", "64 MiB read-back",
                read_s * 1e3, static_cast<double>(size) / read_s / 1e9, copy_s * 1e3, map_s * 1e3);
}

}  // namespace
}  // namespace tesk::bench

int main() {
    // Needs no device, so these figures are printed even when opening one fails afterwards.
    tesk::bench::relax_net_figures();
    tesk::bench::device_figures();
    return 0;
}
