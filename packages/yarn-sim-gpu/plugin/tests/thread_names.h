// Counts this process's threads by the name they gave themselves (Linux: /proc/self/task).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tesk::yarn_sim::testing {

inline int threads_named(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        count += text == name ? 1 : 0;
    }
    return count;
}

// Those still listed once their threads have been joined. A joined thread is woken out of its
// join before the kernel takes it off the task list, so one that has just ended may show for a
// moment; a thread still running shows throughout.
inline int threads_named_after_join(const std::string& name) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + 100ms;
    int left = threads_named(name);
    while (left != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
        left = threads_named(name);
    }
    return left;
}

}  // namespace tesk::yarn_sim::testing
