/*
 * Gives a desktop test an X server of its own and the means to read back what is drawn there.
 * OwnDisplay starts Xvfb and learns the display's number from the server's first line; run then
 * points single programs at that display, and screenshot and window_of are built on run. A
 * screenshot passes through a file into an Image, and near and shade_of judge its pixels.
 * start_probe_app puts these together and needs a display that has started.
 */
#include "support/screen.h"

#include "support/child_process.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tesk::testing {

bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

namespace {

struct Hue {
    double degrees = 0, saturation = 0;
};

// Hue and saturation without brightness, so shading a colour hardly moves them. rgb(200, 100, 50)
// has max 200 and d 150, which gives 50 / 150 * 60 = 20 degrees and saturation 0.75. A grey gets
// hue 0, the same as pure red, and only its saturation of 0 tells them apart.
Hue hue_of(const Rgb& c) {
    const int max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    const double d = max - min;
    if (d == 0)
        return {};
    double h = max == c.r ? std::fmod((c.g - c.b) / d, 6.0) : max == c.g ? (c.b - c.r) / d + 2 : (c.r - c.g) / d + 4;
    h *= 60;
    // Red with more blue than green comes out negative: rgb(200, 50, 100) gives -20, which becomes
    // 340.
    return {h < 0 ? h + 360 : h, d / max};
}

}  // namespace

bool shade_of(const Rgb& pixel, const Rgb& colour) {
    const Hue a = hue_of(pixel), b = hue_of(colour);
    const double apart = std::abs(a.degrees - b.degrees);
    // Hues lie on a circle: 350 and 5 are 345 apart one way but 15 the other, and the shorter way
    // counts.
    return a.saturation > 0.25 && std::min(apart, 360 - apart) < 20;
}

Rgb rgb_of(const std::string& hex) {
    const long value = std::strtol(hex.c_str() + (hex.starts_with("#") ? 1 : 0), nullptr, 16);
    return {static_cast<int>((value >> 16) & 255), static_cast<int>((value >> 8) & 255), static_cast<int>(value & 255)};
}

Rgb Image::at(int x, int y) const {
    // Rows follow one another without padding, three bytes a pixel: at width 1280, pixel (2, 1)
    // begins at byte (1280 + 2) * 3 = 3846. The caller keeps x and y inside the image.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
}

std::optional<Image> read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    Image image;
    // The size limits come before the buffer is made, so a damaged header cannot ask for more than
    // 8192 * 8192 * 3 bytes.
    if (!(in >> magic >> image.width >> image.height >> max) || magic != "P6" || max != 255 || image.width <= 0 ||
        image.height <= 0 || image.width > 8192 || image.height > 8192)
        return std::nullopt;
    in.get();  // the one whitespace after the header
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
    image.pixels.resize(size);
    if (!in.read(image.pixels.data(), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return image;
}

std::map<std::string, int> shell_values(const std::string& text) {
    std::map<std::string, int> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && eq + 1 < line.size())
            values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return values;
}

using namespace std::chrono_literals;

// -noreset: by default the server resets when its last client leaves, and a client whose
// connection it accepted just before (an app starting while an xdotool run ends) is dropped
// in that reset: "cannot open display". -displayfd: the server takes the first free number
// (the abstract socket's bind makes it its own) and writes it once it listens.
OwnDisplay::OwnDisplay(const std::string& screen)
    : m_server(
          std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-noreset",
                                                                  "-screen", "0", screen + "x24", "-nolisten", "tcp"},
                                         std::map<std::string, std::string>{})) {
    // A loaded machine can take many seconds to start a server.
    const auto line = m_server->wait_for_stdout("", 120s);
    // The empty needle takes whatever line comes first, so it must be all digits to count: 99
    // becomes :99, while a message leaves m_name empty.
    if (line && !line->empty() && line->find_first_not_of("0123456789") == std::string::npos)
        m_name = ":" + *line;
}

OwnDisplay::~OwnDisplay() {
    m_server->send_signal(SIGTERM);
    m_server->wait_exit(30s);
}

bool OwnDisplay::available() {
    for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/import", "/usr/bin/xdotool"})
        if (!std::filesystem::exists(program))
            return false;
    return true;
}

std::string OwnDisplay::output() const {
    if (!m_name.empty())
        return m_server->output_text();
    return "Xvfb gave no display number (" + m_server->state() + "); its output:\n" + m_server->output_text();
}

std::string OwnDisplay::run(std::vector<std::string> argv) const {
    // env sets DISPLAY for this one program, since run_and_read takes no environment; the test's
    // own DISPLAY stays as it is.
    argv.insert(argv.begin(), {"/usr/bin/env", "DISPLAY=" + m_name});
    return run_and_read(argv, 60s);
}

std::optional<Image> OwnDisplay::screenshot(const std::filesystem::path& file) const {
    // The depth of 8 gives the maximum of 255 that read_ppm insists on, and the ppm: prefix sets
    // the format whatever the file is called.
    run({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + file.string()});
    return read_ppm(file);
}

std::string OwnDisplay::window_of(ChildProcess& program) const {
    // Bounded by time, not by tries: under load one xdotool run alone can take seconds.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (true) {
        const std::string found =
            run({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid()), "--name", "."});
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        // A wait of zero only polls. The check follows the search, so at least one search runs.
        if (program.wait_exit(0s) || std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(100ms);
    }
}

ProbeApp start_probe_app(const OwnDisplay& display, const std::filesystem::path& home,
                         const std::filesystem::path& program, const std::filesystem::path& webroot) {
    ProbeApp started;
    const auto copy = install_beside_webroot(program, webroot, home / "bin");
    started.go = home / "bin/webroot/probe-go.json";
    const auto settings = home / "data/com.morvale.tesk/settings.json";
    std::filesystem::create_directories(settings.parent_path());
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the application starts.
    std::ofstream(settings) << R"({"morvale-locale": "en"})";
    auto environment = desktop_test_environment(home);
    environment["DISPLAY"] = display.name();
    started.app = std::make_unique<ChildProcess>(std::vector<std::string>{copy.string()}, environment);
    started.window = display.window_of(*started.app);
    // Without a window the application is still handed back, so the caller can read its output.
    if (!started.window.empty())
        display.run({"/usr/bin/xdotool", "windowfocus", "--sync", started.window});
    return started;
}

}  // namespace tesk::testing
