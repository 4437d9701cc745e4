// Prints storage_put and storage_get operations per second through the store layer, next to
// the bare system calls that do the same work, and their ratio. Rounds alternate between
// the two so that a change in the machine's load touches both alike.
//
// Usage: bench_store [folder]   (default: a fresh folder under the temporary folder)
#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void bare_put(const std::filesystem::path& folder, const std::string& bytes) {
    const std::filesystem::path target = folder / "bare";
    const std::filesystem::path temporary = folder / ".bare-tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        std::perror("bare write");
        std::exit(1);
    }
}

// Reads into a fresh buffer, as any reader that hands the bytes on must.
std::size_t bare_get(const std::filesystem::path& folder) {
    std::string buffer;
    const int fd = ::open((folder / "bare").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror("bare read");
        std::exit(1);
    }
    buffer.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

template <typename F>
double seconds_for(F f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void print(const char* label, const char* what, double store_seconds, const char* bare, double bare_seconds,
           int operations) {
    std::printf("%-6s %s %10.1f ops/s   %-23s %10.1f ops/s   ratio %.2f\n", label, what, operations / store_seconds,
                bare, operations / bare_seconds, bare_seconds / store_seconds);
}

// Each side's figure is its fastest round: on a shared machine a round is sometimes stalled by
// other work, and the fastest round is the one least disturbed.
void measure(tesk::store::StorageState& state, const char* label, std::size_t size, int puts, int gets, int rounds) {
    const std::string value(size, 'v');
    double store_put = 1e9, store_get = 1e9, plain_put = 1e9, plain_get = 1e9;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        store_put = std::min(store_put, seconds_for([&] {
                                 for (int i = 0; i < puts; ++i)
                                     if (!tesk::store::store_put(state, "bench", "value", value))
                                         std::exit(1);
                             }));
        plain_put = std::min(plain_put, seconds_for([&] {
                                 for (int i = 0; i < puts; ++i)
                                     bare_put(state.folder, value);
                             }));
        // storage_get's answer: the presence byte and the value.
        store_get = std::min(store_get, seconds_for([&] {
                                 for (int i = 0; i < gets; ++i)
                                     sink += tesk::store::store_get_answer(state, "bench", "value").value().size();
                             }));
        plain_get = std::min(plain_get, seconds_for([&] {
                                 for (int i = 0; i < gets; ++i)
                                     sink += bare_get(state.folder);
                             }));
    }
    print(label, "storage_put", store_put, "bare write+fsync+rename", plain_put, puts);
    print(label, "storage_get", store_get, "bare read", plain_get, gets);
    if (sink == 0)
        std::printf("nothing was read\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "tesk-bench-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return 1;
        folder = pattern;
    }
    std::filesystem::create_directories(folder);
    // As the running app does: through the folder held open.
    tesk::store::StorageState state(folder, ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::printf("store layer against bare system calls, in %s\n", folder.c_str());
    measure(state, "1 KiB", 1024, 100, 2000, 10);
    measure(state, "4 MiB", 4 * 1024 * 1024, 5, 50, 10);
    if (argc <= 1)
        std::filesystem::remove_all(folder);
    return 0;
}
