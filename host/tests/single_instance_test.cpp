#include "host/single_instance.h"

#include "tesk/testing/temp_dir.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

namespace tesk::host {
namespace {

using namespace std::chrono_literals;

struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LaterLaunch> launches;

    std::function<SingleInstance::LaunchAnswer(LaterLaunch)> collector() {
        return [this](LaterLaunch launch) -> SingleInstance::LaunchAnswer {
            std::lock_guard lock(mutex);
            launches.push_back(std::move(launch));
            changed.notify_all();
            return ok();
        };
    }

    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return launches.size() >= count; });
    }
};

std::unique_ptr<SingleInstance> first_instance(const InstancePlaces& places) {
    Result<SingleInstance::Claim> claim = SingleInstance::claim(places, {{"tesk"}, "/"});
    EXPECT_TRUE(claim) << claim.error().message();
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(claim.value()));
    return std::move(std::get<std::unique_ptr<SingleInstance>>(claim.value()));
}

// A running instance that serves later launches into `received`.
class ServedInstance : public ::testing::Test {
protected:
    void SetUp() override {
        running = first_instance(places);
        ASSERT_TRUE(running->serve(received.collector()));
    }
    tesk::testing::TempDir dir;
    const std::filesystem::path socket = dir.path() / "app.sock";
    const InstancePlaces places{dir.path() / "instance.lock", socket};
    std::unique_ptr<SingleInstance> running;
    Received received;
};

TEST_F(ServedInstance, ALaterLaunchHandsItsArgumentsAndFolderToTheRunningOne) {
    const LaterLaunch later{{"/usr/bin/tesk", "a b.tesk", "", "--flag", "\xFF\xFE"}, "/home/someone/charts"};
    for (int i = 0; i < 2; ++i) {
        Result<SingleInstance::Claim> claim = SingleInstance::claim(places, later);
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

int connect_to(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Local clients that connect and send nothing, or a byte now and then, hold up no real launch.
TEST_F(ServedInstance, IdleAndDrippingClientsDoNotBlockAHandOver) {
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i)
        if (const int fd = connect_to(socket); fd >= 0)
            idle.push_back(fd);
    const int drip = connect_to(socket);
    ASSERT_GE(drip, 0);
    ASSERT_EQ(::send(drip, "/", 1, MSG_NOSIGNAL), 1);

    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        Result<SingleInstance::Claim> claim = SingleInstance::claim(places, {{"tesk", "chart.tesk"}, "/"});
        ASSERT_TRUE(claim) << claim.error().message();
        EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(claim.value()));
    }
    ASSERT_TRUE(received.wait_for(3));
    std::printf(
        "three later launches handed over beside %zu idle clients and a drip in %lld ms\n", idle.size(),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count()));
    // The idle ones are dropped at their deadline.
    char byte = 0;
    timeval wait{10, 0};
    ::setsockopt(drip, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(::recv(drip, &byte, 1, 0), 0);
    for (const int fd : idle)
        ::close(fd);
    ::close(drip);
}

// The running instance's socket file removed, or replaced by a file of another's: a later launch
// cannot reach it, and still never becomes a second instance beside it.
TEST_F(ServedInstance, ASocketFileReplacedUnderTheInstanceLeadsToNoSecondInstance) {
    for (const bool leave_a_file : {false, true}) {
        std::filesystem::remove(socket);
        if (leave_a_file)
            std::fclose(std::fopen(socket.c_str(), "w"));
        Result<SingleInstance::Claim> claim = SingleInstance::claim(places, {{"tesk"}, "/"});
        ASSERT_FALSE(claim) << "a second instance claimed the socket";
        EXPECT_EQ(claim.error().kind(), ErrorKind::unavailable);
        EXPECT_EQ(std::filesystem::exists(socket), leave_a_file);
    }
    running.reset();  // once the instance has ended, the next launch takes over
    first_instance(places);
}

