#include "support/screen.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tesk::testing {

bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

Rgb Image::at(int x, int y) const {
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

}  // namespace tesk::testing
