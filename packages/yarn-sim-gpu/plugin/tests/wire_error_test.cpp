#include <gtest/gtest.h>

#include "lib/wire_error.h"

namespace tesk::yarn_sim {
namespace {

std::string wire_json(sim::SimError error) {
    return write_wire_error(wire_error_from_sim_error(std::move(error))).dump();
}

TEST(WireError, MembersInNameOrderAndNoNullMember) {
    EXPECT_EQ(wire_json(sim::plain_error("There is no simulation numbered 4.")),
              R"({"message":"There is no simulation numbered 4.","simAction":"report","simLabel":"App"})");
    EXPECT_EQ(wire_json(sim::no_adapter_reason("no driver.\n")),
              R"({"message":"No graphics adapter is available: no driver.","simAction":"reload",)"
              R"("simCondition":"no_adapter_reason","simLabel":"Graphics device","simValues":{"reason":"no driver"}})");
    const auto small = write_wire_error(wire_error_from_sim_error(sim::adapter_too_small(4, 256, 128)));
    EXPECT_EQ(small["simAction"], "new-device");
    EXPECT_EQ(small["simValues"].dump(), R"({"invocations":"128","storageBuffers":"4","workGroup":"256"})");
}

}  // namespace
}  // namespace tesk::yarn_sim
