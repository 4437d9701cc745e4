#include "lib/run_shell.h"

#include "lib/fatal.h"
#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "lib/save_dialog_place.h"
#include "lib/second_instance.h"
#include "lib/setup_shell.h"
#include "lib/shell_commands.h"
#include "update/launch_marker.h"
#include "update/update_service.h"
#include "update/update_state.h"

#include "host/install.h"
#include "host/paths.h"
#include "host/single_instance.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <variant>

namespace tesk::shell {
namespace {

// The places of the one instance on this user's profile (the local data folder, which holds
// the stores and the autosave): its lock there, its socket in the runtime folder.
Result<host::InstancePlaces> instance_places(const std::string& identifier) {
    TESK_TRY_ASSIGN(std::filesystem::path profile, host::PathResolver(identifier).local_data_dir());
    std::error_code error;
    std::filesystem::create_directories(profile, error);
    if (error)
        return Error(ErrorKind::io, "single instance: creating " + profile.string() + " failed: " + error.message());
    TESK_TRY_ASSIGN(std::filesystem::path socket, host::instance_socket_path(identifier, profile));
    host::InstancePlaces places{host::instance_lock_path(profile), std::move(socket)};
    if (Result<host::EarlierInstancePlaces> earlier = host::earlier_instance_places(identifier))
        places.earlier = std::move(earlier).value();
    return places;
}

// This process as the one running instance, or nothing: either a running instance took
// this launch (`handed_over` is set) or the facility failed, and the app then runs alone. An
// instance that answers but takes no launch, or refuses it, ends this process with a line
// saying so.
std::unique_ptr<host::SingleInstance> claim_instance(const std::string& identifier,
                                                     const std::vector<std::string>& args, bool& handed_over) {
    handed_over = false;
    std::error_code no_folder;
    const std::filesystem::path folder = std::filesystem::current_path(no_folder);
    Result<host::InstancePlaces> places = instance_places(identifier);
    if (!places) {
        std::fprintf(stderr, "%s\n", places.error().message().c_str());
        return nullptr;
    }
    Result<host::SingleInstance::Claim> claim = host::SingleInstance::claim(places.value(), {args, folder.string()});
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().message().c_str());
        // Another instance runs on this profile but took no launch: a second one would write
        // the same stores beside it.
        if (claim.error().kind() == ErrorKind::unavailable) {
            std::fprintf(stderr,
                         "The app is already running but did not answer; this launch ends. Try again in a "
                         "moment.\n");
            std::exit(1);
        }
        if (claim.error().kind() == ErrorKind::refused)
            std::exit(1);  // the running instance said why
        return nullptr;
    }
    if (std::holds_alternative<host::SingleInstance::HandedOver>(claim.value())) {
        handed_over = true;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<host::SingleInstance>>(claim.value()));
}

template <typename T>
void place(host::AppBuilder& builder, std::shared_ptr<T> state) {
    if (Result<void> placed = builder.manage(std::move(state)); !placed)
        fatal(placed.error().message());
}

}  // namespace

int run_shell(host::Context context, ShellApp shell, std::vector<std::string> args) {
    // Before anything that needs a display: a later launch hands over and ends here.
    bool handed_over = false;
    std::unique_ptr<host::SingleInstance> instance = claim_instance(context.config.identifier, args, handed_over);
    if (handed_over)
        return 0;

    host::AppBuilder builder;
    if (shell.configure_builder)
        shell.configure_builder(builder);

    Result<update::Updater> updater = update::updater_from_config(context.config.plugins);
    if (!updater)
        fatal(updater.error().message());
    updater.value().policy = shell.update_url_policy;
    place(builder, std::make_shared<update::Updater>(std::move(updater.value())));

    place(builder, std::make_shared<PendingFiles>());
    place(builder, std::make_shared<SaveFolderMemory>());
    place(builder, std::make_shared<update::State>());
    place(builder, std::make_shared<OwnOrigin>());
    builder.invoke_handler(shell_invoke_handler);
    builder.setup([settings = SetupSettings{shell.app_name, shell.document_extensions, shell.app_id},
                   instance = instance.get()](host::App& app) {
        // Later launches that came before this waited in the socket's queue.
        if (instance) {
            Result<void> serving =
                instance->serve([&app, extensions = settings.document_extensions](host::LaterLaunch launch) {
                    return on_second_instance(app, extensions, launch);
                });
            if (!serving)
                std::fprintf(stderr, "%s\n", serving.error().message().c_str());
        }
        return setup_shell(app, settings);
    });

    Result<std::unique_ptr<host::App>> app = builder.build(std::move(context), std::move(args));
    if (!app)
        fatal("error building " + shell.app_name + ": " + app.error().message());
    Result<void> ran = app.value()->run(on_run_event);
    instance.reset();  // its thread calls into the app, so it stops first
    if (!ran)
        fatal(ran.error().message());
    if (std::optional<update::Relaunch> next = app.value()->state<update::State>()->take_relaunch()) {
        if (Result<void> started = host::spawn_program(next->program, next->args); !started)
            std::fprintf(stderr, "update: %s\n", started.error().message().c_str());
    }
    return 0;
}

void on_run_event(host::App& app, host::RunEvent event) {
    if (event != host::RunEvent::exit)
        return;
    if (const auto state = app.state<update::State>())
        state->begin_closing();  // a check or download in flight must not hold the exit up
    update::remove_launch_marker(update::launch_marker_path(app));
    update::install_on_quit(app);
}

}  // namespace tesk::shell
