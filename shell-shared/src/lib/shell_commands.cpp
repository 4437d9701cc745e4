#include "lib/shell_commands.h"

#include "host/app.h"
#include "host/opener.h"
#include "lib/caller_origin.h"
#include "store/storage_commands.h"
#include "update/update_service.h"
#include "update/update_state.h"

#include <memory>

namespace tesk::shell {
namespace {

using host::App;
using host::Invocation;

void reject_unmanaged(const Invocation& invocation, const char* state) {
    invocation.responder.reject("The command " + invocation.command + " needs the state " + state +
                                ", which is not managed.");
}

void run_update_status(App& app, const Invocation& invocation, const OwnOrigin& own_origin) {
    if (Result<void> checked = check_caller_origin(own_origin, invocation.page_url); !checked)
        return invocation.responder.reject(checked.error().message());
    invocation.responder.resolve_ordered(update::status_json(update::current_status(app)));
}

// The storage and update commands, on a worker: the guard first, then the body.
void run_task_command(App& app, const Invocation& invocation) {
    const auto own_origin = app.state<OwnOrigin>();
    if (!own_origin)
        return reject_unmanaged(invocation, "OwnOrigin");
    if (Result<void> checked = check_caller_origin(*own_origin, invocation.page_url); !checked)
        return invocation.responder.reject(checked.error().message());

    if (store::is_storage_command(invocation.command))
        return store::run_storage_command(app, invocation);
    if (invocation.command == "update_check") {
        update::check_for_update(app, "page");
        return invocation.responder.resolve(nullptr);
    }
    // update_now: the install may take long, so it runs on the blocking pool.
    Result<Result<void>> installed =
        app.executor().run_blocking([&app] { return update::install_ready_update(app, "page", true); }).get();
    if (!installed)
        return invocation.responder.reject(installed.error().message());
    invocation.responder.finish(installed.value());
}

}  // namespace

Result<void> get_pending_files(const Result<std::string>& page_url, const OwnOrigin& own_origin, PendingFiles& pending,
                               std::function<void(std::string json_array)> deliver) {
    TESK_TRY(check_caller_origin(own_origin, page_url));
    pending.take(std::move(deliver));
    return ok();
}

Result<void> open_external_url(const Result<std::string>& page_url, const OwnOrigin& own_origin,
                               const std::string& url) {
    TESK_TRY(check_caller_origin(own_origin, page_url));
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
        return Error(ErrorKind::refused, "Only http/https URLs allowed");
    return host::open_with_default_handler(url);
}

bool shell_invoke_handler(App& app, Invocation& invocation) {
    const std::string& name = invocation.command;
    const bool is_task = store::is_storage_command(name) || name == "update_check" || name == "update_now";
    if (is_task) {
        auto task = std::make_shared<Invocation>(std::move(invocation));
        app.executor().spawn([&app, task] { run_task_command(app, *task); });
        return true;
    }
    if (name != "get_pending_files" && name != "open_external_url" && name != "update_status")
        return false;

    const auto own_origin = app.state<OwnOrigin>();
    if (!own_origin) {
        reject_unmanaged(invocation, "OwnOrigin");
        return true;
    }
    if (name == "update_status") {
        run_update_status(app, invocation, *own_origin);
    } else if (name == "get_pending_files") {
        const auto pending = app.state<PendingFiles>();
        if (!pending) {
            reject_unmanaged(invocation, "PendingFiles");
            return true;
        }
        const Result<void> allowed = get_pending_files(
            invocation.page_url, *own_origin, *pending,
            [responder = invocation.responder](std::string list) { responder.resolve_json_text(std::move(list)); });
        if (!allowed)
            invocation.responder.reject(allowed.error().message());
    } else {
        const auto url = invocation.args.find("url");
        if (url == invocation.args.end() || !url->is_string()) {
            invocation.responder.reject("The command open_external_url needs the argument url as a text.");
            return true;
        }
        invocation.responder.finish(open_external_url(invocation.page_url, *own_origin, url->get<std::string>()));
    }
    return true;
}

}  // namespace tesk::shell
