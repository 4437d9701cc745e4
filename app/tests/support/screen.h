// Reading back a display the test started for itself: screenshots as PPM images (ImageMagick's
// import), colours compared with a small tolerance, and window geometry from xdotool.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tesk::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
        return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
};

// Within 3 of each other in every channel.
bool near(const Rgb& a, const Rgb& b);

// Of the hue of `colour` (within 20 degrees), saturated, however lit: a shaded pixel of it.
bool shade_of(const Rgb& pixel, const Rgb& colour);

// "#rrggbb".
Rgb rgb_of(const std::string& hex);

// A binary PPM (P6, 8 bits a channel) as ImageMagick writes it.
struct Image {
    int width = 0, height = 0;
    std::string pixels;
    Rgb at(int x, int y) const;
};

std::optional<Image> read_ppm(const std::filesystem::path& path);

// Values of `xdotool getwindowgeometry --shell`: X, Y, WIDTH, HEIGHT.
std::map<std::string, int> shell_values(const std::string& text);

class ChildProcess;

// A display of the test's own (Xvfb, 1280 x 1024 unless `screen` says otherwise, 24 bits): no
// other test's window can cover the one it reads back. Stopped when it goes.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& screen = "1280x1024");
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // Whether Xvfb, ImageMagick's import and xdotool are installed.
    static bool available();
    // ":N", or empty when the server did not start (output() says why).
    const std::string& name() const { return m_name; }
    std::string output() const;

    // Runs a program on this display and answers its standard output.
    std::string run(std::vector<std::string> argv) const;
    // The whole screen, written to `file` and read back.
    std::optional<Image> screenshot(const std::filesystem::path& file) const;
    // The first visible window of `program`, waited for; empty when none came, or when the
    // program ended first.
    std::string window_of(ChildProcess& program) const;

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_name;
};

// The application copied into `home`/bin beside a copy of a probe's `webroot`, started on
// `display` in English with the test's environment, and its window focused (without a window
// manager nothing else gives it the focus, and the webview paints once it has it). `window`
// is empty when none came; `go` is the probe's go file in the served folder.
struct ProbeApp {
    std::unique_ptr<ChildProcess> app;
    std::string window;
    std::filesystem::path go;
};
ProbeApp start_probe_app(const OwnDisplay& display, const std::filesystem::path& home,
                         const std::filesystem::path& program, const std::filesystem::path& webroot);

}  // namespace tesk::testing
