/*
 * Answers the page's shell commands. dispatch_command looks a name up in the shell's table and
 * then the storage table, and the entry says whether its body runs on the main thread or as a
 * task. A body fetches the shared state it needs, has the caller checked, and answers through the
 * invocation's responder. When managed_state or admit_own_page says no, the body returns without
 * answering itself.
 */
#include "lib/shell_commands.h"

#include "host/app.h"
#include "host/opener.h"
#include "lib/caller_origin.h"
#include "lib/save_file.h"
#include "store/storage_commands.h"
#include "update/update_service.h"
#include "update/update_state.h"

#include <array>

namespace tesk::shell {
namespace {

using host::App;
using host::Invocation;

// Every body checks the caller. get_pending_files and open_external_url take their inputs
// first, so a missing argument is answered before a refusal; the others check the caller
// before anything else.

void run_get_pending_files(App& app, const Invocation& invocation) {
    const auto own_origin = managed_state<OwnOrigin>(app, invocation, "OwnOrigin");
    if (!own_origin)
        return;
    const auto pending = managed_state<PendingFiles>(app, invocation, "PendingFiles");
    if (!pending)
        return;
    // The callback owns a copy of the responder because the list may be delivered from the loading
    // thread after this body has returned. A refused call never hands the callback on, so the
    // reject below is the only answer.
    const Result<void> allowed = get_pending_files(
        invocation.page_url, *own_origin, *pending,
        [responder = invocation.responder](std::string list) { responder.resolve_json_text(std::move(list)); });
    if (!allowed)
        invocation.responder.reject(allowed.error().message());
}

void run_open_external_url(App& app, const Invocation& invocation) {
    const auto own_origin = managed_state<OwnOrigin>(app, invocation, "OwnOrigin");
    if (!own_origin)
        return;
    const auto url = invocation.args.find("url");
    // The end test comes first because a missing argument cannot be dereferenced, and get would
    // throw on a value that is no string.
    if (url == invocation.args.end() || !url->is_string())
        return invocation.responder.reject("The command open_external_url needs the argument url as a text.");
    invocation.responder.finish(open_external_url(invocation.page_url, *own_origin, url->get<std::string>()));
}

// The page sends this secret with each save; only a caller of the page's own origin gets it.
void run_get_save_secret(App& app, const Invocation& invocation) {
    if (!admit_own_page(app, invocation))
        return;
    const auto secret = managed_state<SaveSecret>(app, invocation, "SaveSecret");
    if (!secret)
        return;
    invocation.responder.resolve(secret->text());
}

void run_update_status(App& app, const Invocation& invocation) {
    if (!admit_own_page(app, invocation))
        return;
    invocation.responder.resolve_ordered(update::status_json(update::current_status(app)));
}

void run_update_check(App& app, const Invocation& invocation) {
    if (!admit_own_page(app, invocation))
        return;
    // The result is not passed on: the page gets null whatever the check returns.
    update::check_for_update(app, "page");
    invocation.responder.resolve(nullptr);
}

// Waits with get() until the install ends, so it has to stay a task; on the main thread it would
// hold up the windows.
void run_update_now(App& app, const Invocation& invocation) {
    if (!admit_own_page(app, invocation))
        return;
    // The install may take long, so it runs on the blocking pool.
    Result<Result<std::string>> installed =
        app.executor().run_blocking([&app] { return update::install_ready_update(app, "page", true); }).get();
    // The outer result fails when the pool's task itself failed, the inner one when the install
    // reported an error. The inner value may be read only after the outer has passed.
    if (!installed)
        return invocation.responder.reject(installed.error().message());
    if (!installed.value())
        return invocation.responder.reject(installed.value().error().message());
    invocation.responder.resolve(nullptr);
    update::close_for_relaunch(app);  // after the answer, so the page still gets it
}

// A body that waits belongs under RunsOn::task; those marked main run inline in the window loop's
// thread and should return quickly.
constexpr std::array<CommandEntry, 6> k_shell_commands{{
    {"get_pending_files", RunsOn::main, run_get_pending_files},
    {"get_save_secret", RunsOn::main, run_get_save_secret},
    {"open_external_url", RunsOn::main, run_open_external_url},
    {"update_status", RunsOn::main, run_update_status},
    {"update_check", RunsOn::task, run_update_check},
    {"update_now", RunsOn::task, run_update_now},
}};

}  // namespace

CommandTable shell_command_table() { return k_shell_commands; }

std::span<const CommandTable> shell_command_tables() {
    // The returned span only points at this array, so the array is static; as a plain local it
    // would be gone when the caller reads it.
    static const std::array<CommandTable, 2> tables{shell_command_table(), store::storage_command_table()};
    return tables;
}

bool shell_invoke_handler(App& app, Invocation& invocation) {
    return dispatch_command(shell_command_tables(), app, invocation);
}

Result<void> get_pending_files(const Result<std::string>& page_url, const OwnOrigin& own_origin, PendingFiles& pending,
                               std::function<void(std::string json_array)> deliver) {
    // The check must come before take, which empties the list: a refused caller leaves the
    // documents waiting for the page.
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

}  // namespace tesk::shell
