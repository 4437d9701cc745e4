// A later launch of the application: its documents join the pending files, are announced to
// every page with the event "file-opened", and "main" is asked for the keyboard focus.
//
// Thread rules: on_second_instance is called off the main thread (the single-instance
// facility's own); the documents are read on the blocking pool like those named at the start,
// and the event and the focus request are handed to the main thread.
#pragma once

#include "host/single_instance.h"

#include <string>
#include <vector>

namespace tesk::host {
class App;
}

namespace tesk::shell {

// Reads the launch's document arguments (relative ones against its working directory, each
// file once) into PendingFiles, then on the main thread emits "file-opened" with their paths
// and extensions (when there are any) and asks for the focus of "main" (when it is open).
// A launch that names more documents or bytes than PendingFiles holds at once is refused
// before anything is read: the answer is the sentence the later launch reports.
host::SingleInstance::LaunchAnswer on_second_instance(host::App& app,
                                                      const std::vector<std::string>& document_extensions,
                                                      const host::LaterLaunch& launch);

}  // namespace tesk::shell
