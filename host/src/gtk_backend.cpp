// The GTK 3 + WebKitGTK back end: the display, the main loop, windows with their webviews,
// the channel's private scheme and event delivery. The only file of the host that includes
// GTK; it does native work only and leaves every check to App.
#include "backend.h"
#include "channel_message.h"
#include "first_load.h"
#include "host/url_origin.h"
#include "tesk/embedded.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

TESK_EMBEDDED(page_binding_js)
TESK_EMBEDDED(page_reload_keys_js)

namespace tesk::host {
namespace {

constexpr const char* k_channel_scheme = "tesk-ipc";

// Queued closures; the main loop owns and frees them.
gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}
void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The body's length when the request or its stream tells it; nothing otherwise.
std::optional<std::uint64_t> stated_length(WebKitURISchemeRequest* request, GInputStream* stream) {
    SoupMessageHeaders* fields = webkit_uri_scheme_request_get_http_headers(request);
    if (const goffset stated = fields ? soup_message_headers_get_content_length(fields) : 0; stated > 0)
        return static_cast<std::uint64_t>(stated);
    if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream)))
        return std::nullopt;
    GSeekable* seekable = G_SEEKABLE(stream);
    const goffset start = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr))
        return std::nullopt;
    const goffset end = g_seekable_tell(seekable);
    if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr) || end < start)
        return std::nullopt;
    return static_cast<std::uint64_t>(end - start);
}

// Reads into `into` from `offset` up to its end; the count read, or the failure.
Result<std::size_t> read_some(GInputStream* stream, std::vector<std::uint8_t>& into, std::size_t offset) {
    GError* error = nullptr;
    const gssize count = g_input_stream_read(stream, into.data() + offset, into.size() - offset, nullptr, &error);
    if (count < 0) {
        Error failed(ErrorKind::io, std::string("the command request cannot be read: ") + error->message);
        g_clear_error(&error);
        return failed;
    }
    return static_cast<std::size_t>(count);
}

// Reads the whole body into one buffer of its own size: a body of stated length straight into
// it, anything else in blocks joined at the end, so a large value is never held in a buffer
// grown by doubling (up to three times its size while it grows). A body past the limit the
// call's address allows (channel_body_limit) is refused unread, or as soon as the bytes read
// pass it.
Result<std::vector<std::uint8_t>> read_body(WebKitURISchemeRequest* request, const std::string& address) {
    const std::uint64_t limit = channel_body_limit(address);
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream)
        return std::vector<std::uint8_t>();
    std::unique_ptr<GInputStream, decltype(&g_object_unref)> held(stream, g_object_unref);
    const std::optional<std::uint64_t> stated = stated_length(request, stream);
    if (stated && *stated > limit)
        return channel_body_too_large(address);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stated.value_or(0)));
    std::size_t used = 0;
    while (used < bytes.size()) {
        TESK_TRY_ASSIGN(const std::size_t count, read_some(stream, bytes, used));
        if (count == 0)
            break;
        used += count;
    }
    bytes.resize(used);
    // What the length did not tell (or all of it, when none was stated).
    constexpr std::size_t k_block = std::size_t{1} << 20;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::size_t total = used;
    for (bool ended = false; !ended;) {
        // Each block filled before the next, so none holds room it does not use.
        std::vector<std::uint8_t> block(k_block);
        std::size_t filled = 0;
        while (filled < block.size()) {
            TESK_TRY_ASSIGN(const std::size_t count, read_some(stream, block, filled));
            if (count == 0) {
                ended = true;
                break;
            }
            filled += count;
        }
        total += filled;
        if (total > limit)
            return channel_body_too_large(address);
        block.resize(filled);
        if (filled > 0)
            blocks.push_back(std::move(block));
    }
    if (!blocks.empty()) {
        bytes.reserve(total);
        for (std::vector<std::uint8_t>& block : blocks) {
            bytes.insert(bytes.end(), block.begin(), block.end());
            std::vector<std::uint8_t>().swap(block);
        }
    }
    return bytes;
}