// The lock file made useless, before the first launch or under the running instance: a folder,
// a symbolic link, one that cannot be written or read, or removed. The profile folder's own
// lock still makes every later launch hand over, and none becomes a second instance.
TEST(SingleInstance, ASpoiltLockFileLetsNoSecondInstanceStart) {
    const struct {
        const char* name;
        bool before_the_first;
        std::function<void(const std::filesystem::path&)> spoil;
    } cases[] = {
        {"a folder", true, [](const auto& lock) { std::filesystem::create_directory(lock); }},
        {"a symbolic link", true,
         [](const auto& lock) { std::filesystem::create_symlink(lock.parent_path() / "elsewhere", lock); }},
        {"read-only", true,
         [](const auto& lock) {
             std::fclose(std::fopen(lock.c_str(), "w"));
             std::filesystem::permissions(lock, std::filesystem::perms::owner_read);
         }},
        {"unreadable", true,
         [](const auto& lock) {
             std::fclose(std::fopen(lock.c_str(), "w"));
             std::filesystem::permissions(lock, std::filesystem::perms::none);
         }},
        {"removed under the instance", false, [](const auto& lock) { std::filesystem::remove(lock); }},
        {"replaced by a folder under the instance", false,
         [](const auto& lock) {
             std::filesystem::remove(lock);
             std::filesystem::create_directory(lock);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tesk::testing::TempDir dir;
        const InstancePlaces places{dir.path() / "instance.lock", dir.path() / "app.sock"};
        if (c.before_the_first)
            c.spoil(places.lock);
        Received received;
        std::unique_ptr<SingleInstance> running = first_instance(places);
        ASSERT_TRUE(running);
        ASSERT_TRUE(running->serve(received.collector()));
        if (!c.before_the_first)
            c.spoil(places.lock);
        for (int i = 0; i < 2; ++i) {
            Result<SingleInstance::Claim> later = SingleInstance::claim(places, {{"tesk", "a.tesk"}, "/"});
            ASSERT_TRUE(later) << later.error().message();
            EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(later.value()));
        }
        EXPECT_TRUE(received.wait_for(2));
        running.reset();
        first_instance(places);  // once it has ended, the next launch is the instance
    }
}

// The profile folder is given resolved (the shell resolves a link once, at start): a link given
// here could be pointed elsewhere under a running instance, so no launch takes it, and the
// refusal names the folder.
TEST(SingleInstance, AProfileFolderBehindASymbolicLinkIsNotTaken) {
    tesk::testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    const auto profile = dir.path() / "profile";
    std::filesystem::create_directory_symlink(dir.path() / "real", profile);
    Result<SingleInstance::Claim> claim =
        SingleInstance::claim({instance_lock_path(profile), dir.path() / "a.sock"}, {{"tesk"}, "/"});
    ASSERT_FALSE(claim);
    EXPECT_EQ(claim.error().kind(), ErrorKind::io);
    EXPECT_EQ(claim.error().message(), "The profile folder " + profile.string() +
                                           " cannot be locked (it is a symbolic link or not a folder), so this "
                                           "launch ends: a second instance on it could overwrite the running one's "
                                           "work.");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.sock"));
}

// Without a socket the instance still holds the profile: a later launch cannot hand over and
// fails, and never becomes a second instance.
TEST(SingleInstance, AnInstanceWithoutASocketStillHoldsTheProfile) {
    tesk::testing::TempDir dir;
    const InstancePlaces no_socket{dir.path() / "instance.lock", {}};
    std::unique_ptr<SingleInstance> running = first_instance(no_socket);
    ASSERT_TRUE(running->serve([](LaterLaunch) -> SingleInstance::LaunchAnswer { return ok(); }));
    Result<SingleInstance::Claim> later =
        SingleInstance::claim({dir.path() / "instance.lock", dir.path() / "app.sock"}, {{"tesk"}, "/"});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind(), ErrorKind::unavailable);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "app.sock"));
}

// An instance that listens but takes no launch is never replaced: the later launch gives up.
TEST(SingleInstance, ALaunchNobodyTakesFailsWithoutTakingTheSocket) {
    tesk::testing::TempDir dir;
    const auto socket = dir.path() / "app.sock";
    const InstancePlaces places{dir.path() / "instance.lock", socket};
    std::unique_ptr<SingleInstance> running = first_instance(places);  // claimed, never served
    Result<SingleInstance::Claim> claim = SingleInstance::claim(places, {{"tesk"}, "/"});
    ASSERT_FALSE(claim);
    EXPECT_EQ(claim.error().kind(), ErrorKind::unavailable);
    EXPECT_NE(claim.error().message().find("did not take the launch"), std::string::npos) << claim.error().message();
    EXPECT_TRUE(std::filesystem::exists(socket));
}

TEST(SingleInstance, ASocketNobodyListensOnIsTakenOver) {
    tesk::testing::TempDir dir;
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
    const InstancePlaces places{dir.path() / "instance.lock", socket};
    std::unique_ptr<SingleInstance> running = first_instance(places);
    running.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));  // an instance that ends removes it
    first_instance(places);
}

