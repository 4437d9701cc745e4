// A program started by a desktop test, with its standard output and error captured line by
// line. Every wait is bounded; a child still running when this object goes away is killed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesk::testing {

class ChildProcess {
public:
    // Starts argv[0] (a path) with the test's environment plus `environment`, in
    // `working_directory` when one is given.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& working_directory = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return m_pid; }
    // The first line of standard output (or error) holding `needle`, once it appears.
    std::optional<std::string> wait_for_stdout(const std::string& needle, std::chrono::seconds timeout);
    std::optional<std::string> wait_for_stderr(const std::string& needle, std::chrono::seconds timeout);
    // Either stream: the webview writes the page's console to one or the other by version.
    std::optional<std::string> wait_for_output(const std::string& needle, std::chrono::seconds timeout);
    void send_signal(int signal_number);
    // The exit status once the child has ended (128 + n when signal n ended it), or nothing.
    std::optional<int> wait_exit(std::chrono::seconds timeout);
    std::string stdout_text();
    std::string stderr_text();
    std::string output_text();  // standard output, then standard error
    // Whether both streams have closed: the child and every helper that held them are gone,
    // and nothing more can come.
    bool output_closed();
    // "still running" or "ended with status N", for a failed wait to say.
    std::string state();
    // What a failed wait prints: the child's state, then each stream under its own heading.
    std::string account();

private:
    struct Stream {
        std::string text;
        bool closed = false;
    };
    std::optional<std::string> wait_for(const std::vector<Stream*>& streams, const std::string& needle,
                                        std::chrono::seconds timeout);
    void read_into(int fd, Stream& stream);

    int m_pid = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Stream m_stdout;
    Stream m_stderr;
    std::thread m_stdout_reader;
    std::thread m_stderr_reader;
    std::optional<int> m_status;
};

// Runs a program to its end and answers its standard output (empty when it failed).
std::string run_and_read(const std::vector<std::string>& argv, std::chrono::seconds timeout);

// The environment a desktop test gives the application: its own home and XDG folders
// under `home`, and the webview switches that a root user under a virtual display needs.
std::map<std::string, std::string> desktop_test_environment(const std::filesystem::path& home);

// Copies the program beside a `webroot` folder made from `webroot_source`, so that the
// program serves it as its own. Answers the copied program's path.
std::filesystem::path install_beside_webroot(const std::filesystem::path& program,
                                             const std::filesystem::path& webroot_source,
                                             const std::filesystem::path& folder);

}  // namespace tesk::testing
