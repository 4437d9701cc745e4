/*
 * Gathers plug-ins, handlers and states in a builder, hands them to an App, and drives the back
 * end's loop until no window is left or a setup step fails. A page's call enters at call_arrived,
 * which turns away foreign callers, decodes the request and joins its parts; dispatch then asks
 * the permission tables and runs the plug-in's or the application's handler. Other threads reach
 * the main thread through post, which refuses work once loop_running is cleared under loop_mutex.
 * The back end is made in run, so window methods test for it first.
 */
#include "host/app.h"

#include "app_impl.h"
#include "channel_message.h"
#include "exception_text.h"
#include "host/url_origin.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace tesk::host {
namespace {

// Falls back to the raw name when demangling fails. The demangled text is malloc'd by the runtime,
// hence the free, which also accepts the null of a failure.
std::string type_name(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

// Enough workers that a few slow command tasks never hold up the others.
Executor::Options executor_options() {
    // hardware_concurrency may answer 0 when the count is unknown, so two is the floor; the next
    // line caps it at eight. Thus 0 gives 2 workers, 6 gives 6 and 32 gives 8.
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    return {std::min<std::size_t>(cores, 8), 16};
}

Error loop_not_running() { return Error(ErrorKind::unavailable, "the event loop is not running"); }

// Runs the handler that owns the call; a handler that throws is answered as having ended
// abnormally, and the loop goes on.
bool run_handler(const CommandHandler& handler, App& app, Invocation& invocation, const std::string& key) {
    try {
        return handler(app, invocation);
    } catch (...) {
        invocation.responder.reject("The command " + key +
                                    " ended abnormally: " + describe_exception(std::current_exception()));
        // True means the call has an answer; false would make dispatch reject it again as not
        // found.
        return true;
    }
}

// The origin of the document that made the call, when it is not the window's own page: a
// frame inside the page may post to the channel itself. The binding's calls carry the
// page's Origin; a sandboxed frame's Origin is "null", and a call made without CORS carries
// none. A Referer, when present, names the calling document, which for a frame of a local
// scheme (about:srcdoc, blob:, data:) is not a web address of the page's origin.
std::optional<std::string> foreign_caller(const ChannelCall& call) {
    if (!call.page_url)
        return std::nullopt;  // the command's own check reports the unknown address
    const std::string page_origin = url_origin(call.page_url.value());
    if (!call.origin_field)
        return std::string("null");
    if (*call.origin_field != page_origin)
        return *call.origin_field;
    if (call.referer_field) {
        // A matching Origin is not enough: a call whose Referer is "about:srcdoc" comes from a
        // frame inside the page, so it is reported as "null" even though its Origin equals the
        // page's.
        const std::string& referer = *call.referer_field;
        const bool web_address = referer.rfind("http://", 0) == 0 || referer.rfind("https://", 0) == 0;
        if (!web_address)
            return std::string("null");
        if (url_origin(referer) != page_origin)
            return url_origin(referer);
    }
    return std::nullopt;
}

}  // namespace

// One state per type: emplace leaves an existing entry alone, so a second insert of the same type
// fails and the first state stays in place.
Result<void> StateMap::insert(const std::type_info& type, std::shared_ptr<void> state) {
    std::lock_guard lock(m_mutex);
    if (!m_states.emplace(std::type_index(type), std::move(state)).second)
        return Error(ErrorKind::invalid_input, "state for type '" + type_name(type) + "' is already being managed");
    return ok();
}

// Hands out a shared pointer, so the state found stays alive after the lock is released, even if
// the map is destroyed meanwhile. Null when the type has no state.
std::shared_ptr<void> StateMap::find(const std::type_info& type) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_states.find(std::type_index(type));
    return found == m_states.end() ? nullptr : found->second;
}

// A later plug-in of the same name replaces the earlier one whole. The erase branches matter then:
// without them the new handler would run beside the old plug-in's setup or page-left step.
AppBuilder& AppBuilder::plugin(Plugin plugin) {
    m_plugins[plugin.name] = std::move(plugin.handler);
    if (plugin.setup)
        m_plugin_setups[plugin.name] = std::move(plugin.setup);
    else
        m_plugin_setups.erase(plugin.name);
    if (plugin.page_left)
        m_plugin_page_left[plugin.name] = std::move(plugin.page_left);
    else
        m_plugin_page_left.erase(plugin.name);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
    m_setup = std::move(step);
    return *this;
}

