/*
 * Checks that TESK_MUST hands over the value of a successful result, and that misuse of a result
 * ends the process with its message. Two small digit helpers supply the successes and failures.
 */
#include "tesk/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

tesk::Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return tesk::Error(tesk::ErrorKind::invalid_input, "A digit is 0 to 9.");
    return c - '0';
}

tesk::Result<void> accept_digit(char c) {
    // Drops the digit on success; on failure the Error passes into this function's Result<void>.
    TESK_TRY(parse_digit(c));
    return tesk::ok();
}

TEST(Result, MustYieldsTheValueAndMovesOnlyTypesThrough) {
    EXPECT_EQ(TESK_MUST(parse_digit('7')), 7);
    // A unique_ptr cannot be copied, so this compiles only while must moves the value out.
    auto boxed = TESK_MUST(tesk::Result<std::unique_ptr<int>>(std::make_unique<int>(3)));
    EXPECT_EQ(*boxed, 3);
    TESK_MUST(accept_digit('1'));
}

// Misuse stops the program in every build, with a line that says what was misused.
TEST(ResultDeathTest, MisuseStopsInEveryBuild) {
    EXPECT_DEATH((void)parse_digit('x').value(), "the value of a failed result was read");
    EXPECT_DEATH((void)parse_digit('4').error(), "the error of a successful result was read");
    EXPECT_DEATH((void)accept_digit('4').error(), "the error of a successful result was read");
    EXPECT_DEATH((void)TESK_MUST(parse_digit('x')), "parse_digit\\('x'\\) failed: A digit is 0 to 9\\.");
}

}  // namespace
