/*
 * Runs an application's windows on GTK and WebKitGTK and carries commands and events between their
 * pages and the App. create builds the shared web context and registers the channel scheme;
 * run_loop then runs the main loop until the last window closes. A page's request enters at
 * handle_call, is decoded and dispatched to the App, and its answer returns to the main thread for
 * finish_request. Events go the other way, through deliver_event. The window map is the shared
 * state: open_window adds to it, and a window's destroy signal removes from it.
 */
#include "gtk_runtime.h"

#include "app_impl.h"
#include "channel_message.h"
#include "host/url_origin.h"
#include "tesk/embedded.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

TESK_EMBEDDED(page_binding_js)

namespace tesk::host {
namespace {

constexpr const char* k_channel_scheme = "tesk-ipc";
// A call's body is read whole before anything runs; past this it is refused, unread.
constexpr std::size_t k_max_request_bytes = std::size_t{1} << 30;

// Queued closures; the main loop owns and frees them.
gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}
// GLib calls this when it drops the source, so the closure is freed even if it was queued but did
// not run.
void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Reads until end of stream, blocking the calling thread. A request with no body gives an empty
// vector, not an error.
Result<std::vector<std::uint8_t>> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> bytes;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream)
        return bytes;
    std::vector<std::uint8_t> chunk(64 * 1024);
    GError* error = nullptr;
    // Starts as success and takes the failure, so that success and failure alike leave the loop
    // through the one unref below.
    Result<void> outcome;
    while (true) {
        const gssize count = g_input_stream_read(stream, chunk.data(), chunk.size(), nullptr, &error);
        if (count < 0) {
            outcome = Error(ErrorKind::io, std::string("the command request cannot be read: ") + error->message);
            g_clear_error(&error);
            break;
        }
        if (count == 0)
            break;
        // Tested before appending, so the vector stays within the limit. Exactly 1 GiB passes:
        // 16384 full chunks of 65536 bytes fit, and one further byte is refused.
        if (bytes.size() + static_cast<std::size_t>(count) > k_max_request_bytes) {
            outcome = Error(ErrorKind::invalid_input, "the command request is larger than 1 GiB");
            break;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
    g_object_unref(stream);
    if (!outcome)
        return outcome.take_error();
    return bytes;
}

// Must run on the main thread, and once per request. The status is 200 whatever the answer, so a
// refusal can differ from a success only in the encoded body and content type.
void finish_request(WebKitURISchemeRequest* request, const std::string& allowed_origin, Answer answer) {
    ChannelResponse response = encode_channel_answer(std::move(answer));
    const std::size_t size = response.body.size();
    // WebKit reads the body after this function has returned, so the bytes move to the heap and
    // the GBytes deletes them with its last reference. The size is taken first because the move
    // empties response.body.
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(reply, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The answer is readable only by the page the call came from.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowed_origin.c_str());
    soup_message_headers_append(headers, "Content-Type", std::string(response.content_type).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    // These drop the local references only; the reply keeps the stream, and the stream keeps the
    // bytes, for as long as WebKit needs them.
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

// Holds the GLib and WebKit objects shared by the windows. The constructor leaves them null and
// create fills them in, hence the null checks in the destructor.
struct GtkRuntime::Native {
    GMainLoop* loop = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserScript* binding = nullptr;
    std::vector<guint> signal_sources;

    // The signal sources go first, since they hold a raw App pointer. Their ids are still valid
    // here because on_stop_signal keeps its source installed.
    ~Native() {
        for (guint source : signal_sources)
            g_source_remove(source);
        if (binding)
            webkit_user_script_unref(binding);
        if (context)
            g_object_unref(context);
        if (loop)
            g_main_loop_unref(loop);
    }
};

// One open window. Signal handlers hold its raw address, so it must stay where it was allocated
// until the destroy handler has run. GTK owns the two widgets, and nothing here frees them.
struct GtkRuntime::Window {
    GtkRuntime* runtime = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    NavigationHandler on_navigation;
};

namespace {

// Returning TRUE tells WebKit the decision has been made here; FALSE leaves it to the default.
// Without a navigation handler, navigations follow the default, as do response decisions.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto* window = static_cast<const GtkRuntime::Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Pages never open windows of their own: such a window would have no guard.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window->on_navigation)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (window->on_navigation(uri ? uri : ""))
        return FALSE;  // the default decision: go ahead
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The finish call collects the script's outcome, which is dropped: events are sent without waiting
// for a result.
void on_javascript_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value)
        g_object_unref(value);
    g_clear_error(&error);  // a page that is gone or still loading misses the event
}

// GLib calls this from the main loop, not inside the signal handler itself, so it may touch GTK.
// Keeping the source means that a second signal is handled too.
gboolean on_stop_signal(gpointer data) {
    static_cast<App*>(data)->close_all_windows();
    return G_SOURCE_CONTINUE;
}

}  // namespace

GtkRuntime::GtkRuntime(App& app) : m_app(app), m_native(std::make_unique<Native>()) {}

GtkRuntime::~GtkRuntime() {
    // Destroying a window makes its destroy handler erase the map entry, so the loop takes begin()
    // afresh each time and ends when the map is empty. It runs in the destructor's body, while
    // m_native still exists for quit_loop.
    while (!m_windows.empty())
        gtk_widget_destroy(m_windows.begin()->second->window);
}

Result<std::unique_ptr<GtkRuntime>> GtkRuntime::create(App& app) {
    // WebAssembly threads need SharedArrayBuffer, which JavaScriptCore offers only with this
    // option; the web processes read it from the environment when they start.
    ::setenv("JSC_useSharedArrayBuffer", "1", 1);
    if (!gtk_init_check(nullptr, nullptr))
        return Error(ErrorKind::unavailable, "the display cannot be opened (is DISPLAY set?)");

    TESK_TRY_ASSIGN(const std::filesystem::path data_dir, app.paths().local_data_dir());
    TESK_TRY_ASSIGN(const std::filesystem::path cache_dir, app.paths().cache_dir());
    std::unique_ptr<GtkRuntime> runtime(new GtkRuntime(app));
    Native& native = *runtime->m_native;
    native.loop = g_main_loop_new(nullptr, FALSE);

    const std::string webkit_data = (data_dir / "webkit").string();
    const std::string webkit_cache = (cache_dir / "webkit").string();
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", webkit_data.c_str(), "base-cache-directory", webkit_cache.c_str(), nullptr);
    native.context = webkit_web_context_new_with_website_data_manager(data_manager);
    // The context holds its own reference to the data manager.
    g_object_unref(data_manager);

    // The context keeps this raw pointer to the runtime. Returning the unique_ptr does not move
    // the object, so the pointer stays good for as long as the caller keeps the runtime.
    webkit_web_context_register_uri_scheme(
        native.context, k_channel_scheme,
        [](WebKitURISchemeRequest* request, gpointer data) { static_cast<GtkRuntime*>(data)->handle_call(request); },
        runtime.get(), nullptr);
    // The page and the channel have different origins, so a fetch between them is cross-origin.
    // WebKit needs the scheme marked for CORS as well as the allow-origin header set in
    // finish_request.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(native.context),
                                                                k_channel_scheme);

    const std::string binding(embedded::page_binding_js());
    // Injected at document start, the binding exists before the page's own scripts run. Frames
    // inside the page do not get it; the two null lists put no limit on the addresses.
    native.binding = webkit_user_script_new(binding.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);

    // A stop signal (a logout, a kill) closes the windows, so the normal exit path runs.
    native.signal_sources.push_back(g_unix_signal_add(SIGTERM, on_stop_signal, &app));
    native.signal_sources.push_back(g_unix_signal_add(SIGINT, on_stop_signal, &app));
    return runtime;
}

