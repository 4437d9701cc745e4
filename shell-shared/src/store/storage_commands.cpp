/*
 * Turns page calls into storage work: a command body collects the managed states and its
 * arguments, has the caller's origin checked, hands one closure to the blocking pool and answers
 * from the outcome. Text arguments, the origin check and the pool work go through helpers that
 * reject the call themselves, so a body that gets an empty optional or false from them must return
 * without answering again. Closures share ownership of the storage state. Bodies hold no state
 * between calls; the settings lock and the files are handled by the functions the closures call.
 */
#include "store/storage_commands.h"

#include "host/arguments.h"
#include "lib/caller_origin.h"
#include "tesk/json_words.h"
#include "store/settings.h"
#include "store/store.h"

#include <array>

namespace tesk::store {
namespace {

using host::App;
using host::Invocation;
using shell::CommandEntry;
using shell::OwnOrigin;
using shell::RunsOn;

// The managed states every storage command takes first, in this order.
struct Managed {
    std::shared_ptr<OwnOrigin> origin;
    std::shared_ptr<StorageState> storage;
};

std::optional<Managed> managed_states(App& app, const Invocation& invocation) {
    Managed managed;
    managed.origin = host::managed_state<OwnOrigin>(app, invocation, "OwnOrigin");
    if (!managed.origin)
        return std::nullopt;
    managed.storage = host::managed_state<StorageState>(app, invocation, "StorageState");
    if (!managed.storage)
        return std::nullopt;
    return managed;
}

// The text argument, or nothing once the call has been rejected with the refusal.
std::optional<std::string> text_argument(const Invocation& invocation, const char* name) {
    Result<std::string> text = host::text_argument(invocation, name);
    if (!text) {
        invocation.responder.reject(text.error().message());
        return std::nullopt;
    }
    return std::move(text).value();
}

// `changes`: a list of settings changes, read in order up to the first that is ill-formed.
Result<std::vector<SettingsChange>> settings_changes(const nlohmann::json& list) {
    if (!list.is_array())
        return Error(ErrorKind::invalid_input, "invalid type: " + describe_json(list) + ", expected a sequence");
    std::vector<SettingsChange> changes;
    for (const nlohmann::json& change : list) {
        Result<SettingsChange> parsed = parse_settings_change(change);
        // One ill-formed change discards the whole list: with three changes and a bad second one,
        // the third is not parsed and the first is not written either.
        if (!parsed)
            return parsed.take_error();
        changes.push_back(std::move(parsed.value()));
    }
    return changes;
}

// False means the call has already been answered with the refusal, so it must be the last
// condition tested before the work: in `!key || !admitted(...)` a missing key skips it, and the
// call is rejected once.
bool admitted(const Managed& managed, const Invocation& invocation) {
    Result<void> checked = shell::check_caller_origin(*managed.origin, invocation.page_url);
    if (!checked)
        invocation.responder.reject(checked.error().message());
    return checked.ok();
}

// Runs the file work as one task of the blocking pool and waits for it; a task that did
// not complete, or work that failed, rejects the call. Answers the work's value.
template <typename Work>
auto blocking_work(App& app, const Invocation& invocation, Work work) -> std::optional<std::invoke_result_t<Work>> {
    // Two results are nested here: the outer one says whether the pool completed the task, the
    // inner one is what the work itself returned. Waiting on the spot is what lets a closure refer
    // to data owned by the invocation.
    auto outcome = app.executor().run_blocking(std::move(work)).get();
    if (!outcome) {
        invocation.responder.reject("the storage task failed: " + outcome.error().message());
        return std::nullopt;
    }
    if (!outcome.value()) {
        invocation.responder.reject(outcome.value().error().message());
        return std::nullopt;
    }
    // The optional still wraps the work's Result, now known to have succeeded, so callers may use
    // `->value()` without testing it again.
    return std::move(outcome.value());
}

void run_settings_read(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    if (!managed || !admitted(*managed, invocation))
        return;
    auto settings = blocking_work(app, invocation, [storage = managed->storage] { return read_settings(*storage); });
    // An empty settings map, as when there is no file yet, is a success and resolves as the JSON
    // object {}.
    if (settings)
        invocation.responder.resolve(nlohmann::json(settings->value()));
}

void run_settings_write(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    if (!managed)
        return;
    // The list is parsed in full before the origin check, so a malformed list is answered with its
    // parse error whatever the origin; nothing is written until both have passed.
    Result<std::vector<SettingsChange>> changes = host::read_argument(invocation, "changes", settings_changes);
    if (!changes)
        return invocation.responder.reject(changes.error().message());
    if (!admitted(*managed, invocation))
        return;
    if (blocking_work(app, invocation, [storage = managed->storage, changes = std::move(changes).value()] {
            return write_settings(*storage, changes);
        }))
        invocation.responder.resolve(nullptr);
}

void run_get(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    if (!managed)
        return;
    const auto store = text_argument(invocation, "store");
    if (!store)
        return;
    const auto key = text_argument(invocation, "key");
    if (!key || !admitted(*managed, invocation))
        return;
    auto answer = blocking_work(app, invocation, [storage = managed->storage, store = *store, key = *key] {
        return store_get_answer(*storage, store, key);
    });
    // A missing value is no failure: it resolves as the single byte 0x00. A stored empty value
    // resolves as the single byte 0x01, so the page can tell the two apart.
    if (answer)
        invocation.responder.resolve_bytes(std::move(answer->value()));
}

void run_put(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    // There are no JSON arguments to read here, so the origin is checked before the headers and
    // the body.
    if (!managed || !admitted(*managed, invocation))
        return;
    Result<std::string> store = request_header(invocation.headers, "x-store");
    if (!store)
        return invocation.responder.reject(store.error().message());
    Result<std::string> key = request_header(invocation.headers, "x-key");
    if (!key)
        return invocation.responder.reject(key.error().message());
    if (!invocation.body)
        return invocation.responder.reject("storage_put takes the value as a raw body");
    // store_put checks the size again; doing it here refuses an oversized body before a pool task
    // is started. A body of exactly the limit passes.
    if (Result<void> fits = check_value_size(invocation.body->size()); !fits)
        return invocation.responder.reject(fits.error().message());
    // The body lives as long as the invocation, which waits here for the task.
    const std::string_view value(reinterpret_cast<const char*>(invocation.body->data()), invocation.body->size());
    // The names are copied into the closure but `value` is only a view of the body, so this call
    // has to stay a waiting one.
    if (blocking_work(app, invocation, [storage = managed->storage, store = store.value(), key = key.value(), value] {
            return store_put(*storage, store, key, value);
        }))
        invocation.responder.resolve(nullptr);
}

void run_delete(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    if (!managed)
        return;
    const auto store = text_argument(invocation, "store");
    if (!store)
        return;
    const auto key = text_argument(invocation, "key");
    if (!key || !admitted(*managed, invocation))
        return;
    // Deleting a key that does not exist succeeds and also resolves null, so the page may repeat a
    // delete.
    if (blocking_work(app, invocation, [storage = managed->storage, store = *store, key = *key] {
            return store_delete(*storage, store, key);
        }))
        invocation.responder.resolve(nullptr);
}

void run_list(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    if (!managed)
        return;
    const auto store = text_argument(invocation, "store");
    if (!store || !admitted(*managed, invocation))
        return;
    // A store that was never written lists as an empty array, and keys otherwise come back in
    // ascending byte order.
    auto keys = blocking_work(app, invocation,
                              [storage = managed->storage, store = *store] { return store_list(*storage, store); });
    if (keys)
        invocation.responder.resolve(nlohmann::json(keys->value()));
}

void run_clear(App& app, const Invocation& invocation) {
    const auto managed = managed_states(app, invocation);
    if (!managed)
        return;
    const auto store = text_argument(invocation, "store");
    if (!store || !admitted(*managed, invocation))
        return;
    // The store is emptied key by key, so a failure part way rejects the call while the keys
    // deleted before it stay deleted.
    if (blocking_work(app, invocation,
                      [storage = managed->storage, store = *store] { return store_clear(*storage, store); }))
        invocation.responder.resolve(nullptr);
}

// The bodies block until their pool task ends, so an entry must keep RunsOn::task.
constexpr std::array<CommandEntry, 7> k_storage_commands{{
    {"storage_settings_read", RunsOn::task, run_settings_read},
    {"storage_settings_write", RunsOn::task, run_settings_write},
    {"storage_get", RunsOn::task, run_get},
    {"storage_put", RunsOn::task, run_put},
    {"storage_delete", RunsOn::task, run_delete},
    {"storage_list", RunsOn::task, run_list},
    {"storage_clear", RunsOn::task, run_clear},
}};

}  // namespace

shell::CommandTable storage_command_table() { return k_storage_commands; }

Result<std::string> request_header(const std::map<std::string, std::string>& headers, const std::string& name) {
    // The lookup is exact and case-sensitive, so run_put's "x-store" and "x-key" match only if the
    // map holds header names in lower case.
    const auto found = headers.find(name);
    if (found == headers.end())
        return Error(ErrorKind::invalid_input, "the request has no " + name + " header");
    for (const char c : found->second) {
        const auto byte = static_cast<unsigned char>(c);
        // The test covers the text before decoding, so other characters must arrive as percent
        // escapes: "%C3%A9" passes and decodes to a two-byte UTF-8 character, while the raw byte
        // 0xC3 is refused. An empty value passes here and fails later, when it is encoded as a
        // storage name.
        if (byte != 0x09 && (byte < 0x20 || byte > 0x7E))
            return Error(ErrorKind::invalid_input, "the " + name + " header is not ASCII");
    }
    return decode_header_value(found->second);
}

}  // namespace tesk::store
