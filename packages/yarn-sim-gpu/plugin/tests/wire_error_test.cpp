/*
 * Checks the JSON text in which refusals and thrown faults reach the page. The first test turns
 * engine errors into wire errors and compares their members; the second runs command bodies under
 * answer_guarded and collects what the responder sends.
 */
#include <gtest/gtest.h>

#include "lib/reject.h"
#include "lib/wire_error.h"

#include <stdexcept>

namespace tesk::yarn_sim {
namespace {

std::string wire_json(sim::SimError error) {
    return write_wire_error(wire_error_from_sim_error(std::move(error))).dump();
}

TEST(WireError, MembersInNameOrderAndNoNullMember) {
    // A plain error has no detail, so simCondition and simValues are left out instead of being
    // written as null.
    EXPECT_EQ(wire_json(sim::plain_error("There is no simulation numbered 4.")),
              R"({"message":"There is no simulation numbered 4.","simAction":"report","simLabel":"App"})");
    // The reason loses its line break and full stop once, so the message and simValues show the
    // same text.
    EXPECT_EQ(wire_json(sim::no_adapter_reason("no driver.\n")),
              R"({"message":"No graphics adapter is available: no driver.","simAction":"reload",)"
              R"("simCondition":"no_adapter_reason","simLabel":"Graphics device","simValues":{"reason":"no driver"}})");
    const auto small = write_wire_error(wire_error_from_sim_error(sim::adapter_too_small(4, 256, 128)));
    EXPECT_EQ(small["simAction"], "new-device");
    // The values are sorted by name, not in argument order, and the counts are written as strings.
    EXPECT_EQ(small["simValues"].dump(), R"({"invocations":"128","storageBuffers":"4","workGroup":"256"})");
}

// What a command's own code throws, also inside a worker's Reply, reaches the page as text.
TEST(WireError, AThrowingAnswerKeepsItsMessage) {
    std::vector<std::string> answers;
    // Each run gets its own responder, while all of them append to the one answers list.
    const auto run = [&](auto body) {
        host::Responder responder([&](host::Answer answer) { answers.push_back(answer.json_text); });
        answer_guarded(responder, "create", [&] { body(responder); });
    };
    run([](const host::Responder&) { throw std::runtime_error("map::at.\n"); });
    // A thrown int carries no text, so the answer falls back to a fixed phrase.
    run([](const host::Responder&) { throw 3; });
    run([](const host::Responder& responder) { responder.resolve(nullptr); });
    // Comparing the whole list also shows that each run answered exactly once.
    EXPECT_EQ(answers, (std::vector<std::string>{
                           R"({"message":"The command create stopped on an internal fault: map::at.",)"
                           R"("simAction":"report","simLabel":"App"})",
                           R"({"message":"The command create stopped on an internal fault: a panic with no message.",)"
                           R"("simAction":"report","simLabel":"App"})",
                           "null"}));
}

}  // namespace
}  // namespace tesk::yarn_sim