void finish_request(WebKitURISchemeRequest* request, const std::string& allowed_origin, Answer answer) {
    auto* response = new ChannelResponse(encode_channel_answer(std::move(answer)));
    const std::span<const std::uint8_t> body = response->body();
    const std::size_t size = body.size();
    GBytes* bytes = g_bytes_new_with_free_func(
        body.data(), size, [](gpointer data) { delete static_cast<ChannelResponse*>(data); }, response);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(reply, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The answer is readable only by the page the call came from.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowed_origin.c_str());
    soup_message_headers_append(headers, "Content-Type", std::string(response->content_type).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

struct Native {
    GMainLoop* loop = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserScript* binding = nullptr;
    WebKitUserScript* reload_keys = nullptr;
    std::vector<guint> signal_sources;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() {
        for (guint source : signal_sources)
            g_source_remove(source);
        if (binding)
            webkit_user_script_unref(binding);
        if (reload_keys)
            webkit_user_script_unref(reload_keys);
        if (context)
            g_object_unref(context);
        if (loop)
            g_main_loop_unref(loop);
    }
};

class GtkBackend;

struct Window {
    GtkBackend* backend = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    NavigationHandler on_navigation;
    bool closing = false;  // waiting for its page to finish before it is destroyed
};

// The event a closing window's page gets: its listeners hand what they still have to write to
// the event's waitUntil, and the host waits for all of it (allSettled: a failed write is the
// page's to report) before it destroys the window. A page that listens for nothing answers at once.
constexpr const char* k_page_closing_script =
    "const waits = [];"
    "const detail = Object.freeze({ waitUntil(work) { waits.push(Promise.resolve(work)); } });"
    "window.dispatchEvent(new CustomEvent('tesk-host-close', { detail }));"
    "await Promise.allSettled(waits);"
    "return true;";

// One window waiting for its page. The page's answer (or its failure, or the cancel after the
// limit) always comes back once, and frees this; the limit's timer only ends the wait.
struct PageFinish {
    GtkBackend* backend = nullptr;  // null once the back end has gone
    std::string label;
    std::chrono::milliseconds limit{};
    GCancellable* cancellable = g_cancellable_new();
    guint timer = 0;
    bool ended = false;

    PageFinish() = default;
    PageFinish(const PageFinish&) = delete;
    PageFinish& operator=(const PageFinish&) = delete;
    ~PageFinish() { g_object_unref(cancellable); }
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto* window = static_cast<const Window*>(data);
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

void on_javascript_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value)
        g_object_unref(value);
    g_clear_error(&error);  // a page that is gone or still loading misses the event
}

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(BackendEvents& events) : m_events(events) {}

    ~GtkBackend() override {
        m_closing = true;
        for (PageFinish* finish : m_finishing) {
            finish->backend = nullptr;
            finish->ended = true;
            if (finish->timer)
                g_source_remove(std::exchange(finish->timer, 0));
            g_cancellable_cancel(finish->cancellable);
        }
        m_finishing.clear();
        while (!m_windows.empty())
            gtk_widget_destroy(m_windows.begin()->second->window);
    }
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    Result<void> start(const PathResolver& paths);

    void run_loop() override { g_main_loop_run(m_native.loop); }
    void quit_loop() override { g_main_loop_quit(m_native.loop); }
    void post_to_main(std::function<void()> task) override {
        g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), free_posted);
    }

    Result<void> open_window(WindowOptions options) override;
    bool has_window(std::string_view label) const override { return m_windows.find(label) != m_windows.end(); }
    std::vector<std::string> window_labels() const override {
        std::vector<std::string> labels;
        for (const auto& [label, entry] : m_windows)
            labels.push_back(label);
        return labels;
    }
    void destroy_window(std::string_view label) override {
        if (const auto found = m_windows.find(label); found != m_windows.end())
            gtk_widget_destroy(found->second->window);
    }
    std::optional<std::string> page_url(std::string_view label) const override {
        const auto found = m_windows.find(label);
        const char* uri = found == m_windows.end() ? nullptr : webkit_web_view_get_uri(found->second->view);
        return uri ? std::optional<std::string>(uri) : std::nullopt;
    }
    void send_event(std::string_view label, const std::string& event, const std::string& payload_json) override;
    void focus_window(std::string_view label) override {
        const auto found = m_windows.find(label);
        GdkWindow* native = found == m_windows.end() ? nullptr : gtk_widget_get_window(found->second->window);
        if (native)
            gdk_window_focus(native, GDK_CURRENT_TIME);
    }
    void choose_save_path(const SaveDialogRequest& request, SavePathChosen done) override;
    void close_window_after_page(std::string_view label, std::chrono::milliseconds limit) override;

    // The user asked the window to close; App decides how.
    bool close_asked(const std::string& label) {
        if (!m_closing)
            m_events.close_requested(label);
        return true;  // the window stays until it is destroyed
    }
    // The page answered, or the limit passed: the window goes, unless it went another way.
    void page_finished(PageFinish& finish) {
        if (finish.ended)
            return;
        finish.ended = true;
        finish.backend = nullptr;
        if (finish.timer)
            g_source_remove(std::exchange(finish.timer, 0));
        m_finishing.erase(&finish);
        if (const auto found = m_windows.find(finish.label); found != m_windows.end() && found->second->closing)
            gtk_widget_destroy(found->second->window);
    }

    // A new document is in the window (after a navigation or a reload): the one before is gone.
    void page_committed(const std::string& label) {
        if (!m_closing)
            m_events.page_left(label);
    }
    // A copy: the label's owner is erased here.
    void window_destroyed(std::string label) {
        m_windows.erase(label);
        if (!m_closing)
            m_events.window_closed(label);
    }
    void handle_call(WebKitURISchemeRequest* request);

