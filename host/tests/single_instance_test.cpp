#include "host/single_instance.h"

#include "tesk/testing/temp_dir.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

using namespace std::chrono_literals;

struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LaterLaunch> launches;

    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return launches.size() >= count; });
    }
};

std::unique_ptr<SingleInstance> first_instance(const std::filesystem::path& socket) {
    Result<SingleInstance::Claim> claim = SingleInstance::claim(socket, {{"tesk"}, "/"});
    EXPECT_TRUE(claim) << claim.error().message();
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(claim.value()));
    return std::move(std::get<std::unique_ptr<SingleInstance>>(claim.value()));
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsAndFolderToTheRunningOne) {
    testing::TempDir dir;
    const auto socket = dir.path() / "app.sock";
    std::unique_ptr<SingleInstance> running = first_instance(socket);
    Received received;
    ASSERT_TRUE(running->serve([&](LaterLaunch launch) {
        std::lock_guard lock(received.mutex);
        received.launches.push_back(std::move(launch));
        received.changed.notify_all();
    }));

    const LaterLaunch later{{"/usr/bin/tesk", "a b.tesk", "", "--flag", "\xFF\xFE"}, "/home/someone/charts"};
    for (int i = 0; i < 2; ++i) {
        Result<SingleInstance::Claim> claim = SingleInstance::claim(socket, later);
        ASSERT_TRUE(claim) << claim.error().message();
        EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(claim.value()));
    }
    ASSERT_TRUE(received.wait_for(2));
    for (const LaterLaunch& launch : received.launches) {
        EXPECT_EQ(launch.args, later.args);
        EXPECT_EQ(launch.working_directory, later.working_directory);
    }
    EXPECT_EQ((std::filesystem::status(socket).permissions() & std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(SingleInstance, ASocketNobodyListensOnIsTakenOver) {
    testing::TempDir dir;
    const auto socket = dir.path() / "app.sock";
    {
        // An instance that ended without removing its socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    std::unique_ptr<SingleInstance> running = first_instance(socket);
    running.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));  // an instance that ends removes it
    first_instance(socket);
}

TEST(SingleInstance, TheSocketPathFollowsTheRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
    EXPECT_EQ(instance_socket_path("com.example.app").value(), "/run/user/1/com.example.app.sock");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    const Result<std::filesystem::path> fallback = instance_socket_path("com.example.app");
    ASSERT_TRUE(fallback) << fallback.error().message();
    EXPECT_EQ(fallback.value().filename(), "instance.sock");
    EXPECT_EQ(std::filesystem::status(fallback.value().parent_path()).permissions(), std::filesystem::perms::owner_all);
    std::filesystem::remove(fallback.value().parent_path());
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tesk::host