// Empties the builder into the new application. The identifier is tested before anything is moved
// out, so a refused build leaves the registered plug-ins, handlers and states in the builder.
Result<std::unique_ptr<App>> AppBuilder::build(Context context, std::vector<std::string> args) {
    if (context.config.identifier.empty())
        return Error(ErrorKind::invalid_input, "the application has no identifier");
    std::vector<SetupStep> plugin_setups;
    for (auto& [name, step] : m_plugin_setups)
        plugin_setups.push_back(std::move(step));
    m_plugin_setups.clear();
    auto impl =
        std::make_unique<App::Impl>(std::move(context), std::move(args), std::move(m_states), std::move(m_plugins),
                                    std::move(m_handler), std::move(m_setup), std::move(plugin_setups));
    for (auto& [name, handler] : m_plugin_page_left)
        impl->page_left_handlers.push_back(std::move(handler));
    m_plugin_page_left.clear();
    // The old map now belongs to the application; a fresh one keeps the builder from holding a
    // null pointer.
    m_states = std::make_unique<StateMap>();
    return std::unique_ptr<App>(new App(std::move(impl)));
}

// Members are initialised in the order app_impl.h declares them, not the order written here.
// `paths` reads the identifier from the member `context`, since `c` has been moved from, so
// `context` must stay declared before `paths`.
App::Impl::Impl(Context c, std::vector<std::string> a, std::unique_ptr<StateMap> s,
                std::map<std::string, CommandHandler> p, CommandHandler h, SetupStep setup_step,
                std::vector<SetupStep> plugin_setup_steps)
    : context(std::move(c)),
      args(std::move(a)),
      paths(context.config.identifier),
      states(std::move(s)),
      plugins(std::move(p)),
      handler(std::move(h)),
      setup(std::move(setup_step)),
      plugin_setups(std::move(plugin_setup_steps)),
      executor(std::make_unique<Executor>(executor_options())) {}

App::Impl::~Impl() = default;

// The lock spans both the test and the queuing, so run cannot mark the loop as ended and drop the
// back end in between. As the mutex is not recursive, post_to_main must queue the task and not run
// it in place, or a task that posts again would lock up.
Result<void> App::Impl::post(std::function<void()> task) {
    std::lock_guard lock(loop_mutex);
    if (!loop_running)
        return loop_not_running();
    backend->post_to_main(std::move(task));
    return ok();
}

// Permission is judged at each delivery against the address the window shows now, so a page that
// has navigated away from an allowed address stops receiving events. Windows without a known
// address are passed over.
void App::Impl::deliver_event(const std::string& event, const std::string& payload_json) {
    for (const std::string& label : backend->window_labels()) {
        const std::optional<std::string> page = backend->page_url(label);
        if (page && is_command_allowed(context.permissions.resolved, k_listen_key, *page, label, label))
            backend->send_event(label, event, payload_json);
    }
}

// The cheap tests of method, window and caller come before read_body, so a refused call's body is
// never read. Each early return answers the responder first, as the page is waiting for it.
void App::Impl::call_arrived(ChannelCall call) {
    const Responder& responder = call.responder;
    if (call.method != "POST")
        return responder.reject("The command channel takes POST requests only.");
    if (!call.window_label)
        return responder.reject("The command came from a webview this application does not know.");
    if (const std::optional<std::string> caller = foreign_caller(call))
        return responder.reject("Refused: the page at " + *caller + " is not this app's page.");
    Result<std::vector<std::uint8_t>> body = call.read_body();
    if (!body)
        return responder.reject(body.error().message());
    Result<ChannelRequest> request = decode_channel_request(call.address, std::move(body.value()));
    if (!request)
        return responder.reject(request.error().message());
    // A request for a further piece of a held answer ends here and runs no command. The piece is
    // looked up under the calling window's own label.
    if (const std::optional<ChannelAnswerPart> wanted = request.value().answer_part) {
        Result<std::vector<std::uint8_t>> part = channel_answers->part(*call.window_label, *wanted);
        if (!part)
            return responder.reject(part.error().message());
        return responder.resolve_bytes(std::move(part.value()));
    }
    if (request.value().part) {
        // A call the page may not make is refused at its first part, before its value is held.
        if (request.value().part->index == 0)
            if (const std::optional<std::string> refusal =
                    command_refusal(request.value().command, call.page_url, *call.window_label))
                return responder.reject(*refusal);
        // While take yields no whole request, the part is acknowledged with null and nothing runs.
        // For a call in three parts, two get null and the completing one replaces `request` and
        // goes on below. dispatch then checks permission again, so a page that has changed address
        // since the first part is judged anew.
        Result<std::optional<ChannelRequest>> whole =
            channel_parts.take(*call.window_label, std::move(request.value()));
        if (!whole)
            return responder.reject(whole.error().message());
        if (!whole.value())
            return responder.resolve(nullptr);
        request = std::move(*whole.value());
    }
    // A large bytes answer goes back in parts, fetched by the page (channel_parts.h).
    Responder answering([answers = channel_answers, window = *call.window_label, page = call.responder](Answer answer) {
        page.answer(answers->hold(window, std::move(answer)));
    });
    // Moves the pieces out of `request` and `call`, so nothing below may read them. The responder
    // above took its own copy of the window label before the label is moved here.
    app->dispatch(Invocation{std::move(request.value().command), std::move(request.value().args),
                             std::move(request.value().body), std::move(request.value().headers),
                             std::move(*call.window_label), std::move(call.page_url), std::move(answering),
                             std::move(request.value().duplicated_members), std::move(request.value().header_text)});
}