private:
    const Window* window_of_view(const WebKitWebView* view) const {
        for (const auto& [label, entry] : m_windows)
            if (entry->view == view)
                return entry.get();
        return nullptr;
    }

    BackendEvents& m_events;
    Native m_native;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
    bool m_closing = false;             // the back end is going away; its windows close unreported
    std::set<PageFinish*> m_finishing;  // the windows waiting for their pages
};

void on_page_closing_answered(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PageFinish> finish(static_cast<PageFinish*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value)
        g_object_unref(value);
    // A page that is gone, still loading or failed its script has nothing more to write.
    g_clear_error(&error);
    if (finish->backend)
        finish->backend->page_finished(*finish);
}

gboolean on_page_finish_limit(gpointer data) {
    auto* finish = static_cast<PageFinish*>(data);
    finish->timer = 0;
    std::fprintf(stderr,
                 "The page of the window \"%s\" did not finish writing within %lld ms; the window closes "
                 "without waiting for it.\n",
                 finish->label.c_str(), static_cast<long long>(finish->limit.count()));
    // Destroying the window may end the page's call at once, and its answer frees `finish`:
    // the cancellable is held here so the cancel never reaches through freed memory.
    GCancellable* cancellable = G_CANCELLABLE(g_object_ref(finish->cancellable));
    if (finish->backend)
        finish->backend->page_finished(*finish);
    g_cancellable_cancel(cancellable);  // its answer, when it comes, frees `finish`
    g_object_unref(cancellable);
    return G_SOURCE_REMOVE;
}

void GtkBackend::close_window_after_page(std::string_view label, std::chrono::milliseconds limit) {
    const auto found = m_windows.find(label);
    if (found == m_windows.end() || found->second->closing)
        return;
    Window& window = *found->second;
    window.closing = true;
    // Gone from the screen at once; the page goes on running until it has answered. The
    // webview reports its page hidden, as a closed window's page is.
    gtk_widget_hide(window.window);
    auto* finish = new PageFinish();
    finish->backend = this;
    finish->label = window.label;
    finish->limit = limit;
    m_finishing.insert(finish);
    finish->timer = g_timeout_add(static_cast<guint>(limit.count()), on_page_finish_limit, finish);
    webkit_web_view_call_async_javascript_function(window.view, k_page_closing_script, -1, nullptr, nullptr, nullptr,
                                                   finish->cancellable, on_page_closing_answered, finish);
}

