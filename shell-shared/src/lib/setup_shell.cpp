#include "lib/setup_shell.h"

#include "host/app.h"
#include "host/url_origin.h"
#include "lib/fatal.h"
#include "lib/navigation_guard.h"
#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "lib/save_file.h"
#include "report/report.h"
#include "server/local_server.h"
#include "server/recovery_page.h"
#include "store/storage_state.h"
#include "store/store.h"
#include "update/launch_marker.h"
#include "update/update_service.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>

namespace tesk::shell {
namespace {

constexpr std::chrono::seconds k_marker_delay{60};

std::string page_origin(std::uint16_t port) { return "http://localhost:" + std::to_string(port); }

// The address must have the page origin; anything else means it was formed wrongly.
std::string page_address(std::uint16_t port, std::string_view path, const char* failure) {
    std::string address = page_origin(port) + std::string(path);
    if (host::url_origin(address) != page_origin(port))
        fatal(failure);
    return address;
}

host::NavigationHandler guard_for(std::uint16_t port) {
    return [origin = page_origin(port)](const std::string& url) { return navigation_guard(url, origin); };
}

void finish_recovery(host::App& app, const std::string& app_name, std::uint16_t port) {
    if (!app.has_window("recovery"))
        fatal("the recovery window is open");
    if (!app.close_window("recovery"))
        fatal("the recovery window closes");
    // The close is carried out by the loop after this returns, so "main" exists first and the
    // loop never sees a moment without a window.
    if (!open_main_window(app, app_name, port))
        fatal("the app opens after the recovery check");
}

void recovery_check(host::App& app, const std::string& app_name, std::uint16_t port) {
    if (update::check_for_update(app, "recovery")) {
        Result<Result<std::string>> installed =
            app.executor().run_blocking([&app] { return update::install_ready_update(app, "recovery", true); }).get();
        if (!installed) {
            std::fprintf(stderr, "the recovery install task panicked\n");
            return;
        }
        if (installed.value()) {
            // The hand-over is no unclean launch: the relaunched app must not count one.
            update::remove_launch_marker(update::launch_marker_path(app));
            update::close_for_relaunch(app);
            return;  // the application closes and the installed update starts in its place
        }
        std::fprintf(stderr, "update: %s\n", installed.value().error().message().c_str());
    }
    if (!app.run_on_main([&app, app_name, port] { finish_recovery(app, app_name, port); }))
        std::fprintf(stderr, "the main thread takes the recovery result\n");
}

}  // namespace

std::uint16_t serve_webroot(host::App& app, const std::string& app_name) {
    Result<std::filesystem::path> resources = app.paths().resource_dir();
    if (!resources)
        fatal("failed to resolve resource directory: " + resources.error().message());
    // The page asks for this run's save secret through the command channel.
    SaveSecret secret = SaveSecret::generate();
    if (!app.manage(std::make_shared<SaveSecret>(secret)))
        fatal("the save secret is placed once");
    return server::start_server(resources.value() / "webroot", app_name,
                                save_file_route(native_save_dialog(app), std::move(secret)));
}

Result<void> open_main_window(host::App& app, const std::string& app_name, std::uint16_t port) {
    host::WindowOptions options;
    options.label = "main";
    options.url = page_address(port, "/index.html", "failed to parse server URL");
    options.title = app_name;
    options.min_inner_size = host::Size{800, 600};
    options.background = host::Rgb{10, 10, 10};
    options.on_navigation = guard_for(port);
    TESK_TRY(app.open_window(std::move(options)));

    update::launch_update_loop(app);
    if (!update::start_launch_marker_timer(update::launch_marker_path(app), k_marker_delay))
        fatal("failed to spawn thread");
    return ok();
}

Result<void> open_recovery_window(host::App& app, const std::string& app_name, std::uint16_t port) {
    host::WindowOptions options;
    options.label = "recovery";
    options.url = page_address(port, server::k_recovery_page_path, "failed to parse the recovery URL");
    options.title = app_name;
    options.inner_size = host::Size{480, 210};
    options.resizable = false;
    options.centred = true;
    options.on_navigation = guard_for(port);
    TESK_TRY(app.open_window(std::move(options)));

    app.executor().spawn([&app, app_name, port] { recovery_check(app, app_name, port); });
    return ok();
}

Result<void> setup_shell(host::App& app, const SetupSettings& settings) {
    // Large documents take a while to read and encode: the page's request for them waits for
    // that, not the window. The start's own documents are bounded as a later launch's are.
    Result<LaunchDocuments> documents = launch_documents(settings.document_extensions, app.args(), {});
    if (!documents)
        std::fprintf(stderr, "opened documents: %s\n", documents.error().message().c_str());
    load_pending_files(app.executor(), app.state<PendingFiles>(), settings.document_extensions,
                       documents ? std::move(documents.value().args) : std::vector<std::string>(), {},
                       remember_document_folder(app));

    report::init(app, settings.app_id);
    const std::uint32_t unclean_launches = update::record_launch_start(app);
    update::report_applied_install(app);

    Result<std::filesystem::path> local_data = app.paths().local_data_dir();
    if (!local_data)
        fatal("the app's local data folder resolves: " + local_data.error().message());
    std::shared_ptr<store::StorageState> storage;
    if (settings.profile_folder >= 0) {
        const int held = ::fcntl(settings.profile_folder, F_DUPFD_CLOEXEC, 0);
        if (held < 0)
            fatal("the profile folder's descriptor is duplicated for the stores");
        storage = std::make_shared<store::StorageState>(local_data.value(), held);
    } else {
        storage = std::make_shared<store::StorageState>(local_data.value());
    }
    // Before the page can write: what writes of an ended run left half-done goes.
    if (Result<std::size_t> swept = store::sweep_temporary_files(*storage); !swept)
        std::fprintf(stderr, "storage: %s\n", swept.error().message().c_str());
    if (!app.manage(std::move(storage)))
        fatal("the storage state is placed once");

    const std::uint16_t port = serve_webroot(app, settings.app_name);
    if (!app.state<OwnOrigin>()->set(page_origin(port)))
        fatal("the app's page address was set twice");

    if (unclean_launches != 0)
        return open_recovery_window(app, settings.app_name, port);
    return open_main_window(app, settings.app_name, port);
}

}  // namespace tesk::shell
