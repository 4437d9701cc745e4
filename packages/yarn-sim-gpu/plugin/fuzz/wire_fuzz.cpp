// libFuzzer target: any bytes as the JSON text of `create`'s init and of `apply`'s ops, and
// as base64 text. The sanitizers catch reads or writes outside a buffer; a base64 text that
// decodes but is not the canonical encoding of its bytes traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/base64.h"
#include "wire/json_in_order.h"
#include "wire/ops.h"
#include "wire/sim_init.h"
#include "wire_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = tesk::yarn_sim::decode_base64(text);
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded);
        bytes && tesk::yarn_sim::testing::base64_of(*bytes) != text)
        __builtin_trap();

    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return 0;
    (void)tesk::yarn_sim::decode_sim_init(value);
    const auto in_order = tesk::yarn_sim::parse_in_order(text);
    if (!in_order)
        __builtin_trap();  // the same text parsed above
    const auto ops = tesk::yarn_sim::read_ops(in_order.value());
    if (ops) {
        for (const auto& op : ops.value()) {
            if (const auto* config = std::get_if<tesk::yarn_sim::RenderVertDataConfig>(&op.value)) {
                (void)tesk::yarn_sim::decode_f32_array(config->base_frame_normals, "baseFrameNormals");
                (void)tesk::yarn_sim::decode_f32_array(config->twist_angles, "twistAngles");
            }
        }
    }
    return 0;
}
