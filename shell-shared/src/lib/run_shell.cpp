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
// the stores and the autosave): its locks there, its socket in the runtime folder. Without a
// socket path the instance still holds the profile, and takes no later launch.
Result<host::InstancePlaces> instance_places(const std::string& identifier) {
    TESK_TRY_ASSIGN(std::filesystem::path profile, host::PathResolver(identifier).local_data_dir());
    std::error_code error;
    std::filesystem::create_directories(profile, error);
    if (error)
        return Error(ErrorKind::io, "The profile folder " + profile.string() + " cannot be made (" + error.message() +
                                        "), so this launch ends.");
    // A profile moved to another disk behind a symbolic link is locked where it resolves to,
    // once, here: every launch resolves the same way and meets at the same real folder, which
    // is then opened without following links.
    const std::filesystem::path resolved = std::filesystem::canonical(profile, error);
    if (error)
        return Error(ErrorKind::io, "The profile folder " + profile.string() + " cannot be found (" + error.message() +
                                        "), so this launch ends.");
    profile = resolved;
    host::InstancePlaces places{host::instance_lock_path(profile), {}};
    if (Result<std::filesystem::path> socket = host::instance_socket_path(identifier, profile))
        places.socket = std::move(socket).value();
    else
        std::fprintf(stderr, "%s\n", socket.error().message().c_str());
    if (Result<host::EarlierInstancePlaces> earlier = host::earlier_instance_places(identifier))
        places.earlier = std::move(earlier).value();
    return places;
}

// This process as the one running instance, or nothing when a running instance took this
// launch. A launch that cannot hold the profile (another instance runs on it but takes no
// launch or refuses it, or the profile folder cannot be locked) ends this process with a line
// saying so: a second instance would write the same stores beside the first.
std::unique_ptr<host::SingleInstance> claim_instance(const std::string& identifier,
                                                     const std::vector<std::string>& args) {
    std::error_code no_folder;
    const std::filesystem::path folder = std::filesystem::current_path(no_folder);
    Result<host::InstancePlaces> places = instance_places(identifier);
    if (!places) {
        std::fprintf(stderr, "%s\n", places.error().message().c_str());
        std::exit(1);
    }
    Result<host::SingleInstance::Claim> claim = host::SingleInstance::claim(places.value(), {args, folder.string()});
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().message().c_str());
        if (claim.error().kind() == ErrorKind::unavailable)
            std::fprintf(stderr,
                         "The app is already running on the profile folder %s but did not answer; this launch "
                         "ends. Try again in a moment.\n",
                         places.value().lock.parent_path().c_str());
        std::exit(1);
    }
    if (std::holds_alternative<host::SingleInstance::HandedOver>(claim.value()))
        return nullptr;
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
    std::unique_ptr<host::SingleInstance> instance = claim_instance(context.config.identifier, args);
    if (!instance)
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
    SetupSettings setup{shell.app_name, shell.document_extensions, shell.app_id, instance->profile_folder()};
    builder.setup([settings = std::move(setup), instance = instance.get()](host::App& app) {
        // Later launches that came before this waited in the socket's queue.
        Result<void> serving =
            instance->serve([&app, extensions = settings.document_extensions](host::LaterLaunch launch) {
                return on_second_instance(app, extensions, launch);
            });
        if (!serving)
            std::fprintf(stderr, "%s\n", serving.error().message().c_str());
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