// Blocks until the loop quits. The closure is queued first and runs as the loop starts, because a
// quit before g_main_loop_run would have no effect.
void GtkRuntime::run_loop(std::function<void()> on_ready) {
    post_to_main([this, on_ready = std::move(on_ready)] {
        on_ready();
        // Set after on_ready, so a window that opens and closes during start-up does not end the
        // loop early. The check below then covers the case where no window is left.
        m_ready = true;
        if (m_windows.empty() && g_main_loop_is_running(m_native->loop))
            quit_loop();
    });
    g_main_loop_run(m_native->loop);
}

void GtkRuntime::quit_loop() { g_main_loop_quit(m_native->loop); }

// May be called from any thread. The task is queued even when the caller is on the main thread, so
// it never runs inside this call.
void GtkRuntime::post_to_main(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), free_posted);
}

// Both refusals come before any widget is made, so a failed call leaves nothing to undo. The label
// is the window's key and must be unique among open windows.
Result<void> GtkRuntime::open_window(WindowOptions options) {
    if (options.label.empty())
        return Error(ErrorKind::invalid_input, "a window needs a label");
    if (m_windows.count(options.label))
        return Error(ErrorKind::invalid_input, "a window labelled \"" + options.label + "\" is already open");

    auto entry = std::make_unique<Window>();
    entry->runtime = this;
    entry->label = options.label;
    entry->on_navigation = std::move(options.on_navigation);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(content, m_native->binding);
    // Both properties can be set only at construction, so the view is built with g_object_new. It
    // takes its own reference to the content manager.
    entry->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_native->context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(entry->view);
    // The page's console goes to standard output: the application's log of what the page said.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif

    entry->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(entry->window);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
    if (options.centred)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (options.inner_size) {
        // A window that cannot be resized takes its size from its content's request.
        if (options.resizable)
            gtk_window_set_default_size(window, options.inner_size->width, options.inner_size->height);
        else
            gtk_widget_set_size_request(GTK_WIDGET(entry->view), options.inner_size->width, options.inner_size->height);
    }
    // GTK treats a size request as a minimum, and asking on the view rather than the window makes
    // it apply to the content area.
    if (options.min_inner_size)
        gtk_widget_set_size_request(GTK_WIDGET(entry->view), options.min_inner_size->width,
                                    options.min_inner_size->height);
    if (options.background) {
        // GdkRGBA wants fractions while the CSS rule takes the numbers as they are: a red of 51
        // becomes 0.2 here and stays 51 in rgb(). Both the view and the window behind it are
        // coloured, so the area shows the colour before the page paints.
        const GdkRGBA colour{options.background->red / 255.0, options.background->green / 255.0,
                             options.background->blue / 255.0, 1.0};
        webkit_web_view_set_background_color(entry->view, &colour);
        GtkCssProvider* css = gtk_css_provider_new();
        const std::string rule = "window { background-color: rgb(" + std::to_string(options.background->red) + "," +
                                 std::to_string(options.background->green) + "," +
                                 std::to_string(options.background->blue) + "); }";
        gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(entry->window), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    gtk_container_add(GTK_CONTAINER(entry->window), GTK_WIDGET(entry->view));

    // Taken before entry is moved into the map. The move leaves the Window at the same address, so
    // the handlers may keep it.
    Window* raw = entry.get();
    g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(entry->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* closing = static_cast<Window*>(data);
                         // Must come before window_destroyed, which frees the Window that
                         // on_decide_policy would otherwise still be given.
                         g_signal_handlers_disconnect_by_data(closing->view, closing);
                         closing->runtime->window_destroyed(closing->label);
                     }),
                     raw);
    // Stored before the load starts, so that window_of_view can find the window when its page
    // sends a command.
    m_windows.emplace(options.label, std::move(entry));
    webkit_web_view_load_uri(raw->view, options.url.c_str());
    gtk_widget_show_all(raw->window);
    return ok();
}

