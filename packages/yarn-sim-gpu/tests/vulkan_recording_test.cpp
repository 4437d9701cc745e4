// Long recordings and many submissions: work is split into bounded command buffers and a
// bounded number of submissions, and still runs in order. The narrow fixture makes every
// split happen within a few commands.
#include <cstdlib>
#include <cstring>

#include "gpu/vulkan/vulkan_core.h"
#include "vulkan_test_support.h"

namespace tesk::gpu {
namespace {

using testing::test_kernel;
using testing::VulkanTest;
using vulkan::vk_info;

// counter[0] += amount, one dispatch at a time.
class Counter {
public:
    // Sets up everything a test needs to dispatch the kernel: the amount in group 0 and the
    // counter in group 1.
    Counter(Device& device, std::uint32_t amount) {
        const std::uint8_t uniform_kind[] = {0};
        const std::uint8_t storage_kind[] = {1};
        auto params_layout = bind_group_layout(device, "amount", std::span(uniform_kind)).value();
        auto counter_layout = bind_group_layout(device, "counter", std::span(storage_kind)).value();
        pipeline =
            compute_pipeline(device, "addAmount", test_kernel("add_amount"), std::vector{params_layout, counter_layout})
                .value();
        params = uniform_buffer(device, "amount", 16).value();
        // No first value is written. The totals expected by the tests rely on new storage starting
        // at zero.
        counter = storage_buffer(device, "counter", 4, HostWritten::no).value();
        groups = {bind_group(device, "amount", params_layout, std::vector{params}).value(),
                  bind_group(device, "counter", counter_layout, std::vector{counter}).value()};
        // The amount is the first word; the other three fill the 16-byte uniform buffer.
        const std::uint32_t words[4] = {amount, 0, 0, 0};
        EXPECT_TRUE(device.queue().write_buffer(params, 0, std::as_bytes(std::span(words))).ok());
    }

    ComputePipelineRef pipeline;
    BufferRef params;
    BufferRef counter;
    // In the order of the pipeline's layouts, so the tests can hand it to dispatch as it is.
    std::vector<BindGroupRef> groups;
};

class NarrowRecording : public VulkanTest {
protected:
    // Starts from the base fixture's options and lowers only the three bounds. With 3 commands per
    // buffer and 2 buffers per hand-over, a recording of more than 6 commands goes to the queue in
    // parts before it is finished.
    vulkan::VulkanOptions options() override {
        vulkan::VulkanOptions narrow = VulkanTest::options();
        narrow.commands_per_buffer = 3;
        narrow.buffers_per_hand_over = 2;
        narrow.submissions_in_flight = 2;
        return narrow;
    }
};

TEST_F(NarrowRecording, ALongRecordingRunsInOrderAcrossItsParts) {
    Counter counter(device(), 1);
    auto encoder = must(device().create_command_encoder("long"));
    // At three commands per buffer this makes over 300 command buffers. Each dispatch builds on
    // the counter left by the one before, also across a split, so a lost or repeated dispatch
    // changes the total.
    for (int i = 0; i < 1000; ++i)
        must(encoder->dispatch(counter.pipeline, counter.groups, 1));
    const BufferRef staging = must(staging_buffer(device(), "stagingCount", 4));
    must(encoder->copy_buffer_to_buffer(counter.counter, 0, staging, 0, 4));
    must(submit_one(queue(), must(encoder->finish())));
    auto read = wait_for_read(device(), read_u32(start_read(device(), staging, 4, "stagingCount")));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value()[0], 1000u);
}

TEST_F(NarrowRecording, EachWriteLandsBeforeTheWorkSubmittedAfterIt) {
    Counter counter(device(), 0);
    std::uint32_t expected = 0;
    // The same parameter buffer is overwritten at each step without waiting for earlier work. If a
    // write overtook a submission, that step would add a later amount; if it came late, an earlier
    // one. The right total is 2 x (1 + ... + 50) = 2550.
    for (std::uint32_t step = 1; step <= 50; ++step) {
        const std::uint32_t words[4] = {step, 0, 0, 0};
        must(queue().write_buffer(counter.params, 0, std::as_bytes(std::span(words))));
        auto encoder = must(device().create_command_encoder("step"));
        must(encoder->dispatch(counter.pipeline, counter.groups, 1));
        must(encoder->dispatch(counter.pipeline, counter.groups, 1));
        must(submit_one(queue(), must(encoder->finish())));
        expected += 2 * step;
    }
    EXPECT_EQ(read_u32s(counter.counter, 4)[0], expected);
}

TEST_F(NarrowRecording, NoWriteWhileARecordingHandedOverIsOpen) {
    Counter counter(device(), 1);
    auto encoder = must(device().create_command_encoder("long"));
    for (int i = 0; i < 7; ++i)  // more than 3 x 2 commands: the first parts are handed over
        must(encoder->dispatch(counter.pipeline, counter.groups, 1));
    const std::uint32_t words[4] = {5, 0, 0, 0};
    // By now some dispatches are already with the queue and others are not, so a write could
    // change the amount midway through one recording. It is refused instead.
    auto refused = queue().write_buffer(counter.params, 0, std::as_bytes(std::span(words)));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "queue write to \"amount\" while a recording that was handed to the queue in parts is open");
    must(submit_one(queue(), must(encoder->finish())));
    // Once the recording is submitted, writes are accepted again. The new amount of 5 must not
    // reach the seven dispatches before it, so the count stays at 7 x 1.
    must(queue().write_buffer(counter.params, 0, std::as_bytes(std::span(words))));
    EXPECT_EQ(read_u32s(counter.counter, 4)[0], 7u);
}

