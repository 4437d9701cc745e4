#include "lib/second_instance.h"

#include "host/app.h"
#include "lib/pending_files.h"
#include "lib/save_file.h"

#include <cstdio>

namespace tesk::shell {

void on_second_instance(host::App& app, const std::vector<std::string>& document_extensions,
                        const host::LaterLaunch& launch) {
    const auto announce = [&app, remember = remember_document_folder(app)](const std::vector<PendingFile>& files) {
        remember(files);
        nlohmann::ordered_json payload = nlohmann::ordered_json::array();
        for (const PendingFile& file : files)
            payload.push_back(serialize_pending_file(file));
        Result<void> posted = app.run_on_main([&app, payload = std::move(payload)] {
            // A page that misses the event still finds the documents with get_pending_files.
            if (!payload.empty()) [[maybe_unused]]
                const Result<void> emitted = app.emit("file-opened", payload.dump());
            if (app.has_window("main")) [[maybe_unused]]
                const Result<void> focused = app.focus_window("main");
        });
        if (!posted)
            std::fprintf(stderr, "a later launch came after the app stopped: %s\n", posted.error().message().c_str());
    };
    load_pending_files(app.executor(), app.state<PendingFiles>(), document_extensions, launch.args,
                       launch.working_directory, announce);
}

}  // namespace tesk::shell