bool GtkRuntime::has_window(std::string_view label) const { return m_windows.find(label) != m_windows.end(); }

// Success means the close has been queued, not done, so a command can close its own window and
// still return first. The name is copied for the later run and looked up again then, since the
// window may have gone by that time.
Result<void> GtkRuntime::close_window(std::string_view label) {
    if (!has_window(label))
        return Error(ErrorKind::not_found, "no window is labelled \"" + std::string(label) + "\"");
    post_to_main([this, name = std::string(label)] {
        if (const auto found = m_windows.find(name); found != m_windows.end())
            gtk_widget_destroy(found->second->window);
    });
    return ok();
}

void GtkRuntime::close_all_windows() {
    // With no window to destroy, window_destroyed would not be called, so the loop is stopped
    // directly.
    if (m_windows.empty()) {
        quit_loop();
        return;
    }
    // Each destroy erases an entry from m_windows, so the widgets are collected first instead of
    // destroying them while walking the map.
    std::vector<GtkWidget*> windows;
    for (const auto& [label, entry] : m_windows)
        windows.push_back(entry->window);
    for (GtkWidget* window : windows)
        gtk_widget_destroy(window);
}

// With windows a and b open, closing a leaves the loop running and closing b ends it. Before
// m_ready is set, the closure in run_loop makes that decision instead.
void GtkRuntime::window_destroyed(const std::string& label) {
    m_windows.erase(label);
    if (m_windows.empty() && m_ready)
        quit_loop();
}

