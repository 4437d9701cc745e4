// Starts the application (under the display the caller provides) on the native simulation's
// probe page in bench mode and prints what the page measured: a woven lattice of 50 warp and
// 50 weft yarns of 200 points (20,000 vertices) with render data, stepped `chunk` steps at a
// time through the real channel, `rounds` times after three warm-up chunks; the mean and
// median ms per `step` round trip next to the frames' own chunkMs, and their ratio.
//   bench_native_sim [chunk, default 4] [rounds, default 40]
#include "support/child_process.h"
#include "support/probe_reports.h"

#include "tesk/testing/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

int positive_argument(int argc, char** argv, int index, int fallback) {
    if (argc <= index)
        return fallback;
    const int value = std::atoi(argv[index]);
    if (value <= 0) {
        std::fprintf(stderr, "bench_native_sim: %s is not a positive count\n", argv[index]);
        std::exit(2);
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tesk::testing;
    const int chunk = positive_argument(argc, argv, 1, 4);
    const int rounds = positive_argument(argc, argv, 2, 40);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_native_sim: needs a display (bench/native-sim/run provides one)\n");
        return 2;
    }
    TempDir home;
    const auto program = install_beside_webroot(TESK_APP_BINARY, TESK_NATIVE_SIM_WEBROOT, home.path() / "bin");
    std::ofstream(home.path() / "bin/webroot/probe-config.json")
        << json{{"mode", "bench"}, {"yarns", 50}, {"points", 200}, {"chunk", chunk}, {"rounds", rounds}}.dump();
    ChildProcess app({program.string()}, desktop_test_environment(home.path()));
    const bool done = app.wait_for_output("PROBE-DONE", 1200s).has_value();
    const json figures = probe_reports(app.output_text())["bench"];
    app.send_signal(SIGTERM);
    app.wait_exit(60s);
    if (!done || !figures.is_object()) {
        std::fprintf(stderr, "bench_native_sim: the page did not finish:\n%s\n", app.output_text().c_str());
        return 1;
    }
    const double trip = figures["tripMs"].get<double>();
    const double chunk_ms = figures["chunkMs"].get<double>();
    std::printf(
        "native simulation through the channel: %d vertices with render data (%d bytes a frame), "
        "%d steps a chunk, %d chunks\n",
        figures["vertices"].get<int>(), figures["frameBytes"].get<int>(), chunk, rounds);
    std::printf("%-28s %10s %10s\n", "", "mean ms", "median ms");
    std::printf("%-28s %10.2f %10.2f\n", "step round trip (page)", trip, figures["tripMedianMs"].get<double>());
    std::printf("%-28s %10.2f %10.2f\n", "chunkMs (worker)", chunk_ms, figures["chunkMedianMs"].get<double>());
    std::printf("round trip / chunkMs: %.3f (goal: at most 1.25)\n", chunk_ms > 0 ? trip / chunk_ms : 0.0);
    return 0;
}
