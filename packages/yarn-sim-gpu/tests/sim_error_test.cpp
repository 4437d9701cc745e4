/*
 * Checks what a simulation error carries and how its wording is made. Each factory function gives
 * a condition name, named values, a finished message, a label and an action for the page. Reasons
 * that come from outside are tidied first, because the message template adds its own full stop and
 * would otherwise end in two. The tests take the tidying alone, then each condition in full, then
 * the plain error that has no condition.
 */
#include <gtest/gtest.h>

#include "errors/sim_error.h"

namespace tesk::sim {
namespace {

using Values = std::vector<SimValue>;

// The order matters: white space goes first, then the full stops at the end, with no second trim.
// So "device lost.  " loses its spaces and then its stop, while "held ." keeps the space that
// stood before the stop. Stops inside the text stay, as in v1.2. White space includes multi-byte
// Unicode spaces, so the trim has to read UTF-8 and still pass over a byte that isn't valid.
TEST(TidyReason, TrimsWhiteSpaceThenEveryFinalFullStop) {
    const struct {
        std::string input;
        std::string tidy;
    } cases[] = {
        {"device lost.  ", "device lost"},
        {"  wait...", "wait"},
        {"...", ""},
        {"held .", "held "},  // white space before a removed stop stays
        {"\xC2\xA0"
         "reason\xE3\x80\x80",
         "reason"},                         // no-break space, ideographic space
        {"reason.\xE2\x80\x83", "reason"},  // em space after the stop
        {"\t\n\r\v\f x \x0B", "x"},
        {"v1.2 failed", "v1.2 failed"},
        {"\xFF.", "\xFF"},  // a byte that is no UTF-8 is not white space
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tidy_reason(c.input), c.tidy) << c.input;
}

// The tidied reason has to appear in both the values and the message: " mapping failed..." becomes
// "mapping failed" in the list, and the template closes the sentence with one stop. Numbers are
// carried as decimal text. device_error yields one of two conditions, depending on whether there
// is an adapter name to put in the values and the message. adapter_too_small reports all three
// figures although only the 4 storage buffers, against 8 needed, fall short here.
TEST(SimError, ConditionsCarryTheirValuesMessageLabelAndAction) {
    const struct {
        SimError error;
        std::string condition;
        Values values;
        std::string message;
        SimAction action;
    } cases[] = {
        {no_adapter_reason("no device. "),
         "no_adapter_reason",
         {{"reason", "no device"}},
         "No graphics adapter is available: no device.",
         SimAction::reload},
        {open_failed(MemoryTier::mid_tier, "Out of memory."),
         "open_failed",
         {{"tier", "mid"}, {"reason", "Out of memory"}},
         "The graphics device could not be opened at memory tier mid: Out of memory.",
         SimAction::reload},
        {tier_differs(MemoryTier::default_tier, MemoryTier::mid_tier),
         "tier_differs",
         {{"granted", "default"}, {"asked", "mid"}},
         "The graphics device gave memory tier default, and the simulation was set up for tier mid at "
         "startup.",
         SimAction::reload},
        {tier_unsupported(MemoryTier::default_tier, MemoryTier::mid_tier, 268435456, 134217728),
         "tier_unsupported",
         {{"supported", "default"}, {"asked", "mid"}, {"storageBinding", "268435456"}, {"buffer", "134217728"}},
         "The graphics adapter now supports memory tier default only, and the simulation was set up for "
         "tier mid at startup (largest storage binding 268435456 bytes, largest buffer 134217728 bytes).",
         SimAction::reload},
        {adapter_too_small(4, 1024, 256),
         "adapter_too_small",
         {{"storageBuffers", "4"}, {"workGroup", "1024"}, {"invocations", "256"}},
         "The graphics adapter is below what the simulation needs: it has 4 storage buffers per shader "
         "stage, a work group of 1024 and 256 invocations per work group, and the simulation needs 8, "
         "256 and 256.",
         SimAction::new_device},
        {read_failed("stagingPos", " mapping failed..."),
         "read_failed",
         {{"what", "stagingPos"}, {"reason", "mapping failed"}},
         "Results could not be read back from the graphics device (stagingPos): mapping failed.",
         SimAction::report},
        {relax_too_large(300000000, 134217728),
         "relax_too_large",
         {{"bytes", "300000000"}, {"limit", "134217728"}},
         "The fabric is too large for this graphics device to settle: it needs a buffer of 300000000 "
         "bytes, and the device binds 134217728 bytes at most.",
         SimAction::new_device},
        {device_error("SwiftShader (WebGPU)", "Buffer size (3) is not a multiple of 4.\n"),
         "device_error_on",
         {{"adapter", "SwiftShader (WebGPU)"}, {"reason", "Buffer size (3) is not a multiple of 4"}},
         "The graphics device reported an error on SwiftShader (WebGPU): Buffer size (3) is not a multiple of 4.",
         SimAction::report},
        {device_error("", "Out of memory"),
         "device_error",
         {{"reason", "Out of memory"}},
         "The graphics device reported an error: Out of memory.",
         SimAction::report},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // Has to stop the test here, since the next lines dereference the detail.
        ASSERT_TRUE(c.error.detail().has_value());
        EXPECT_EQ(c.error.detail()->condition, c.condition);
        // Compares names, texts and order, so swapping two values in a factory function fails even
        // when the message is right.
        EXPECT_EQ(c.error.detail()->values, c.values);
        EXPECT_EQ(c.error.message(), c.message);
        // Not part of the table because all these conditions share the one label.
        EXPECT_EQ(c.error.label(), SimLabel::graphics_device);
        EXPECT_EQ(c.error.action(), c.action);
    }
}

// With nothing left of the reason, its value is still listed under its name, and the message keeps
// the template's colon, space and stop.
TEST(SimError, AReasonOfOnlyFullStopsLeavesTheTemplateStop) {
    const SimError error = no_adapter_reason("...");
    EXPECT_EQ(error.detail()->values, (Values{{"reason", ""}}));
    EXPECT_EQ(error.message(), "No graphics adapter is available: .");
}

// The text is used as given, with its own final stop, since no template adds one. Code that reads
// the detail has to allow for its absence here.
TEST(SimError, PlainErrorHasNoDetailLabelAppActionReport) {
    const SimError error = plain_error("There is no yarn to simulate.");
    EXPECT_EQ(error.message(), "There is no yarn to simulate.");
    EXPECT_FALSE(error.detail().has_value());
    EXPECT_EQ(label_text(error.label()), "App");
    EXPECT_EQ(action_text(error.action()), "report");
}

// These strings are spelled differently from the enumerators: new_device is written with a hyphen.
TEST(SimError, PageTexts) {
    EXPECT_EQ(label_text(SimLabel::graphics_device), "Graphics device");
    EXPECT_EQ(action_text(SimAction::reload), "reload");
    EXPECT_EQ(action_text(SimAction::new_device), "new-device");
}

}  // namespace
}  // namespace tesk::sim
