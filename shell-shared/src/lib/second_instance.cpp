#include "lib/second_instance.h"

#include "host/app.h"
#include "lib/pending_files.h"

#include <cstdio>

namespace tesk::shell {

void on_second_instance(host::App& app, const std::vector<std::string>& document_extensions,
                        const host::LaterLaunch& launch) {
    std::vector<PendingFile> files;
    for (std::size_t i = 1; i < launch.args.size(); ++i)
        if (auto file = load_pending_file(document_extensions, launch.args[i], launch.working_directory))
            files.push_back(std::move(*file));

    Result<void> posted = app.run_on_main([&app, files = std::move(files)]() mutable {
        if (!files.empty()) {
            nlohmann::ordered_json payload = nlohmann::ordered_json::array();
            for (const PendingFile& file : files)
                payload.push_back(serialize_pending_file(file));
            app.state<PendingFiles>()->append(std::move(files));
            // A page that misses the event still finds the documents with get_pending_files.
            [[maybe_unused]] const Result<void> emitted = app.emit("file-opened", payload.dump());
        }
        if (app.has_window("main")) [[maybe_unused]]
            const Result<void> focused = app.focus_window("main");
    });
    if (!posted)
        std::fprintf(stderr, "a later launch came after the app stopped: %s\n", posted.error().message().c_str());
}

}  // namespace tesk::shell
