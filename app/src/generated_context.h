// The application's context, built from the document compiled into the program.
#pragma once

#include "host/context.h"
#include "tesk/result.h"

namespace tesk::app {

// Builds the context from the embedded document and carries `assets`, the embedded asset
// table the entry built; an error names the value that is wrong.
Result<host::Context> generated_context(host::EmbeddedAssets assets);

}  // namespace tesk::app
