/*
 * Parses the document compiled into the program and attaches the caller's asset table; a failed
 * parse returns its error instead.
 */
#include "generated_context.h"

#include "tesk/embedded.h"

TESK_EMBEDDED(app_context_json)

namespace tesk::app {

Result<host::Context> generated_context(host::EmbeddedAssets assets) {
    TESK_TRY_ASSIGN(host::Context context, host::parse_context_document(embedded::app_context_json()));
    context.assets = assets;
    return context;
}

}  // namespace tesk::app
