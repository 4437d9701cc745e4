#include "app_impl.h"

#include <cstdio>
#include <exception>

namespace tesk::host {

// Every plug-in hears of it; one that throws is reported and does not keep the others from it.
void App::Impl::page_left(const std::string& label) {
    channel_parts.forget(label);
    channel_answers->forget(label);
    for (const PageLeftHandler& told : page_left_handlers) {
        try {
            told(*app, label);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "a plug-in failed to end what the page of %s made: %s\n", label.c_str(), e.what());
        }
    }
}

}  // namespace tesk::host
