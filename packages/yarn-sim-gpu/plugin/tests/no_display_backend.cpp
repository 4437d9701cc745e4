// The windowing back end for programs built without GTK (the sanitizer builds of the exit
// race): App is only dispatched to, never run, so no back end is ever made.
#include "backend.h"

namespace tesk::host {

Result<std::unique_ptr<Backend>> create_gtk_backend(const PathResolver&, BackendEvents&) {
    return Error(ErrorKind::unavailable, "this program has no display back end");
}

}  // namespace tesk::host
