/*
 * Loads a window's page and loads it again with a longer wait while it does not commit. A
 * FirstLoad holds the state and belongs to the view's load-changed handler, so disconnecting that
 * handler frees it. A timer and that handler share it: a commit ends the watch, and an overdue
 * timer either tries again or gives up.
 */
#include "first_load.h"

#include <cstdio>
#include <memory>

namespace tesk::host {
namespace {

struct FirstLoad {
    WebKitWebView* view = nullptr;  // not held: the watch ends with the view's handlers
    std::string label;
    std::string url;
    std::chrono::milliseconds wait{};
    int tries = 1;
    gulong committed_handler = 0;
    guint timer = 0;

    ~FirstLoad() {
        if (timer)
            g_source_remove(timer);
    }
};

void arm(FirstLoad& load);

// The watch's own handler goes, and with it the watch (its destroy notice frees it).
void end_watch(FirstLoad& load) { g_signal_handler_disconnect(load.view, load.committed_handler); }

gboolean commit_overdue(gpointer data) {
    auto& load = *static_cast<FirstLoad*>(data);
    // This source ends when the function returns, so its id is cleared first; the destructor then
    // has no timer to remove if end_watch frees `load` below.
    load.timer = 0;
    const long long waited = std::chrono::duration_cast<std::chrono::seconds>(load.wait).count();
    // The first load counts as a try: with four tries the waits are 10, 20, 40 and 80 seconds, so
    // it gives up after 150.
    if (load.tries >= k_first_load_tries) {
        std::fprintf(stderr,
                     "The page of the window \"%s\" has still not started after %d tries of %s (the last one "
                     "waited %lld s); the window stays as it is.\n",
                     load.label.c_str(), load.tries, load.url.c_str(), waited);
        // `load` may be gone after this call, so the message is printed before it.
        end_watch(load);
        return G_SOURCE_REMOVE;
    }
    std::fprintf(stderr,
                 "The page of the window \"%s\" had not started %lld s after its load of %s; loading it again.\n",
                 load.label.c_str(), waited, load.url.c_str());
    webkit_web_view_stop_loading(load.view);
    webkit_web_view_load_uri(load.view, load.url.c_str());
    ++load.tries;
    // Doubled before arm, which reads the wait for the new timer.
    load.wait *= 2;
    arm(load);
    return G_SOURCE_REMOVE;
}

void arm(FirstLoad& load) { load.timer = g_timeout_add(static_cast<guint>(load.wait.count()), commit_overdue, &load); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED)
        end_watch(*static_cast<FirstLoad*>(data));
}

}  // namespace

void load_watching_first_commit(WebKitWebView* view, std::string label, std::string url) {
    auto load = std::make_unique<FirstLoad>();
    load->view = view;
    load->label = std::move(label);
    load->url = std::move(url);
    load->wait = k_first_commit_wait;
    FirstLoad& watched = *load;
    // The handler is connected before the load starts, so no commit is missed. It takes ownership
    // here, and `watched` only refers to what it owns.
    watched.committed_handler = g_signal_connect_data(
        view, "load-changed", G_CALLBACK(on_load_changed), load.release(),
        +[](gpointer data, GClosure*) { delete static_cast<FirstLoad*>(data); }, GConnectFlags{});
    webkit_web_view_load_uri(view, watched.url.c_str());
    arm(watched);
}

}  // namespace tesk::host