gboolean on_stop_signal(gpointer data) {
    static_cast<BackendEvents*>(data)->stop_requested();
    return G_SOURCE_CONTINUE;
}

// The desktop entry finds the application's windows by their class (StartupWMClass) and its
// icon by name in the icon theme: both are the identifier. A development build keeps its
// icons beside the program; an installed one under the prefix's share/icons, two folders up
// from lib/<name>/.
void name_the_application(const PathResolver& paths) {
    gdk_set_program_class(paths.identifier().c_str());
    if (Result<std::filesystem::path> resources = paths.resource_dir()) {
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        gtk_icon_theme_append_search_path(theme, (resources.value() / "icons").c_str());
        const std::filesystem::path installed = (resources.value() / "../../share/icons").lexically_normal();
        gtk_icon_theme_append_search_path(theme, installed.c_str());
    }
    gtk_window_set_default_icon_name(paths.identifier().c_str());
}

Result<void> GtkBackend::start(const PathResolver& paths) {
    name_the_application(paths);
    TESK_TRY_ASSIGN(const std::filesystem::path data_dir, paths.local_data_dir());
    TESK_TRY_ASSIGN(const std::filesystem::path cache_dir, paths.cache_dir());
    m_native.loop = g_main_loop_new(nullptr, FALSE);

    const std::string webkit_data = (data_dir / "webkit").string();
    const std::string webkit_cache = (cache_dir / "webkit").string();
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", webkit_data.c_str(), "base-cache-directory", webkit_cache.c_str(), nullptr);
    m_native.context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    webkit_web_context_register_uri_scheme(
        m_native.context, k_channel_scheme,
        [](WebKitURISchemeRequest* request, gpointer data) { static_cast<GtkBackend*>(data)->handle_call(request); },
        this, nullptr);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(m_native.context), k_channel_scheme);

    const std::string binding(embedded::page_binding_js());
    m_native.binding = webkit_user_script_new(binding.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    const std::string reload_keys(embedded::page_reload_keys_js());
    m_native.reload_keys = webkit_user_script_new(reload_keys.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);

    // A stop signal (a logout, a kill) closes the windows, so the normal exit path runs.
    m_native.signal_sources.push_back(g_unix_signal_add(SIGTERM, on_stop_signal, &m_events));
    m_native.signal_sources.push_back(g_unix_signal_add(SIGINT, on_stop_signal, &m_events));
    return ok();
}

// ---- what the page is told of its compositing -------------------------------------------
// The page's dialogs draw glass (a card over a blur of the page) only where the blur is really
// drawn; the webview accepts the style and draws fast either way, so the page cannot tell. The
// host can: whether the webview composites on the GPU, and the GL renderer a context on the
// window gets (a software rasteriser such as llvmpipe names itself). The answer becomes a frozen
// global the page reads before any script runs.

// The renderer of a GL context made on the window's screen; empty when the display gives none.
// The context is made on a throwaway window that is never shown: a GdkWindow that has had a GL
// context paints through GL from then on, and the webview's window then shows nothing on X11.
std::string screen_gl_renderer(GtkWidget* window) {
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_screen(GTK_WINDOW(probe), gtk_widget_get_screen(window));
    gtk_widget_realize(probe);
    std::string renderer;
    if (GdkWindow* gdk_window = gtk_widget_get_window(probe)) {
        GError* error = nullptr;
        GdkGLContext* context = gdk_window_create_gl_context(gdk_window, &error);
        if (context && gdk_gl_context_realize(context, &error)) {
            gdk_gl_context_make_current(context);
            if (const GLubyte* text = glGetString(GL_RENDERER))
                renderer = reinterpret_cast<const char*>(text);
            gdk_gl_context_clear_current();
        }
        g_clear_error(&error);
        if (context)
            g_object_unref(context);
    }
    gtk_widget_destroy(probe);
    return renderer;
}

