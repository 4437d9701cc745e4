#include "lib/run_shell.h"

#include "lib/fatal.h"
#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "lib/setup_shell.h"
#include "lib/shell_commands.h"
#include "update/launch_marker.h"
#include "update/update_service.h"
#include "update/update_state.h"

namespace tesk::shell {
namespace {

template <typename T>
void place(host::AppBuilder& builder, std::shared_ptr<T> state) {
    if (Result<void> placed = builder.manage(std::move(state)); !placed)
        fatal(placed.error().message());
}

}  // namespace

int run_shell(host::Context context, ShellApp shell, std::vector<std::string> args) {
    host::AppBuilder builder;
    if (shell.configure_builder)
        shell.configure_builder(builder);

    Result<update::Updater> updater = update::updater_from_config(context.config.plugins);
    if (!updater)
        fatal(updater.error().message());
    place(builder, std::make_shared<update::Updater>(std::move(updater.value())));

    place(builder, std::make_shared<PendingFiles>());
    place(builder, std::make_shared<update::State>());
    place(builder, std::make_shared<OwnOrigin>());
    builder.invoke_handler(shell_invoke_handler);
    builder.setup([settings = SetupSettings{shell.app_name, shell.document_extensions, shell.app_id}](host::App& app) {
        return setup_shell(app, settings);
    });

    Result<std::unique_ptr<host::App>> app = builder.build(std::move(context), std::move(args));
    if (!app)
        fatal("error building " + shell.app_name + ": " + app.error().message());
    if (Result<void> ran = app.value()->run(on_run_event); !ran)
        fatal(ran.error().message());
    return 0;
}

void on_run_event(host::App& app, host::RunEvent event) {
    if (event != host::RunEvent::exit)
        return;
    update::remove_launch_marker(update::launch_marker_path(app));
    update::install_on_quit(app);
}

}  // namespace tesk::shell
