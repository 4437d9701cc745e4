#include "host/app.h"

#include "app_impl.h"
#include "gtk_runtime.h"
#include "host/url_origin.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

namespace tesk::host {
namespace {

std::string type_name(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

// Enough workers that a few slow command tasks never hold up the others.
Executor::Options executor_options() {
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    return {std::min<std::size_t>(cores, 8), 16};
}

Error loop_not_running() { return Error(ErrorKind::unavailable, "the event loop is not running"); }

}  // namespace

Result<void> StateMap::insert(const std::type_info& type, std::shared_ptr<void> state) {
    std::lock_guard lock(m_mutex);
    if (!m_states.emplace(std::type_index(type), std::move(state)).second)
        return Error(ErrorKind::invalid_input, "state for type '" + type_name(type) + "' is already being managed");
    return ok();
}

std::shared_ptr<void> StateMap::find(const std::type_info& type) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_states.find(std::type_index(type));
    return found == m_states.end() ? nullptr : found->second;
}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
    m_plugins[plugin.name] = std::move(plugin.handler);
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

Result<std::unique_ptr<App>> AppBuilder::build(Context context, std::vector<std::string> args) {
    if (context.config.identifier.empty())
        return Error(ErrorKind::invalid_input, "the application has no identifier");
    auto impl = std::make_unique<App::Impl>(std::move(context), std::move(args), std::move(m_states),
                                            std::move(m_plugins), std::move(m_handler), std::move(m_setup));
    m_states = std::make_unique<StateMap>();
    return std::unique_ptr<App>(new App(std::move(impl)));
}

App::Impl::Impl(Context c, std::vector<std::string> a, std::unique_ptr<StateMap> s,
                std::map<std::string, CommandHandler> p, CommandHandler h, SetupStep setup_step)
    : context(std::move(c)),
      args(std::move(a)),
      paths(context.config.identifier),
      states(std::move(s)),
      plugins(std::move(p)),
      handler(std::move(h)),
      setup(std::move(setup_step)),
      executor(std::make_unique<Executor>(executor_options())) {}

App::Impl::~Impl() = default;

App::App(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

App::~App() {
    // Tasks may still hold the application; they end before anything they use goes away.
    m_impl->executor->shutdown();
}

const Context& App::context() const { return m_impl->context; }
const std::vector<std::string>& App::args() const { return m_impl->args; }
const PathResolver& App::paths() const { return m_impl->paths; }
Executor& App::executor() { return *m_impl->executor; }
StateMap& App::states() const { return *m_impl->states; }

Result<void> App::open_window(WindowOptions options) {
    if (!m_impl->runtime)
        return loop_not_running();
    return m_impl->runtime->open_window(std::move(options));
}

bool App::has_window(std::string_view label) const { return m_impl->runtime && m_impl->runtime->has_window(label); }

Result<void> App::close_window(std::string_view label) {
    if (!m_impl->runtime)
        return loop_not_running();
    return m_impl->runtime->close_window(label);
}

void App::close_all_windows() {
    if (m_impl->runtime)
        m_impl->runtime->close_all_windows();
}

Result<void> App::run_on_main(std::function<void()> task) {
    if (!m_impl->loop_running)
        return loop_not_running();
    GtkRuntime::post_to_main(std::move(task));
    return ok();
}

Result<void> App::emit(std::string_view event, std::string payload_json) {
    return run_on_main([this, name = std::string(event), payload = std::move(payload_json)] {
        if (m_impl->runtime)
            m_impl->runtime->deliver_event(name, payload);
    });
}

void App::dispatch(Invocation invocation) {
    const std::string key = invocation.command;
    const std::string page = invocation.page_url ? invocation.page_url.value() : std::string();
    if (!invocation.page_url || !is_command_allowed(m_impl->context.permissions.resolved, key, page,
                                                    invocation.window_label, invocation.window_label)) {
        invocation.responder.reject("The command " + key + " is not allowed for the page at " +
                                    (invocation.page_url ? url_origin(page) : std::string("an unknown address")) + ".");
        return;
    }
    if (key.rfind("plugin:", 0) == 0) {
        const std::size_t bar = key.find('|');
        const auto plugin =
            bar == std::string::npos ? m_impl->plugins.end() : m_impl->plugins.find(key.substr(7, bar - 7));
        if (plugin != m_impl->plugins.end()) {
            invocation.command = key.substr(bar + 1);
            if (plugin->second && plugin->second(*this, invocation))
                return;
        }
    } else if (m_impl->handler && m_impl->handler(*this, invocation)) {
        return;
    }
    invocation.responder.reject("The command " + key + " was not found.");
}

Result<void> App::run(RunEventHandler on_event) {
    TESK_TRY_ASSIGN(m_impl->runtime, GtkRuntime::create(*this));
    GtkRuntime& runtime = *m_impl->runtime;
    std::optional<Error> setup_error;
    m_impl->loop_running = true;
    runtime.run_loop([&] {
        if (!m_impl->setup)
            return;
        Result<void> outcome = m_impl->setup(*this);
        if (!outcome) {
            setup_error = outcome.take_error();
            runtime.quit_loop();
        }
    });
    m_impl->loop_running = false;
    if (setup_error)
        return Error(setup_error->kind(), "Failed to setup app: " + setup_error->message());
    if (on_event)
        on_event(*this, RunEvent::exit);
    m_impl->runtime.reset();
    return ok();
}

}  // namespace tesk::host
