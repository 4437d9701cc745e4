// The device layer's own checks and read-back logic, over the in-memory fake device: what
// every back end gets for free, tested without a GPU.
#include <gtest/gtest.h>

#include "fake_device.h"
#include "gpu/helpers.h"

namespace tesk::gpu {
namespace {

using testing::FakeDevice;

// Gives the message of a failed result after checking that its kind is internal. An unexpected
// success records a test failure and returns an empty string, so error() is not asked of a result
// that holds a value. EXPECT is used because the ASSERT macros need a function that returns void.
template <typename T>
std::string fault_of(const Result<T>& result) {
    EXPECT_FALSE(result.ok());
    if (result.ok())
        return {};
    EXPECT_EQ(result.error().kind(), ErrorKind::internal);
    return result.error().message();
}

class DeviceChecks : public ::testing::Test {
protected:
    // Granted the default limits, which is where the numbers in the expected messages below come
    // from.
    FakeDevice device{default_limits()};

    // HostWritten::yes adds the copy_dst usage, so these buffers can be targets of queue writes
    // and of copies.
    BufferRef storage(const std::string& label, std::uint64_t size) {
        return storage_buffer(device, label, size, HostWritten::yes).value();
    }
    // Each byte names the kind of one binding: 0 is uniform, 1 is storage and 2 is read-only
    // storage. Every layout made here has the same label.
    BindGroupLayoutRef layout(std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> kinds(bytes);
        return bind_group_layout(device, "layout", std::span(kinds)).value();
    }
};

TEST_F(DeviceChecks, BufferKindsHaveTheirUsages) {
    const float values[] = {1.0f, 2.0f};
    // The contents are given at creation, so this buffer needs no copy_dst, just like a work
    // buffer that the host does not write.
    EXPECT_EQ(storage_buffer_init(device, "init", std::span(values)).value()->usage(),
              BufferUsage::storage | BufferUsage::copy_src);
    EXPECT_EQ(storage_buffer(device, "work", 16, HostWritten::no).value()->usage(),
              BufferUsage::storage | BufferUsage::copy_src);
    EXPECT_EQ(storage_buffer(device, "host", 16, HostWritten::yes).value()->usage(),
              BufferUsage::storage | BufferUsage::copy_src | BufferUsage::copy_dst);
    // Compared as a number, so this also pins the numeric values of the usage flags and not just
    // their names.
    EXPECT_EQ(static_cast<std::uint32_t>(uniform_buffer(device, "u", 16).value()->usage()), 72u);
    // WebGPU lets map_read be combined with copy_dst alone, so a staging buffer can be neither
    // bound nor used as a copy source.
    EXPECT_EQ(staging_buffer(device, "s", 16).value()->usage(), BufferUsage::map_read | BufferUsage::copy_dst);
}

TEST_F(DeviceChecks, BadBuffersAreFaultsThatMakeNothing) {
    EXPECT_EQ(fault_of(storage_buffer_init(device, "positions", std::span<const float>())),
              "storage buffer positions would be empty");
    EXPECT_EQ(fault_of(storage_buffer(device, "collisions", 0, HostWritten::no)),
              "storage buffer collisions would be empty");
    EXPECT_EQ(fault_of(uniform_buffer(device, "odd", 6)), "buffer \"odd\": 6 bytes is not a multiple of 4");
    // 268435460 is the limit plus 4. It stays a multiple of 4, so the size limit is the rule that
    // refuses it.
    EXPECT_EQ(fault_of(storage_buffer(device, "huge", 268435460, HostWritten::no)),
              "buffer \"huge\": 268435460 bytes is above the device's largest buffer of 268435456 bytes");
    // The fake counts a buffer when its back end creates one, so zero shows that all four requests
    // were stopped before reaching it.
    EXPECT_EQ(device.buffers_made, 0u);
}

TEST_F(DeviceChecks, LayoutBytesMapToBindingKinds) {
    EXPECT_EQ(layout({2, 2, 1})->kinds(),
              (std::vector<BindingKind>{BindingKind::read_only_storage, BindingKind::read_only_storage,
                                        BindingKind::storage}));
    // Entry 0 is valid, so the message has to point at entry 1 rather than at the start of the
    // list.
    const std::uint8_t unknown[] = {0, 3};
    EXPECT_EQ(fault_of(bind_group_layout(device, "bad", std::span(unknown))),
              "bind group layout \"bad\": binding kind 3 at entry 1 is unknown");
}

TEST_F(DeviceChecks, BindGroupsMustFitTheirLayout) {
    const BufferRef uniform = uniform_buffer(device, "params", 16).value();
    const BufferRef data = storage("data", 64);
    // Four bytes above the binding limit but below the largest buffer size, so creation succeeds
    // and the refusal comes from the bind group. The fake backs it with real host memory, about
    // 128 MiB.
    const BufferRef wide = storage("wide", 134217728 + 4);
    const auto two = layout({0, 1});
    EXPECT_TRUE(bind_group(device, "ok", two, std::vector{uniform, data}).ok());
    EXPECT_EQ(fault_of(bind_group(device, "short", two, std::vector{uniform})),
              "bind group \"short\": 1 buffers for a layout of 2 entries");
    // Both bindings are wrong here, and the message reports the first one.
    EXPECT_EQ(fault_of(bind_group(device, "swapped", two, std::vector{data, uniform})),
              "bind group \"swapped\": buffer \"data\" at binding 0 lacks the UNIFORM usage");
    EXPECT_EQ(fault_of(bind_group(device, "wide", layout({1}), std::vector{wide})),
              "bind group \"wide\": buffer \"wide\" at binding 0 binds 134217732 bytes, above the "
              "device's limit of 134217728");
}

TEST_F(DeviceChecks, PipelinesStayWithinTheStageLimits) {
    // Five storage and four read-only storage bindings count together: 9 against a limit of 8.
    const auto nine = layout({1, 1, 1, 1, 1, 2, 2, 2, 2});
    EXPECT_EQ(fault_of(compute_pipeline(device, "cosseratItr", "text", std::vector{nine})),
              "compute pipeline \"cosseratItr\": 9 storage and 0 uniform buffers, above the device's "
              "limits of 8 and 12");
    // Five uniform buffers are within the limit of 12, so the number of bind groups is what fails.
    const auto one = layout({0});
    EXPECT_EQ(fault_of(compute_pipeline(device, "many", "text", std::vector{one, one, one, one, one})),
              "compute pipeline \"many\": 5 bind groups, above the device's limit of 4");
}

TEST_F(DeviceChecks, DispatchesAndCopiesAreChecked) {
    const auto params = layout({0});
    const auto data_layout = layout({1});
    const auto pipeline = compute_pipeline(device, "pass", "text", std::vector{params, data_layout}).value();
    const BufferRef data = storage("data", 64);
    const BufferRef uniform = uniform_buffer(device, "params", 16).value();
    const auto group0 = bind_group(device, "g0", params, std::vector{uniform}).value();
    const auto group1 = bind_group(device, "g1", data_layout, std::vector{data}).value();
    auto encoder = device.create_command_encoder("step").value();

    // 65535 is the limit itself and is accepted; one more work group is refused just below.
    EXPECT_TRUE(encoder->dispatch(pipeline, std::vector{group0, group1}, 65535).ok());
    EXPECT_EQ(fault_of(encoder->dispatch(pipeline, std::vector{group0, group1}, 65536)),
              "dispatch of \"pass\": 65536 x 1 x 1 work groups, above the device's limit of 65535 per "
              "dimension");
    EXPECT_EQ(fault_of(encoder->dispatch(pipeline, std::vector{group0}, 1)),
              "dispatch of \"pass\": 1 bind groups for a pipeline of 2");
    // Both layouts carry the label "layout", so this refusal shows that groups are not matched to
    // the pipeline by label.
    EXPECT_EQ(fault_of(encoder->dispatch(pipeline, std::vector{group1, group0}, 1)),
              "dispatch of \"pass\": bind group \"g1\" at group 0 does not match the pipeline's layout "
              "\"layout\"");

    const BufferRef staging = staging_buffer(device, "stagingPos", 64).value();
    EXPECT_TRUE(encoder->copy_buffer_to_buffer(data, 0, staging, 0, 64).ok());
    EXPECT_EQ(fault_of(encoder->copy_buffer_to_buffer(staging, 0, data, 0, 4)),
              "copy from \"stagingPos\" to \"data\": the source lacks the COPY_SRC usage");
    // The source range would end at 8 + 64 = 72, past its 64 bytes, although the target range fits
    // exactly.
    EXPECT_EQ(fault_of(encoder->copy_buffer_to_buffer(data, 8, staging, 0, 64)),
              "copy from \"data\" to \"stagingPos\": 64 bytes at 8 and 0 run past the end of a buffer");
    // The largest multiple of 4 that a 64-bit size can hold, which must still be reported as out
    // of range.
    EXPECT_EQ(fault_of(encoder->copy_buffer_to_buffer(data, 0, staging, 0, 0xFFFFFFFFFFFFFFFCull)),
              "copy from \"data\" to \"stagingPos\": 18446744073709551612 bytes at 0 and 0 run past the "
              "end of a buffer");
    // The fake encoder gives its commands away on the first finish, so the second has to be
    // refused before it reaches the back end.
    ASSERT_TRUE(encoder->finish().ok());
    EXPECT_EQ(fault_of(encoder->finish()), "a recording was finished twice");
}

TEST_F(DeviceChecks, QueueWritesAreChecked) {
    Queue& queue = device.queue();
    const std::byte four[4]{};
    const BufferRef work = storage_buffer(device, "work", 16, HostWritten::no).value();
    EXPECT_EQ(fault_of(queue.write_buffer(work, 0, four)),
              "queue write to \"work\": the buffer lacks the COPY_DST usage");
    const BufferRef host = storage("host", 16);
    // The range 2 to 6 lies inside the 16 bytes, so alignment is the rule being tested.
    EXPECT_EQ(fault_of(queue.write_buffer(host, 2, four)),
              "queue write to \"host\": offset and size must be multiples of 4");
    EXPECT_EQ(fault_of(queue.write_buffer(host, 16, four)),
              "queue write to \"host\": 4 bytes at 16 run past its 16 bytes");
    // Ends at 12 + 4 = 16, exactly the end of the buffer, which is allowed.
    EXPECT_TRUE(queue.write_buffer(host, 12, four).ok());
}

// Copies a list into a staging buffer through a submitted copy, as every read-back does.
BufferRef staged(FakeDevice& device, const std::vector<std::uint32_t>& values, const std::string& label) {
    const BufferRef source = storage_buffer_init(device, "source", std::span(values)).value();
    // Four bytes for each value. A staging buffer is not created with contents here, so its bytes
    // have to arrive through the copy.
    BufferRef staging = staging_buffer(device, label, values.size() * 4).value();
    auto encoder = device.create_command_encoder("copy").value();
    EXPECT_TRUE(encoder->copy_buffer_to_buffer(source, 0, staging, 0, values.size() * 4).ok());
    // The fake runs copies inside the submission, so the staging bytes are in place when this
    // returns.
    EXPECT_TRUE(submit_one(device.queue(), encoder->finish().value()).ok());
    return staging;
}

TEST_F(DeviceChecks, ReadsGiveOneValueForEachFourBytes) {
    std::vector<std::uint32_t> values(64);
    for (std::uint32_t i = 0; i < values.size(); ++i)
        values[i] = i * 3;
    // The staging buffer holds 64 values in 256 bytes, but the read asks for 160, so just the
    // first 40 values come back.
    const BufferRef staging = staged(device, values, "stagingCols");
    auto read = wait_for_read(device, read_u32(start_read(device, staging, 16 * 10, "stagingCols")));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), std::vector<std::uint32_t>(values.begin(), values.begin() + 40));
    // A finished read leaves the buffer unmapped, which is what allows it to be copied into or
    // read again.
    EXPECT_EQ(staging->map_state(), MapState::unmapped);
}