bool webview_composites_on_gpu(WebKitSettings* settings) {
    const char* disabled = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    if (disabled && *disabled && std::string_view(disabled) != "0")
        return false;
    return webkit_settings_get_hardware_acceleration_policy(settings) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

void tell_page_its_compositing(WebKitWebView* view, GtkWidget* window) {
    const nlohmann::json said = {
        {"accelerated", webview_composites_on_gpu(webkit_web_view_get_settings(view))},
        {"glRenderer", screen_gl_renderer(window)},
    };
    const std::string source = "Object.defineProperty(window, '__TESK_HOST_COMPOSITING__', {value: Object.freeze(" +
                               said.dump(-1, ' ', true) + ")});";
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
}

void save_dialog_answered(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<SavePathChosen> done(static_cast<SavePathChosen*>(data));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file_name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(file_name);
            g_free(file_name);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)(std::move(chosen));
}

// The dialog's size: comfortable on a large screen, inside the work area of a small one
// (800 x 600 included), with room left for the window frame.
void fit_dialog_to_screen(GtkWidget* dialog) {
    constexpr int k_width = 760, k_height = 520, k_margin = 40;
    int width = k_width, height = k_height;
    GdkDisplay* display = gdk_display_get_default();
    if (GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        monitor || (display && (monitor = gdk_display_get_monitor(display, 0)))) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        width = std::max(320, std::min(width, area.width - k_margin));
        height = std::max(240, std::min(height, area.height - k_margin));
    }
    // The chooser restores a size of its own as it is shown, so the size is set after that.
    gtk_window_resize(GTK_WINDOW(dialog), width, height);
}

// Not run modally: the loop keeps serving the windows and other dialogs meanwhile.
void GtkBackend::choose_save_path(const SaveDialogRequest& request, SavePathChosen done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.empty() ? nullptr : request.title.c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (request.folder)
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request.folder->c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), request.suggested_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(save_dialog_answered), new SavePathChosen(std::move(done)));
    gtk_widget_show(dialog);
    fit_dialog_to_screen(dialog);
}

Result<void> GtkBackend::open_window(WindowOptions options) {
    auto entry = std::make_unique<Window>();
    entry->backend = this;
    entry->label = options.label;
    entry->on_navigation = std::move(options.on_navigation);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(content, m_native.binding);
    webkit_user_content_manager_add_script(content, m_native.reload_keys);
    entry->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_native.context, "user-content-manager", content, nullptr));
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
    if (options.min_inner_size)
        gtk_widget_set_size_request(GTK_WIDGET(entry->view), options.min_inner_size->width,
                                    options.min_inner_size->height);
    if (options.background) {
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

    // No native tooltips: the page draws its own hints. The webview's own is a separate window
    // over the page that takes the next click. Its class handler shows the page's title text,
    // so the query stops here, before that handler runs.
    g_signal_connect(entry->view, "query-tooltip",
                     G_CALLBACK(+[](GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) -> gboolean {
                         g_signal_stop_emission_by_name(view, "query-tooltip");
                         return FALSE;
                     }),
                     nullptr);

    Window* raw = entry.get();
    g_signal_connect(entry->view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(entry->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             const auto* committed = static_cast<const Window*>(data);
                             committed->backend->page_committed(committed->label);
                         }
                     }),
                     raw);
    // A page that fails to load shows the engine's error page; the line says which and why.
    g_signal_connect(
        entry->view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) -> gboolean {
            const bool stopped = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                 g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                 WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
            if (!stopped)
                std::fprintf(stderr, "The page of the window \"%s\" could not load %s (%s).\n",
                             static_cast<const Window*>(data)->label.c_str(), uri ? uri : "",
                             error ? error->message : "no reason given");
            return FALSE;
        }),
        raw);
    // A page whose web process ended shows nothing from then on and says nothing more; without
    // this line a start that never reaches its page looks like a hang.
    g_signal_connect(entry->view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                                           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                               ? "went over its memory limit"
                                               : "was ended";
                         std::fprintf(stderr, "The page of the window \"%s\" stopped: its web process %s.\n",
                                      static_cast<const Window*>(data)->label.c_str(), why);
                     }),
                     raw);
    g_signal_connect(entry->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         const auto* asked = static_cast<const Window*>(data);
                         return asked->backend->close_asked(asked->label);
                     }),
                     raw);
    g_signal_connect(entry->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* closing = static_cast<Window*>(data);
                         g_signal_handlers_disconnect_by_data(closing->view, closing);
                         closing->backend->window_destroyed(closing->label);
                     }),
                     raw);
    m_windows.emplace(options.label, std::move(entry));
    tell_page_its_compositing(raw->view, raw->window);
    load_watching_first_commit(raw->view, options.label, options.url);
    gtk_widget_show_all(raw->window);
    return ok();
}

