/*
 * Pins down how HandleRegistry numbers its entries: ids rise from 1, a removed id is not handed
 * out again at once, and after the 32-bit counter wraps, ids still in use are skipped.
 */
#include <gtest/gtest.h>

#include "lib/registry.h"

namespace tesk::yarn_sim {
namespace {

TEST(Registry, IdsCountFromOneAndAreNotReusedBeforeTheWrap) {
    HandleRegistry<int> registry;
    EXPECT_EQ(registry.insert(std::make_shared<int>(1)), 1u);
    EXPECT_EQ(registry.insert(std::make_shared<int>(2)), 2u);
    EXPECT_EQ(*registry.remove(1), 1);
    EXPECT_EQ(registry.remove(1), nullptr);
    EXPECT_EQ(registry.find(1), nullptr);
    EXPECT_EQ(registry.insert(std::make_shared<int>(3)), 3u);
}

TEST(Registry, AfterTheWrapZeroAndLiveIdsArePassedOver) {
    HandleRegistry<int> registry;
    EXPECT_EQ(registry.insert(std::make_shared<int>(1)), 1u);
    EXPECT_EQ(registry.insert(std::make_shared<int>(2)), 2u);
    // Moves the counter to one below the largest 32-bit value, so the next insert gets 4294967295
    // and the one after it has to wrap.
    registry.set_issued(4294967294u);
    EXPECT_EQ(registry.insert(std::make_shared<int>(3)), 4294967295u);
    EXPECT_EQ(registry.insert(std::make_shared<int>(4)), 3u);  // 0, 1 and 2 passed over
    EXPECT_EQ(*registry.find(1), 1);
    EXPECT_EQ(*registry.find(2), 2);
}

}  // namespace
}  // namespace tesk::yarn_sim
