/*
 * Runs the base64 decoder over a table of texts, each paired with the bytes or the exact error
 * text it must give.
 */
#include <gtest/gtest.h>

#include "wire/base64.h"

namespace tesk::yarn_sim {
namespace {

TEST(Base64, AcceptsOnlyTheCanonicalPaddedForm) {
    using Bytes = std::vector<std::uint8_t>;
    // In "AB==" the B stands for 000001: its top two bits finish the only byte and the 1 is left
    // over, so the text is not canonical.
    const struct {
        const char* text;
        std::variant<Bytes, std::string> expected;
    } cases[] = {
        {"", Bytes{}},
        {"AACAPwAAAEA=", Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40}},
        {"/+8=", Bytes{0xFF, 0xEF}},
        {"AAAA\n", std::string("Invalid symbol 10, offset 4.")},
        {"AA-_", std::string("Invalid symbol 45, offset 2.")},
        {"AA=A", std::string("Invalid symbol 61, offset 2.")},
        {"AAA", std::string("Invalid padding")},
        {"AA=", std::string("Invalid padding")},
        {"AAA==", std::string("Invalid padding")},
        {"====", std::string("Invalid padding")},
        {"AAAAA", std::string("Invalid input length: 5")},
        {"A===", std::string("Invalid input length: 1")},
        {"AB==", std::string("Invalid last symbol 66, offset 1.")},
        {"AAB=", std::string("Invalid last symbol 66, offset 2.")},
    };
    // Comparing variants also compares which alternative is held, so bytes never equal an error
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(decode_base64(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tesk::yarn_sim
