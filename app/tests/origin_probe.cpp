// origin_probe WEBROOT: the application's real context, states and command handler, with
// its page served on one port while the application believes its origin is another. The
// page is then "a page on localhost at another port": the permission tables let it through
// and every shell command must refuse it.
#include "generated_context.h"
#include "host/app.h"
#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "lib/shell_commands.h"
#include "store/storage_state.h"
#include "server/local_server.h"
#include "update/update_service.h"
#include "update/update_state.h"

#include <cstdio>

using namespace tesk;

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto server = server::LocalServer::start({argv[1], "Probe", {42200, 42299}, {}});
    auto context = app::generated_context({});
    if (!server || !context)
        return 1;
    const std::string page = "http://localhost:" + std::to_string(server.value()->port()) + "/origin.html";

    host::AppBuilder builder;
    auto own_origin = std::make_shared<shell::OwnOrigin>();
    own_origin->set("http://localhost:1");
    if (!builder.manage(std::make_shared<update::Updater>()) ||
        !builder.manage(std::make_shared<shell::PendingFiles>()) ||
        !builder.manage(std::make_shared<update::State>()) || !builder.manage(own_origin) ||
        !builder.manage(std::make_shared<store::StorageState>("/nonexistent/tesk-origin-probe")))
        return 1;
    builder.invoke_handler(shell::shell_invoke_handler);
    builder.setup([page](host::App& app) {
        host::WindowOptions window;
        window.label = "main";
        window.url = page;
        return app.open_window(std::move(window));
    });
    auto app = builder.build(std::move(context).value(), {argv[0]});
    if (!app || !app.value()->run({}))
        return 1;
    return 0;
}