void GtkBackend::send_event(std::string_view label, const std::string& event, const std::string& payload_json) {
    const auto found = m_windows.find(label);
    if (found == m_windows.end())
        return;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // The arguments are owned here and let go of after the call: WebKit does not take the
    // builder's floating reference, and a large payload (a document) would stay behind.
    GVariant* call_arguments = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(
        found->second->view, "const deliver = window.__TESK_HOST_DELIVER__; if (deliver) deliver(event, payload);", -1,
        call_arguments, nullptr, nullptr, nullptr, on_javascript_done, nullptr);
    g_variant_unref(call_arguments);
}

void GtkBackend::handle_call(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const Window* window = view ? window_of_view(view) : nullptr;
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* address = webkit_uri_scheme_request_get_uri(request);

    // The request lives until it is answered and until its body has been read.
    std::shared_ptr<WebKitURISchemeRequest> held(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                                                 [](WebKitURISchemeRequest* r) { g_object_unref(r); });
    Responder responder([held, origin = url_origin(uri ? uri : "")](Answer answer) {
        // WebKit objects belong to the main thread; answers may come from any.
        auto* finish = new std::function<void()>([held, origin, answer = std::move(answer)]() mutable {
            finish_request(held.get(), origin, std::move(answer));
        });
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, finish, free_posted);
    });
    SoupMessageHeaders* fields = webkit_uri_scheme_request_get_http_headers(request);
    const auto field = [fields](const char* name) -> std::optional<std::string> {
        const char* value = fields ? soup_message_headers_get_one(fields, name) : nullptr;
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    m_events.call_arrived(ChannelCall{
        method ? method : "",
        window ? std::optional<std::string>(window->label) : std::nullopt,
        uri ? Result<std::string>(std::string(uri))
            : Result<std::string>(Error(ErrorKind::unavailable, "the webview has no address")),
        field("Origin"),
        field("Referer"),
        [held, address = std::string(address ? address : "")] { return read_body(held.get(), address); },
        std::move(responder),
        address ? address : "",
    });
}

}  // namespace

Result<std::unique_ptr<Backend>> create_gtk_backend(const PathResolver& paths, BackendEvents& events) {
    // WebAssembly threads need SharedArrayBuffer, which JavaScriptCore offers only with this
    // option; the web processes read it from the environment when they start.
    ::setenv("JSC_useSharedArrayBuffer", "1", 1);
    // The windows' instance name (X11) and application id (Wayland), before GTK reads it.
    g_set_prgname(paths.identifier().c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return Error(ErrorKind::unavailable, "the display cannot be opened (is DISPLAY set?)");
    auto backend = std::make_unique<GtkBackend>(events);
    TESK_TRY(backend->start(paths));
    return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace tesk::host
