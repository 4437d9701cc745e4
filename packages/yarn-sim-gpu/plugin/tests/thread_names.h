// Counts this process's threads by the name they gave themselves (Linux: /proc/self/task).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace tesk::yarn_sim::testing