TEST_F(NarrowRecording, ADroppedRecordingReleasesItsWork) {
    Counter counter(device(), 1);
    {
        auto encoder = must(device().create_command_encoder("dropped"));
        // Five commands stay below the hand-over bound of 3 x 2, so nothing has reached the queue
        // when the recording is dropped.
        for (int i = 0; i < 5; ++i)
            must(encoder->dispatch(counter.pipeline, counter.groups, 1));
        auto finished = must(encoder->finish());  // finished but never submitted
    }
    // Besides showing that no dispatch ran, this read needs a working queue, so it also checks
    // that the drop left the device usable.
    EXPECT_EQ(read_u32s(counter.counter, 4)[0], 0u);
}

class DefaultRecording : public VulkanTest {};

TEST_F(DefaultRecording, ThousandsOfDispatchesInOneRecording) {
    Counter counter(device(), 3);
    auto encoder = must(device().create_command_encoder("long"));
    // Under the ordinary bounds, 5000 dispatches of 3 must add up to 15000.
    for (int i = 0; i < 5000; ++i)
        must(encoder->dispatch(counter.pipeline, counter.groups, 1));
    must(submit_one(queue(), must(encoder->finish())));
    EXPECT_EQ(read_u32s(counter.counter, 4)[0], 15000u);
}

// Proves that the validation layers run and report through debug utils in this
// environment, so that the silence of the other tests means something: a properties query
// with a structure that does not belong in its chain is reported.
VKAPI_ATTR VkBool32 VKAPI_CALL count_message(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT*, void* user) {
    // The user pointer is the test's own counter, passed in through pUserData.
    ++*static_cast<int*>(user);
    // VK_FALSE lets the Vulkan call that triggered the message carry on as normal.
    return VK_FALSE;
}

// Uses its own instance in place of the fixture, so the deliberate error is counted here. No layer
// is named in the create info; the layers have to be switched on from outside, for instance
// through the Vulkan loader's environment.
TEST(ValidationLayers, ReportMisuse) {
    // Without the layers no message would arrive and the final check would fail, so the test skips
    // unless the variable is set.
    if (std::getenv("TESK_EXPECT_VALIDATION") == nullptr)
        GTEST_SKIP() << "the validation layers are not asked for";
    int messages = 0;
    auto messenger =
        vk_info<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    // Only validation errors are counted, so warnings or general loader messages cannot make the
    // test pass.
    messenger.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = count_message;
    messenger.pUserData = &messages;
    const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    auto app = vk_info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.apiVersion = VK_API_VERSION_1_1;
    auto info = vk_info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    // A messenger chained here covers only the creation and destruction of the instance. The one
    // created below is needed for the calls in between.
    info.pNext = &messenger;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
    // Extension functions have to be looked up through the instance, so this can only follow its
    // creation.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerEXT handle = VK_NULL_HANDLE;
    ASSERT_EQ(create(instance, &messenger, nullptr, &handle), VK_SUCCESS);
    // On input this is the room in the array, on return the number of devices written. One device
    // is enough; none at all fails the assertion.
    std::uint32_t count = 1;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    vkEnumeratePhysicalDevices(instance, &count, &physical);
    ASSERT_EQ(count, 1u);

    // A features structure in a properties chain: drivers skip it, the layers must object.
    auto misplaced = vk_info<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    auto properties = vk_info<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties.pNext = &misplaced;
    vkGetPhysicalDeviceProperties2(physical, &properties);
    // The messenger belongs to the instance and has to be destroyed before it.
    destroy(instance, handle, nullptr);
    vkDestroyInstance(instance, nullptr);
    EXPECT_GT(messages, 0);
}

}  // namespace
}  // namespace tesk::gpu