// Compares addresses and returns null for an unknown view. The result is good only while that
// window stays open.
const GtkRuntime::Window* GtkRuntime::window_of_view(const void* view) const {
    for (const auto& [label, entry] : m_windows)
        if (entry->view == view)
            return entry.get();
    return nullptr;
}

// Sends the event to each window whose current address may listen, so a window that has navigated
// is judged by where it is now. Main thread only; both strings must be valid UTF-8.
void GtkRuntime::deliver_event(const std::string& event, const std::string& payload_json) {
    const auto& permissions = m_app.context().permissions.resolved;
    for (const auto& [label, entry] : m_windows) {
        const char* uri = webkit_web_view_get_uri(entry->view);
        if (!uri || !is_command_allowed(permissions, k_listen_key, uri, label, label))
            continue;
        GVariantBuilder arguments;
        // The entries become the variables event and payload in the script. Passing them as values
        // keeps quotes in the JSON from altering the script; a payload of {"n":1} arrives as a
        // seven-character string.
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
        g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
        webkit_web_view_call_async_javascript_function(
            entry->view, "const deliver = window.__TESK_HOST_DELIVER__; if (deliver) deliver(event, payload);", -1,
            g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, on_javascript_done, nullptr);
    }
}

// Checks and decodes a page's request, then hands it to the App. The window label and address are
// taken from the webview, not from what the request says about itself.
void GtkRuntime::handle_call(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const Window* window = view ? window_of_view(view) : nullptr;
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;

    // The answer may come long after this function returns. This reference keeps the request alive
    // until then, and the closure below releases it once the answer has been sent.
    g_object_ref(request);
    // Built before the checks so that refusals take the same path as answers. The origin is worked
    // out now, because the page may have navigated by the time the answer is ready.
    Responder responder([request, origin = url_origin(uri ? uri : "")](Answer answer) {
        // WebKit objects belong to the main thread; answers may come from any.
        auto* finish = new std::function<void()>([request, origin, answer = std::move(answer)]() mutable {
            finish_request(request, origin, std::move(answer));
            g_object_unref(request);
        });
        // Unlike post_to_main, this may run the closure at once when already on the main thread;
        // from another thread it is queued.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, finish, free_posted);
    });

    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
        return responder.reject("The command channel takes POST requests only.");
    if (!window)
        return responder.reject("The command came from a webview this application does not know.");
    Result<std::vector<std::uint8_t>> body = read_body(request);
    if (!body)
        return responder.reject(body.error().message());
    Result<ChannelRequest> call = decode_channel_request(body.value());
    if (!call)
        return responder.reject(call.error().message());

    // A missing address is not refused here but passed on as an error in the invocation. The
    // responder is moved in too, so from here on the answer is up to whoever holds the invocation.
    Invocation invocation{std::move(call.value().command),
                          std::move(call.value().args),
                          std::move(call.value().body),
                          std::move(call.value().headers),
                          window->label,
                          uri ? Result<std::string>(std::string(uri))
                              : Result<std::string>(Error(ErrorKind::unavailable, "the webview has no address")),
                          std::move(responder)};
    m_app.dispatch(std::move(invocation));
}

}  // namespace tesk::host
