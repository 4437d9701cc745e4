// Describing a window for App::open_window. Each window holds one webview.
//
// Thread rule: plain data, built on any thread; App::open_window takes it on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tesk::host {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

// Called on the main thread before every navigation of every frame of the window, with
// the requested address; false refuses it and the frame stays where it is.
using NavigationHandler = std::function<bool(const std::string& url)>;

struct WindowOptions {
    std::string label;  // unique among open windows
    std::string url;
    std::string title;
    std::optional<Size> inner_size;  // absent: the toolkit's default
    std::optional<Size> min_inner_size;
    bool resizable = true;
    bool centred = false;
    std::optional<Rgb> background;    // window and webview; absent: the toolkit's default
    NavigationHandler on_navigation;  // empty: every navigation is allowed
};

}  // namespace tesk::host