TEST_F(DeviceChecks, ARefusedMapIsReadFailedAndTheBufferReadsAgain) {
    const BufferRef staging = staged(device, {1, 2, 3, 4}, "stagingQ");
    auto first = start_read(device, staging, 16, "stagingQ");
    auto second = start_read(device, staging, 16, "stagingQ again");  // the first is still waiting
    // start_read does not report the refusal itself; it travels inside the read and comes out of
    // the wait.
    auto refused = wait_for_read(device, read_u32(std::move(second)));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "Results could not be read back from the graphics device (stagingQ again): the buffer is "
              "already mapped or waiting to be mapped.");
    // The refused second read must not disturb the first, which still delivers all four values.
    EXPECT_EQ(wait_for_read(device, read_u32(std::move(first))).value(), (std::vector<std::uint32_t>{1, 2, 3, 4}));

    // Asks for 20 bytes of a 16-byte buffer. The label given to start_read becomes the first value
    // of the refusal's detail.
    auto too_long = wait_for_read(device, read_f32(start_read(device, staging, 20, "stagingPos")));
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error().refusal().detail()->values[0].text, "stagingPos");
    // A refused length leaves the buffer unmapped, so a valid read of 8 bytes then gives two
    // values.
    EXPECT_EQ(wait_for_read(device, read_u32(start_read(device, staging, 8, "stagingQ"))).value(),
              (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(DeviceChecks, AFailedWaitIsAFault) {
    const BufferRef staging = staged(device, {1}, "relaxStatus");
    // Makes the fake's wait fail. The device layer adds its own prefix and reports a fault, unlike
    // a refused map, which is a refusal.
    device.poll_failure = "VK_ERROR_DEVICE_LOST";
    auto read = wait_for_read(device, read_u32(start_read(device, staging, 4, "relaxStatus")));
    ASSERT_FALSE(read.ok());
    ASSERT_TRUE(read.error().is_fault());
    EXPECT_EQ(read.error().message(), "device poll failed: VK_ERROR_DEVICE_LOST");
}

TEST_F(DeviceChecks, ABufferWaitingForItsMapCannotBeUsed) {
    const BufferRef staging = staged(device, {1, 2}, "stagingPos");
    const BufferRef data = storage("data", 8);
    // The staging buffer is unavailable from here until the wait below, even though no bytes have
    // been read yet.
    auto pending = start_read(device, staging, 8, "stagingPos");
    auto encoder = device.create_command_encoder("copy").value();
    EXPECT_EQ(fault_of(encoder->copy_buffer_to_buffer(data, 0, staging, 0, 8)),
              "buffer \"stagingPos\" is used while it is mapped or waiting to be mapped");
    ASSERT_TRUE(wait_for_read(device, read_u32(std::move(pending))).ok());
    // The same encoder takes the same copy once the read is done, so the earlier refusal did not
    // spoil the recording.
    EXPECT_TRUE(encoder->copy_buffer_to_buffer(data, 0, staging, 0, 8).ok());
}

}  // namespace
}  // namespace tesk::gpu
