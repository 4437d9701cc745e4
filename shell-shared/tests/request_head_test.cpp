/*
 * Checks two parsers of the HTTP server. parse_request_head returns either a ParsedHead, holding
 * the decoded head and the number of bytes it took, or a HeadStatus that tells a head still
 * arriving from one to refuse. select_range turns a Range field and a resource size into the
 * whole, one part, or an unsatisfiable range.
 */
#include "server/byte_range.h"
#include "server/request_head.h"

#include <gtest/gtest.h>

namespace tesk::server {
namespace {

TEST(RequestHead, ReadsTheRequestLineFieldsAndFraming) {
    // The blank line in front is skipped, the query is dropped from the path, and NEXT stands for
    // bytes that follow the head.
    const auto parsed = parse_request_head(
        "\r\nGET /a%20b/c.js?x=1 HTTP/1.0\r\nHost: localhost\r\nConnection: Keep-Alive\r\nX-Pad:  v \r\n\r\nNEXT");
    ASSERT_TRUE(std::holds_alternative<ParsedHead>(parsed));
    const auto& [head, size] = std::get<ParsedHead>(parsed);
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.path, "/a b/c.js");
    EXPECT_EQ(head.minor_version, 0);
    // HTTP/1.0 closes by default, so this comes from the Connection field alone, whose value is
    // matched whatever its case.
    EXPECT_TRUE(head.keep_alive);
    ASSERT_NE(head.field("x-pad"), nullptr);
    EXPECT_EQ(*head.field("x-pad"), "v");
    EXPECT_FALSE(head.has_body());
    // The size counts the skipped blank line and the closing one, so dropping that many bytes
    // leaves the buffer at NEXT.
    EXPECT_EQ(size, std::string_view("\r\nGET /a%20b/c.js?x=1 HTTP/1.0\r\nHost: localhost\r\nConnection: Keep-Alive\r\n"
                                     "X-Pad:  v \r\n\r\n")
                        .size());
}

TEST(RequestHead, RefusesWhatCouldBeReadTwoWays) {
    // Further rows: lengths that disagree, are negative or exceed 64 bits, a folded line, a space
    // in a field name, a broken percent escape, an unsupported version, a method with a character
    // outside the token set, and an empty target.
    const char* bad[] = {
        "GET / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",  // smuggling
        "GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n",
        "GET / HTTP/1.1\r\nBad Name: a\r\n\r\n",
        "GET /%zz HTTP/1.1\r\n\r\n",
        "GET / HTTP/2.0\r\n\r\n",
        "G(T / HTTP/1.1\r\n\r\n",
        "GET  HTTP/1.1\r\n\r\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const auto parsed = parse_request_head(text);
        ASSERT_TRUE(std::holds_alternative<HeadStatus>(parsed));
        EXPECT_EQ(std::get<HeadStatus>(parsed), HeadStatus::bad);
    }
    // Only the closing blank line is lacking, so more bytes could still complete this head; it
    // must not be refused yet.
    EXPECT_EQ(std::get<HeadStatus>(parse_request_head("GET / HTTP/1.1\r\nHost: x\r\n")), HeadStatus::incomplete);
}

TEST(RequestHead, KnowsWhenTheConnectionCloses) {
    struct Case {
        const char* text;
        bool keep_alive;
    };
    // HTTP/1.1 stays open unless told to close. The last row also has bare LF line ends, and its
    // close is the second item of a list, with a capital.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.1\nConnection: upgrade, Close\n\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_request_head(c.text);
        ASSERT_TRUE(std::holds_alternative<ParsedHead>(parsed));
        EXPECT_EQ(std::get<ParsedHead>(parsed).head.keep_alive, c.keep_alive);
    }
}

TEST(ByteRange, HonoursOneRangeOnly) {
    using Kind = ByteRange::Kind;
    struct Case {
        const char* field;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first;
        std::uint64_t length;
    };
    // Must outlive the table below, which keeps a pointer into it. It grows to 8 + 2700 * 3 = 8108
    // characters.
    std::string many = "bytes=0-";
    for (int i = 0; i < 2700; ++i)
        many += ",0-";
    // Of 1000 bytes, 990-2000 is cut at byte 999, giving 10, and -10 starts at 1000 - 10 = 990. A
    // start at the size or an empty suffix is unsatisfiable, while several ranges, a malformed one
    // or another unit give the whole, with first and length left at 0.
    const Case cases[] = {
        {"bytes=0-99", 1000, Kind::part, 0, 100},      {"bytes=990-2000", 1000, Kind::part, 990, 10},
        {"bytes=500-", 1000, Kind::part, 500, 500},    {"Bytes=-10", 1000, Kind::part, 990, 10},
        {"bytes=-5000", 1000, Kind::part, 0, 1000},    {"bytes=1000-", 1000, Kind::unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::unsatisfiable, 0, 0}, {"bytes=0-", 0, Kind::unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", 1000, Kind::whole, 0, 0},    {many.c_str(), 1000, Kind::whole, 0, 0},
        {"bytes=9-3", 1000, Kind::whole, 0, 0},        {"bytes=x-3", 1000, Kind::whole, 0, 0},
        {"items=0-3", 1000, Kind::whole, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field).substr(0, 40));
        const ByteRange range = select_range(c.field, c.size);
        EXPECT_EQ(range.kind, c.kind);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.length, c.length);
    }
}

}  // namespace
}  // namespace tesk::server
