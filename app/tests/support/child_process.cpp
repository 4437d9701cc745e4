/*
 * Runs a program under test with its standard output and error on pipes and collects what it
 * writes. Two reader threads append to the streams under m_mutex and signal m_changed, while the
 * waiting methods search the collected text for a complete line. The exit status takes another
 * path: wait_exit polls for it and keeps it in m_status, which no lock guards, so the calls that
 * use it belong on one thread. The free functions at the end run a program to completion or
 * prepare the environment and folder for one.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tesk::testing {

// The given variables override the inherited ones. argv must not be empty, and argv[0] has to be a
// path, as posix_spawn does not search PATH.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& working_directory) {
    int out[2];
    int err[2];
    // O_CLOEXEC closes the original descriptors at exec, so the child keeps only the dup2 copies,
    // 1 and 2. A write end leaked into another child would keep a reader from ever seeing the end
    // of the output.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // Only the first '=' separates, so "A=b=c" gives the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment)
        merged[name] = value;
    std::vector<std::string> env_text;
    for (const auto& [name, value] : merged)
        env_text.push_back(name + "=" + value);
    // Filled only once env_text is complete, since a growing vector could move its strings and
    // leave these pointers dangling.
    std::vector<char*> env_pointers;
    for (std::string& text : env_text)
        env_pointers.push_back(text.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& text : args)
        arg_pointers.push_back(text.data());
    arg_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    // A group of its own, so the helpers it starts (the webview's processes) can be ended
    // with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 stands for the child's own pid, which is why kill(-m_pid) in the destructor reaches
    // the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned =
        ::posix_spawn(&m_pid, arg_pointers[0], &actions, &attributes, arg_pointers.data(), env_pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawn returns the error number instead of setting errno. The destructor does not run
    // when a constructor throws, so the read ends are closed here, and no thread has been started
    // yet.
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
    }
    // Each reader owns its read end and closes it. It sees the end of the output only after every
    // write end is closed, this process's own included.
    m_stdout_reader = std::thread([this, fd = out[0]] { read_into(fd, m_stdout); });
    m_stderr_reader = std::thread([this, fd = err[0]] { read_into(fd, m_stderr); });
}

// Reaps the child if it has already ended, otherwise kills it and waits up to 30 seconds. The
// readers use this object's members, so both are joined before those are destroyed.
ChildProcess::~ChildProcess() {
    if (!wait_exit(std::chrono::seconds(0))) {
        send_signal(SIGKILL);
        wait_exit(std::chrono::seconds(30));
    }
    // Helpers left behind still hold the pipes; ending the group lets the readers finish.
    ::kill(-m_pid, SIGKILL);
    m_stdout_reader.join();
    m_stderr_reader.join();
}

void ChildProcess::read_into(int fd, Stream& stream) {
    char buffer[4096];
    while (true) {
        // The blocking read is done without the lock, so waiters and the text getters can go on
        // meanwhile.
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(m_mutex);
        if (count <= 0) {
            stream.closed = true;
            m_changed.notify_all();
            break;
        }
        stream.text.append(buffer, static_cast<std::size_t>(count));
        m_changed.notify_all();
    }
    ::close(fd);
}

namespace {

// Returns the first complete line that holds needle, without its line end. Text after the last
// '\n' is not searched: in "ready\npor" the needle "por" is not found until the rest of that line
// arrives.
std::optional<std::string> line_with(const std::string& text, const std::string& needle) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = text.substr(start, end - start);
        if (line.find(needle) != std::string::npos)
            return line;
        start = end + 1;
    }
}

}  // namespace

// Searches from the start of the text each time, so a line that came before the call is found at
// once. Returns nothing on timeout, or sooner when all the given streams have closed, as no
// further line can come.
std::optional<std::string> ChildProcess::wait_for(const std::vector<Stream*>& streams, const std::string& needle,
                                                  std::chrono::seconds timeout) {
    std::unique_lock lock(m_mutex);
    std::optional<std::string> found;
    m_changed.wait_for(lock, timeout, [&] {
        bool all_closed = true;
        for (Stream* stream : streams) {
            if ((found = line_with(stream->text, needle)))
                return true;
            all_closed = all_closed && stream->closed;
        }
        return all_closed;
    });
    return found;
}

std::optional<std::string> ChildProcess::wait_for_stdout(const std::string& needle, std::chrono::seconds timeout) {
    return wait_for({&m_stdout}, needle, timeout);
}

std::optional<std::string> ChildProcess::wait_for_stderr(const std::string& needle, std::chrono::seconds timeout) {
    return wait_for({&m_stderr}, needle, timeout);
}

std::optional<std::string> ChildProcess::wait_for_output(const std::string& needle, std::chrono::seconds timeout) {
    return wait_for({&m_stdout, &m_stderr}, needle, timeout);
}

void ChildProcess::send_signal(int signal_number) {
    // Once wait_exit has reaped the child, the system may give its pid to an unrelated process.
    if (!m_status)
        ::kill(m_pid, signal_number);
}

// Polls every 20 ms and at least once, so a timeout of 0 just asks. Death by a signal gives 128
// plus its number: SIGKILL, 9, becomes 137. The stored status answers later calls, because a child
// can be reaped only once.
std::optional<int> ChildProcess::wait_exit(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_status) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_status;
}

std::string ChildProcess::stdout_text() {
    std::lock_guard lock(m_mutex);
    return m_stdout.text;
}

std::string ChildProcess::stderr_text() {
    std::lock_guard lock(m_mutex);
    return m_stderr.text;
}

std::string ChildProcess::output_text() {
    std::lock_guard lock(m_mutex);
    // A line end between them, so that a line cut off in one never runs on into the other.
    const bool cut = !m_stdout.text.empty() && !m_stdout.text.ends_with('\n');
    return m_stdout.text + (cut ? "\n" : "") + m_stderr.text;
}

// Can stay false after the child has ended, while a helper still holds one of the pipes.
bool ChildProcess::output_closed() {
    std::lock_guard lock(m_mutex);
    return m_stdout.closed && m_stderr.closed;
}

std::string ChildProcess::state() {
    const auto status = wait_exit(std::chrono::seconds(0));
    return status ? "ended with status " + std::to_string(*status) : std::string("still running");
}

std::string ChildProcess::account() {
    const std::string now = state();
    std::lock_guard lock(m_mutex);
    const auto shown = [](const std::string& text) { return text.empty() ? std::string("(nothing)\n") : text; };
    return "the program (pid " + std::to_string(m_pid) + "): " + now + ".\n-- its standard output:\n" +
           shown(m_stdout.text) + "-- its standard error:\n" + shown(m_stderr.text);
}

// Returns an empty string on timeout, and the destructor then kills the program. The exit status
// is not looked at, so a failed program's output is returned too.
std::string run_and_read(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
    ChildProcess child(argv, {});
    if (!child.wait_exit(timeout))
        return {};
    // The program can end before the reader has taken the last bytes from the pipe; returning at
    // once could cut the output short.
    child.wait_for_stdout("\x01never", std::chrono::seconds(5));  // until the pipe closes
    return child.stdout_text();
}

std::map<std::string, std::string> desktop_test_environment(const std::filesystem::path& home) {
    // A runtime folder of the test's own: the application's single-instance socket lives
    // there, so tests running side by side never meet each other's instance.
    const std::filesystem::path runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return {
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        // The webview's sandbox cannot start as root in a container, and a virtual display
        // has no DMA-BUF renderer nor an accessibility bus. Test environment only.
        {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"NO_AT_BRIDGE", "1"},
        // No session bus: without this, the first D-Bus client would start one through X11
        // autolaunch, and it (with an accessibility bus) would outlive the test.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-session-bus").string()},
        {"GDK_BACKEND", "x11"},
    };
}

// Returns the path of the copy, which is the one to start. An existing program file is
// overwritten, but the webroot copy has no such option and throws on files already there, so
// folder should be fresh.
std::filesystem::path install_beside_webroot(const std::filesystem::path& program,
                                             const std::filesystem::path& webroot_source,
                                             const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / program.filename();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(webroot_source, folder / "webroot", std::filesystem::copy_options::recursive);
    return copy;
}

}  // namespace tesk::testing
