/*
 * Takes in the documents of a later launch. launch_documents turns the arguments into a list with
 * a byte total, that total is reserved in the shared PendingFiles, and load_pending_files then
 * reads the files. Its announce callback hands the event and the focus request to the main thread.
 * A refusal stops before any loading, still brings the running app forward, and goes back to the
 * caller as the answer.
 */
#include "lib/second_instance.h"

#include "host/app.h"
#include "lib/pending_files.h"
#include "lib/save_file.h"
#include "lib/size_text.h"

#include <cstdio>

namespace tesk::shell {
namespace {

// The event names the documents that joined the pending files; their bytes reach the page
// once, when it takes them with get_pending_files.
std::string announcement(const std::vector<PendingFile>& files) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const PendingFile& file : files)
        payload.push_back({{"path", file.path}, {"ext", file.ext}});
    // A path need not be valid UTF-8, and dump would throw on one by default; replace writes
    // U+FFFD for the bad bytes.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An empty payload asks for the focus alone. An announcement of no files would be "[]", not empty,
// so callers pass an empty string themselves.
void announce_on_main(host::App& app, std::string payload) {
    Result<void> posted = app.run_on_main([&app, payload = std::move(payload)] {
        // A page that misses the event still finds the documents with get_pending_files.
        if (!payload.empty()) [[maybe_unused]]
            const Result<void> emitted = app.emit("file-opened", payload);
        if (app.has_window("main")) [[maybe_unused]]
            const Result<void> focused = app.focus_window("main");
    });
    if (!posted)
        std::fprintf(stderr, "a later launch came after the app stopped: %s\n", posted.error().message().c_str());
}

}  // namespace

host::SingleInstance::LaunchAnswer on_second_instance(host::App& app,
                                                      const std::vector<std::string>& document_extensions,
                                                      const host::LaterLaunch& launch) {
    const std::shared_ptr<PendingFiles> pending = app.state<PendingFiles>();
    Result<LaunchDocuments> documents = launch_documents(document_extensions, launch.args, launch.working_directory);
    // Reserves only for an accepted list; a failed reservation becomes the error, so both refusals
    // share the branch below.
    if (documents && !pending->reserve(documents.value().bytes))
        documents = Error(ErrorKind::refused,
                          "Documents handed over earlier are still waiting to be opened, and with these the app "
                          "would hold more than " +
                              mebibytes_text(k_max_held_document_bytes) +
                              " of documents at once. Try again once those are open.");
    if (!documents) {
        std::fprintf(stderr, "opened documents: a later launch was refused: %s\n", documents.error().message().c_str());
        announce_on_main(app, {});  // the user is still shown the running app
        return documents.take_error();
    }
    const std::uint64_t reserved = documents.value().bytes;
    // The callback holds app by reference and is run by the loading, so app must outlive that.
    const auto announce = [&app, remember = remember_document_folder(app)](const std::vector<PendingFile>& files) {
        remember(files);
        announce_on_main(app, files.empty() ? std::string() : announcement(files));
    };
    load_pending_files(app.executor(), pending, document_extensions, std::move(documents.value().args),
                       launch.working_directory, announce, reserved);
    return ok();
}

}  // namespace tesk::shell