// The profile folder moved away under the running instance: a launch on the new folder at its
// path is the instance there, on the same socket path, and keeps it when the first one ends,
// so later launches still reach it.
TEST(SingleInstance, AnInstanceOnAFolderNowAtTheProfilesPathKeepsTheSocketPastTheFirst) {
    tesk::testing::TempDir dir;
    const std::filesystem::path profile = dir.path() / "profile";
    std::filesystem::create_directory(profile);
    const InstancePlaces places{instance_lock_path(profile), dir.path() / "app.sock"};
    std::unique_ptr<SingleInstance> first = first_instance(places);
    std::filesystem::rename(profile, dir.path() / "moved");
    std::filesystem::create_directory(profile);
    std::unique_ptr<SingleInstance> second = first_instance(places);
    Received received;
    ASSERT_TRUE(second->serve(received.collector()));
    first.reset();
    EXPECT_TRUE(std::filesystem::is_socket(places.socket));
    Result<SingleInstance::Claim> later = SingleInstance::claim(places, {{"tesk", "a.tesk"}, "/"});
    ASSERT_TRUE(later) << later.error().message();
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(later.value()));
    ASSERT_TRUE(received.wait_for(1));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(places.socket));
}

// A later launch whose runtime folder differs (or is relative, or unset) finds the instance
// through the profile's lock file; an instance on another profile is another instance.
TEST(SingleInstance, OneInstancePerProfileWhateverTheRuntimeFolder) {
    tesk::testing::TempDir dir;
    const auto profile = dir.path() / "profile";
    std::filesystem::create_directories(profile);
    Received received;
    std::unique_ptr<SingleInstance> running = first_instance({instance_lock_path(profile), dir.path() / "a.sock"});
    ASSERT_TRUE(running->serve(received.collector()));
    Result<SingleInstance::Claim> later =
        SingleInstance::claim({instance_lock_path(profile), dir.path() / "b.sock"}, {{"tesk", "x.tesk"}, "/"});
    ASSERT_TRUE(later) << later.error().message();
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(later.value()));
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.sock"));

    const auto other = dir.path() / "other-profile";
    std::filesystem::create_directories(other);
    first_instance({instance_lock_path(other), dir.path() / "c.sock"});
}

// An instance of an earlier build (its lock beside its socket) takes a launch of this build,
// which does not become a second instance beside it; once it has ended, its lock counts no more.
TEST(SingleInstance, AnInstanceOfAnEarlierBuildTakesTheLaunch) {
    tesk::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "profile");
    const EarlierInstancePlaces earlier{dir.path() / "old.sock.lock", dir.path() / "old.sock"};
    Received received;
    std::unique_ptr<SingleInstance> old = first_instance({earlier.lock, earlier.socket});
    ASSERT_TRUE(old->serve(received.collector()));
    const InstancePlaces places{instance_lock_path(dir.path() / "profile"), dir.path() / "new.sock", earlier};
    Result<SingleInstance::Claim> claim = SingleInstance::claim(places, {{"tesk", "a.tesk"}, "/"});
    ASSERT_TRUE(claim) << claim.error().message();
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(claim.value()));
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.launches[0].args, (std::vector<std::string>{"tesk", "a.tesk"}));
    old.reset();
    first_instance(places);
}

// The instance's refusal reaches the later launch with its reason, and nothing is retried.
TEST(SingleInstance, ARefusedLaunchEndsTheClaimWithTheReason) {
    tesk::testing::TempDir dir;
    const InstancePlaces places{dir.path() / "instance.lock", dir.path() / "app.sock"};
    std::unique_ptr<SingleInstance> running = first_instance(places);
    int asked = 0;
    ASSERT_TRUE(running->serve([&asked](LaterLaunch) -> SingleInstance::LaunchAnswer {
        ++asked;
        return Error(ErrorKind::refused, "Too many documents at once.");
    }));
    Result<SingleInstance::Claim> claim = SingleInstance::claim(places, {{"tesk"}, "/"});
    ASSERT_FALSE(claim);
    EXPECT_EQ(claim.error().kind(), ErrorKind::refused);
    EXPECT_EQ(claim.error().message(), "Too many documents at once.");
    running.reset();
    EXPECT_EQ(asked, 1);
}

TEST(SingleInstance, TheSocketPathFollowsTheRuntimeFolderAndTheProfile) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1", 1);
    const std::filesystem::path socket = instance_socket_path("com.example.app", "/home/a/.local/share/x").value();
    EXPECT_EQ(socket.parent_path(), "/run/user/1");
    EXPECT_EQ(socket.filename().string().rfind("com.example.app-", 0), 0u) << socket;
    EXPECT_EQ(instance_socket_path("com.example.app", "/home/a/.local/share/x").value(), socket);
    EXPECT_NE(instance_socket_path("com.example.app", "/home/b/.local/share/x").value(), socket);
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    const Result<std::filesystem::path> fallback = instance_socket_path("com.example.app", "/home/a");
    ASSERT_TRUE(fallback) << fallback.error().message();
    EXPECT_EQ(fallback.value().extension(), ".sock");
    EXPECT_TRUE(fallback.value().is_absolute());
    EXPECT_EQ(std::filesystem::status(fallback.value().parent_path()).permissions(), std::filesystem::perms::owner_all);
    std::filesystem::remove(fallback.value().parent_path());
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tesk::host
