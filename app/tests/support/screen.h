// Reading back a display the test started for itself: screenshots as PPM images (ImageMagick's
// import), colours compared with a small tolerance, and window geometry from xdotool.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace tesk::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
        return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
};

// Within 3 of each other in every channel.
bool near(const Rgb& a, const Rgb& b);

// A binary PPM (P6, 8 bits a channel) as ImageMagick writes it.
struct Image {
    int width = 0, height = 0;
    std::string pixels;
    Rgb at(int x, int y) const;
};

std::optional<Image> read_ppm(const std::filesystem::path& path);

// Values of `xdotool getwindowgeometry --shell`: X, Y, WIDTH, HEIGHT.
std::map<std::string, int> shell_values(const std::string& text);

}  // namespace tesk::testing