// Until `ready` is set, closing the last window does not end the loop, so a setup step may close
// one window and then open another. run makes the same empty-list test itself once the steps are
// over.
void App::Impl::window_closed(const std::string& label) {
    page_left(label);
    if (ready && backend && backend->window_labels().empty())
        backend->quit_loop();
}

void App::Impl::stop_requested() { app->close_all_windows(); }

void App::Impl::close_requested(const std::string& label) {
    if (backend && backend->has_window(label))
        backend->close_window_after_page(label, k_page_finish_limit);
}

// call_arrived and stop_requested go through this back pointer, so it must be set before the back
// end can report anything.
App::App(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) { m_impl->app = this; }

App::~App() {
    // In this order: no new tasks and the running ones ended, as they may still hold the
    // application; then the states, whose own ending may still hand work to the executor
    // (which drops it) or look for each other (and find none); the executor goes last.
    m_impl->executor->shutdown();
    // states() dereferences this pointer, so an empty map takes its place before the old one is
    // destroyed; a state that looks for another while ending then gets null from find.
    std::unique_ptr<StateMap> ending = std::exchange(m_impl->states, std::make_unique<StateMap>());
    ending.reset();
}

const Context& App::context() const { return m_impl->context; }
const std::vector<std::string>& App::args() const { return m_impl->args; }
const PathResolver& App::paths() const { return m_impl->paths; }
Executor& App::executor() { return *m_impl->executor; }
StateMap& App::states() const { return *m_impl->states; }

// Labels are the key for every later lookup, so an empty or already open one is refused before the
// back end sees it.
Result<void> App::open_window(WindowOptions options) {
    Backend* backend = m_impl->backend.get();
    if (!backend)
        return loop_not_running();
    if (options.label.empty())
        return Error(ErrorKind::invalid_input, "a window needs a label");
    if (backend->has_window(options.label))
        return Error(ErrorKind::invalid_input, "a window labelled \"" + options.label + "\" is already open");
    return backend->open_window(std::move(options));
}

bool App::has_window(std::string_view label) const { return m_impl->backend && m_impl->backend->has_window(label); }

// Success means the closing is queued, not done. The task looks the window up again, as it may
// have gone by the time the task runs. destroy_window is given no time limit for the page to
// finish, unlike the path through close_all_windows.
Result<void> App::close_window(std::string_view label) {
    if (!m_impl->backend)
        return loop_not_running();
    if (!m_impl->backend->has_window(label))
        return Error(ErrorKind::not_found, "no window is labelled \"" + std::string(label) + "\"");
    m_impl->backend->post_to_main([impl = m_impl.get(), name = std::string(label)] {
        if (impl->backend && impl->backend->has_window(name))
            impl->backend->destroy_window(name);
    });
    return ok();
}

Result<void> App::focus_window(std::string_view label) {
    if (!m_impl->backend)
        return loop_not_running();
    if (!m_impl->backend->has_window(label))
        return Error(ErrorKind::not_found, "no window is labelled \"" + std::string(label) + "\"");
    m_impl->backend->focus_window(label);
    return ok();
}

// Blocks until the dialog is answered, so it must not be called on the main thread: the task that
// shows the dialog would wait behind its own caller. The promise is shared because std::function
// needs a copyable callable and a promise can only be moved. When post refuses, the error returns
// without waiting.
Result<std::optional<std::filesystem::path>> App::choose_save_path(SaveDialogRequest request) {
    auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
    std::future<std::optional<std::filesystem::path>> answer = chosen->get_future();
    TESK_TRY(m_impl->post([impl = m_impl.get(), chosen, request = std::move(request)] {
        if (!impl->backend)
            return chosen->set_value(std::nullopt);
        impl->backend->choose_save_path(
            request, [chosen](std::optional<std::filesystem::path> path) { chosen->set_value(std::move(path)); });
    }));
    return answer.get();
}

