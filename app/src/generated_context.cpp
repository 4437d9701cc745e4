#include "generated_context.h"

#include <cstddef>
#include <string_view>

namespace tesk::embedded {
extern const unsigned char app_context_json[];
extern const std::size_t app_context_json_size;
}  // namespace tesk::embedded

namespace tesk::app {

Result<host::Context> generated_context() {
    const std::string_view document(reinterpret_cast<const char*>(embedded::app_context_json),
                                    embedded::app_context_json_size);
    return host::parse_context_document(document);
}

}  // namespace tesk::app
