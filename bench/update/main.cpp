// Prints how long the updater takes to download a 256 MiB package from a loopback server
// into memory, and then to download and verify it, beside curl -o /dev/null of the same
// address in the same run, and the package's digest alone (the floor of a verified download,
// which hashes on a thread of its own while the bytes arrive). Rounds alternate between them
// so the machine's load touches all alike.
//
// Usage: bench_update [MiB, default 256] [rounds, default 5]
#include "host/updater.h"
#include "support/update_testing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes its own copy, so sorting leaves the caller's order alone. An even count yields the upper
// of the two middle values: {1, 2, 3, 4} gives 3. No values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // A shift by 20 turns MiB into bytes: 256 becomes 268,435,456.
    std::string package(mebibytes << 20, '\0');
    // The fixed seed makes the package the same in every run of a given size.
    std::mt19937_64 random(7);
    // The bound keeps each 8-byte copy inside the string. A whole number of MiB divides by 8, so
    // no tail stays zero.
    for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&package[i], &word, 8);
    }

    tesk::testing::SigningKey key;
    // The signature covers the whole package, so it must be made after the fill. Its second
    // argument carries the same version as release.version below.
    const std::string signature = key.sign(package, "version:2.0.0");
    tesk::testing::LoopbackServer server;
    server.answer("/package.tar", {200, package, "application/octet-stream"});
    const std::string url = server.url("/package.tar");

    tesk::host::UpdaterSettings settings;
    settings.feed_url = server.url("/tesk/app/latest.json");
    settings.public_key = key.public_key();
    settings.policy = tesk::host::UrlPolicy::https_or_loopback_http;
    tesk::host::Updater updater =
        tesk::host::Updater::build(settings, [](const auto&, const auto&) { return true; }).value();
    // Filled in by hand and passed straight to download, so main never asks the updater to look a
    // release up.
    tesk::host::Release release;
    release.version = "2.0.0";
    release.url = url;
    release.signature = signature;

    std::printf("package: %zu MiB from %s\n", mebibytes, url.c_str());
    std::vector<double> fetch_ratios;
    std::vector<double> download_ratios;
    std::vector<double> digest_ratios;
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point start = Clock::now();
        tesk::host::HttpRequest request;
        request.url = url;
        request.policy = settings.policy;
        // The plain fetch shares its address policy and body limit with the updater's settings,
        // which keeps the two downloads comparable.
        request.max_body = settings.max_package_bytes;
        request.timeout = std::chrono::seconds(600);
        const auto fetched = tesk::host::http_request(request);
        const double fetch = seconds_since(start);
        // The size is compared too, so that a truncated body cannot count as a fast fetch.
        if (!fetched || fetched.value().body.size() != package.size()) {
            std::fprintf(stderr, "bench/update: the fetch failed\n");
            return 1;
        }

        start = Clock::now();
        // Fetches the same address again, so this time contains a full transfer as well as the
        // verification.
        const auto downloaded = updater.download(release, {});
        const double download = seconds_since(start);
        if (!downloaded) {
            std::fprintf(stderr, "bench/update: %s\n", downloaded.error().message().c_str());
            return 1;
        }

        start = Clock::now();
        // The time includes starting a shell and the curl process, which weighs more the smaller
        // the package is. The single quotes keep the shell from interpreting the address.
        if (std::system(("curl -s -o /dev/null '" + url + "'").c_str()) != 0) {
            std::fprintf(stderr, "bench/update: curl failed\n");
            return 1;
        }
        const double curl = seconds_since(start);

        start = Clock::now();
        tesk::host::MinisignHasher hasher;
        hasher.update({reinterpret_cast<const std::uint8_t*>(package.data()), package.size()});
        // Reading a digest byte into a volatile keeps the result in use, so the optimiser cannot
        // discard the hashing being timed.
        volatile std::uint8_t first = hasher.finish()[0];
        (void)first;
        const double digest = seconds_since(start);
        const double mib = static_cast<double>(mebibytes);
        std::printf(
            "round %d: into memory %.3f s (%.0f MiB/s), with verification %.3f s, curl -o /dev/null %.3f s "
            "(%.0f MiB/s), digest alone %.3f s; ours/curl %.2f\n",
            round + 1, fetch, mib / fetch, download, curl, mib / curl, digest, fetch / curl);
        // Each ratio divides by the curl time of its own round, so a slow spell affects both
        // sides: 0.30 s against 0.25 s gives 1.20, and below 1 means faster than curl.
        fetch_ratios.push_back(fetch / curl);
        download_ratios.push_back(download / curl);
        digest_ratios.push_back(digest / curl);
    }
    // The three medians are taken separately and may come from different rounds. With no rounds
    // they print as 0.00.
    std::printf(
        "median over %d rounds: into memory %.2fx curl, downloaded and verified %.2fx curl (goal: at most 1.5x), "
        "the digest alone %.2fx curl\n",
        rounds, median(fetch_ratios), median(download_ratios), median(digest_ratios));
    return 0;
}