void App::close_all_windows() {
    Backend* backend = m_impl->backend.get();
    if (!backend)
        return;
    const std::vector<std::string> labels = backend->window_labels();
    // With no window open, no window_closed will follow to end the loop, so it is ended here.
    // Otherwise the last window to close does it.
    if (labels.empty())
        backend->quit_loop();
    for (const std::string& label : labels)
        backend->close_window_after_page(label, k_page_finish_limit);
}

Result<void> App::run_on_main(std::function<void()> task) { return m_impl->post(std::move(task)); }

// The name is copied into the task because the caller's view may be gone when the task runs.
// Success means queued, not that a page received it.
Result<void> App::emit(std::string_view event, std::string payload_json) {
    return m_impl->post([impl = m_impl.get(), name = std::string(event), payload = std::move(payload_json)] {
        if (impl->backend)
            impl->deliver_event(name, payload);
    });
}

// An unknown address is refused whatever the tables say. The message gives only the page's origin,
// leaving out its path and query.
std::optional<std::string> App::Impl::command_refusal(const std::string& key, const Result<std::string>& page_url,
                                                      const std::string& window_label) const {
    const std::string page = page_url ? page_url.value() : std::string();
    if (page_url && is_command_allowed(context.permissions.resolved, key, page, window_label, window_label))
        return std::nullopt;
    return "The command " + key + " is not allowed for the page at " +
           (page_url ? url_origin(page) : std::string("an unknown address")) + ".";
}

void App::dispatch(Invocation invocation) {
    // A copy, as invocation.command is cut down to the bare command below while messages still
    // name the full key.
    const std::string key = invocation.command;
    if (const std::optional<std::string> refusal =
            m_impl->command_refusal(key, invocation.page_url, invocation.window_label))
        return invocation.responder.reject(*refusal);
    const std::optional<CommandAddress> address = parse_command_key(key);
    const CommandHandler* owner = nullptr;
    if (address && address->plugin) {
        const auto plugin = m_impl->plugins.find(std::string(*address->plugin));
        owner = plugin == m_impl->plugins.end() ? nullptr : &plugin->second;
    } else if (address) {
        owner = &m_impl->handler;
    }
    // An unreadable key, an unknown plug-in and an unset handler all fall through to the rejection
    // at the end. So does a handler that returns false, which must therefore leave the responder
    // unanswered and in place.
    if (owner && *owner) {
        invocation.command = std::string(address->command);
        if (run_handler(*owner, *this, invocation, key))
            return;
    }
    invocation.responder.reject("The command " + key + " was not found.");
}

// Blocks the calling thread for the life of the loop. If the back end cannot be made, it returns
// before any state has changed.
Result<void> App::run(RunEventHandler on_event) {
    Impl& impl = *m_impl;
    TESK_TRY_ASSIGN(std::unique_ptr<Backend> backend, impl.make_backend(impl.paths, impl));
    {
        std::lock_guard lock(impl.loop_mutex);
        impl.backend = std::move(backend);
        impl.loop_running = true;
    }
    impl.ready = false;
    std::optional<Error> setup_error;
    // Queued before the loop starts, so the setup steps run inside it and can open windows and
    // post tasks. Capturing locals by reference relies on run staying in run_loop while this task
    // executes.
    impl.backend->post_to_main([&] {
        // The plug-ins' steps first, then the application's; the first failure ends the loop.
        std::vector<const SetupStep*> steps;
        for (const SetupStep& step : impl.plugin_setups)
            steps.push_back(&step);
        if (impl.setup)
            steps.push_back(&impl.setup);
        for (const SetupStep* step : steps) {
            Result<void> outcome = (*step)(*this);
            if (!outcome) {
                setup_error = outcome.take_error();
                impl.backend->quit_loop();
                break;
            }
        }
        impl.ready = true;
        // Without this, a setup that opened no window would leave the loop waiting for a
        // window_closed that never comes.
        if (impl.backend->window_labels().empty())
            impl.backend->quit_loop();
    });
    impl.backend->run_loop();
    {
        // Cleared under the lock before the back end is released, so a post from another thread
        // either finishes queuing first or is refused.
        std::lock_guard lock(impl.loop_mutex);
        impl.loop_running = false;
    }
    if (setup_error)
        return Error(setup_error->kind(), "Failed to setup app: " + setup_error->message());
    // The exit handler runs while the back end still exists, but the loop has ended, so
    // run_on_main and emit already answer with an error. It is not called after a failed setup.
    if (on_event)
        on_event(*this, RunEvent::exit);
    impl.backend.reset();
    return ok();
}

}  // namespace tesk::host
