/*
 * Reads a save request's JSON from a file in slices, without holding its data whole. Bytes pass
 * from ByteSource to RequestParser, a recursive descent parser with one byte of lookahead; the
 * data field's text goes on through Base64Stream to the caller's sink in blocks. Broken syntax,
 * read errors and a refusing sink leave the parser as exceptions, which read_save_request turns
 * into refusals. A wrong shape is only noted and parsing goes on, so a later syntax error outranks
 * it. Blocks may have reached the sink before a refusal, so the caller must not count them as a
 * whole file.
 */
#include "lib/save_request.h"

#include "tesk/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace tesk::shell {
namespace {

// Nesting deeper than this is refused: no save request needs it, and each level costs
// stack.
constexpr int k_max_depth = 128;
// The most one read asks for. The buffer is a member of ByteSource, which read_save_request keeps
// on the calling thread's stack.
constexpr std::size_t k_read_bytes = 64 * 1024;
// The level at which decoded bytes go to the sink. An unpadded group adds three bytes, so a block
// in mid-stream holds 65538 of them: 21846 groups, the first count to reach 65536.
constexpr std::size_t k_sink_bytes = 64 * 1024;

// Thrown inside the reader only; read_save_request turns them into refusals.
struct SyntaxFailure {
    std::string what;
};
// This and SinkFailure carry no detail, because their handlers leave the prepared 500 as it is.
struct ReadFailure {};
struct SinkFailure {};

// The body file, read in slices.
class ByteSource {
public:
    explicit ByteSource(int fd) : m_fd(fd) {}

    // Gives the next byte as 0 to 255 without taking it, or -1 at the end of the file. The cast
    // through unsigned char keeps a byte 0xFF from looking like the end.
    int peek() {
        if (m_at == m_end && !fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_at]);
    }
    int next() {
        const int c = peek();
        if (c >= 0) {
            ++m_at;
            ++m_offset;
        }
        return c;
    }
    // Counts only the bytes taken, not one merely peeked at. In `{x` the brace is taken and the
    // failure on x reports byte 1.
    std::uint64_t offset() const { return m_offset; }

private:
    bool fill() {
        for (;;) {
            const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
            // A signal can interrupt the read before any data arrives, which is no failure, so the
            // read is repeated. A result of zero is the end of the file and leaves the buffer
            // empty.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw ReadFailure{};
            m_at = 0;
            m_end = static_cast<std::size_t>(got);
            return got > 0;
        }
    }

    int m_fd;
    std::array<char, k_read_bytes> m_buffer{};
    std::size_t m_at = 0;
    std::size_t m_end = 0;
    std::uint64_t m_offset = 0;
};

// Standard base64 with "=" padding and zero spare bits, decoded as it arrives. Whatever
// else it meets makes it refuse the rest.
class Base64Stream {
public:
    explicit Base64Stream(const SaveDataSink& sink) : m_sink(sink) {}

    // Bad text is only marked, not thrown, so the JSON around it is still parsed to the end and a
    // syntax error or wrong shape is reported in preference to it.
    void feed(unsigned char c) {
        if (m_bad)
            return;
        // Nothing may follow a padded group: "TQ==TQ==" is refused at its fifth character.
        if (m_ended || (c != '=' && value_of(c) < 0)) {
            m_bad = true;
            return;
        }
        m_quad[m_count++] = c;
        if (m_count == 4)
            decode_quad();
    }
    // True when the data was whole and canonical.
    bool finish() {
        // One to three characters left over mean an incomplete group, as in "TWE". An empty text
        // is accepted and gives zero bytes.
        if (m_count != 0)
            m_bad = true;
        if (!m_bad)
            flush();
        return !m_bad;
    }
    std::uint64_t decoded() const { return m_decoded; }

private:
    static int value_of(unsigned char c) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }

    void decode_quad() {
        m_count = 0;
        const int padding = (m_quad[3] == '=') + (m_quad[2] == '=');
        // Padding may stand only at the end of the group: "TQ==" and "TWE=" go on to the next
        // check, "T===" and "TQ=E" are refused here.
        if (m_quad[0] == '=' || m_quad[1] == '=' || (m_quad[2] == '=' && m_quad[3] != '=')) {
            m_bad = true;
            return;
        }
        // Four values of six bits make 24 bits, the first byte on top. "TWE=" has the values 19,
        // 22, 4 and 0, which give 0x4D6100 and so the bytes 0x4D and 0x61. "TWF=" gives 0x4D6140,
        // whose low byte is not zero, and is refused.
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = (bits << 6) | static_cast<std::uint32_t>(m_quad[i] == '=' ? 0 : value_of(m_quad[i]));
        // The bits past the last whole byte must be zero, or two texts would mean one file.
        if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) {
            m_bad = true;
            return;
        }
        m_out.push_back(static_cast<char>(bits >> 16));
        if (padding < 2)
            m_out.push_back(static_cast<char>(bits >> 8));
        if (padding < 1)
            m_out.push_back(static_cast<char>(bits));
        m_ended = padding > 0;
        if (m_out.size() >= k_sink_bytes)
            flush();
    }

    void flush() {
        // The count doesn't depend on a sink, so a pass that only checks the body also learns the
        // decoded size.
        m_decoded += m_out.size();
        if (m_sink && !m_out.empty() && !m_sink(m_out))
            throw SinkFailure{};
        m_out.clear();
    }

    // A reference, not a copy: the sink must outlive the stream. It may be empty, and then the
    // bytes are only counted.
    const SaveDataSink& m_sink;
    std::array<unsigned char, 4> m_quad{};
    int m_count = 0;
    bool m_ended = false;
    bool m_bad = false;
    std::string m_out;
    std::uint64_t m_decoded = 0;
};

// Checks the raw bytes of a string as UTF-8, one code point at a time.
class Utf8Check {
public:
    // Returns true while a code point is incomplete and validates it with its last byte. 0xC3
    // passes with one byte still wanted; 0xA9 completes it, and the pair is checked together.
    bool feed(unsigned char c) {
        if (m_need == 0) {
            if (c < 0x80)
                return true;
            // The high bits of the lead byte tell how many bytes follow. A continuation byte in
            // the lead's place (0x80 to 0xBF), or a byte from 0xF8 up, gives -1 and is refused.
            m_need = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
            if (m_need < 0)
                return false;
            m_length = 0;
        } else {
            --m_need;
        }
        m_point[m_length++] = static_cast<char>(c);
        return m_need > 0 || is_valid_utf8(std::string_view(m_point.data(), m_length));
    }
    // False when the text stopped in the middle of a code point, which feed can't know by itself.
    bool whole() const { return m_need == 0; }

private:
    int m_need = 0;
    std::array<char, 4> m_point{};
    std::size_t m_length = 0;
};

// Each continuation byte carries six bits: U+20AC takes the third branch and becomes 0xE2 0x82
// 0xAC. Surrogates don't arrive here, since escape() joins pairs and refuses lone ones.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The JSON grammar over the body, keeping only the two fields and what the answer needs.
class RequestParser {
public:
    RequestParser(ByteSource& in, const SaveDataSink& sink) : m_in(in), m_data(sink) {}

    // To be called once per object: the fields it fills are not reset.
    std::variant<SaveRequestHead, SaveRequestRefusal> parse() {
        skip_space();
        const int c = m_in.peek();
        if (c == '{')
            top_object();
        else if (c == '[')
            top_array();
        else {
            // The value is still read through after this note, so `null` ends as a wrong type but
            // `nul` as a syntax failure. An empty body also fails in skip_value.
            note_shape("invalid type: " + std::string(type_at(c)) + ", expected struct SaveFileRequest");
            skip_value(1);
        }
        skip_space();
        if (m_in.peek() >= 0)
            fail("trailing characters");
        return outcome();
    }

    [[noreturn]] void fail(const std::string& what) {
        throw SyntaxFailure{what + " at byte " + std::to_string(m_in.offset())};
    }

private:
    enum class Target { skip, key, filename, data };

    std::variant<SaveRequestHead, SaveRequestRefusal> outcome() {
        const std::string shape_failure = "Failed to deserialize the JSON body into the target type: ";
        // The order of these checks decides which failure is reported when several apply. An array
        // of one element has both a wrong length and no data field, and the answer names the
        // length.
        if (m_duplicate)
            return SaveRequestRefusal{422, shape_failure + "duplicate field `" + *m_duplicate + "`"};
        if (m_shape)
            return SaveRequestRefusal{422, shape_failure + *m_shape};
        for (const auto& [seen, field] : {std::pair{m_filename_seen, "filename"}, std::pair{m_data_seen, "data"}})
            if (!seen)
                return SaveRequestRefusal{422, shape_failure + "missing field `" + field + "`"};
        for (const auto& failure : {m_filename_type, m_data_type})
            if (failure)
                return SaveRequestRefusal{422, shape_failure + *failure};
        // emit stops adding once the name is one byte over the limit, so a name of any length
        // shows as too long here without being held in full.
        if (m_filename.size() > k_max_save_name_bytes)
            return SaveRequestRefusal{422, shape_failure + "the field `filename` is longer than " +
                                               std::to_string(k_max_save_name_bytes) + " bytes"};
        if (!m_data_canonical)
            return SaveRequestRefusal{400, {}};
        return SaveRequestHead{std::move(m_filename), m_data.decoded()};
    }

    void note_shape(std::string failure) {
        if (!m_shape)
            m_shape = std::move(failure);
    }

    // Judged by the first byte alone, as the value has not been read yet. The end of the input
    // gives "value".
    static const char* type_at(int c) {
        switch (c) {
            case '{':
                return "object";
            case '[':
                return "array";
            case '"':
                return "string";
            case 't':
            case 'f':
                return "boolean";
            case 'n':
                return "null";
            default:
                return c == '-' || (c >= '0' && c <= '9') ? "number" : "value";
        }
    }

    void skip_space() {
        for (int c = m_in.peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = m_in.peek())
            m_in.next();
    }

    void expect(char wanted) {
        if (m_in.next() != static_cast<unsigned char>(wanted))
            fail(std::string("expected '") + wanted + "'");
    }

    void top_object() {
        m_in.next();
        skip_space();
        if (m_in.peek() == '}')
            return static_cast<void>(m_in.next());
        for (;;) {
            // A name is required after a comma too, so `{"a":1,}` is a syntax failure.
            skip_space();
            if (m_in.peek() != '"')
                fail("expected a field name");
            m_key.clear();
            read_string(Target::key);
            skip_space();
            expect(':');
            skip_space();
            if (m_key == "filename")
                field(m_filename_seen, m_filename_type, Target::filename, "filename");
            else if (m_key == "data")
                field(m_data_seen, m_data_type, Target::data, "data");
            else
                skip_value(2);
            skip_space();
            const int c = m_in.next();
            if (c == '}')
                return;
            if (c != ',')
                fail("expected ',' or '}'");
        }
    }

    // An array is read as the fields in order: ["a.pdf","TQ=="] means the same as an object with
    // that filename and data.
    void top_array() {
        m_in.next();
        skip_space();
        std::uint64_t count = 0;
        if (m_in.peek() == ']') {
            m_in.next();
        } else {
            for (;; ++count) {
                skip_space();
                if (count == 0)
                    field(m_filename_seen, m_filename_type, Target::filename, "filename");
                else if (count == 1)
                    field(m_data_seen, m_data_type, Target::data, "data");
                else
                    skip_value(2);
                skip_space();
                const int c = m_in.next();
                if (c == ']') {
                    // Leaving the loop skips its own increment, so the last element is counted
                    // here: two elements end with a count of 2.
                    ++count;
                    break;
                }
                if (c != ',')
                    fail("expected ',' or ']'");
            }
        }
        if (count < 2)
            note_shape("invalid length " + std::to_string(count) + ", expected struct SaveFileRequest with 2 elements");
        else if (count > 2)
            note_shape("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }

    // A field's value: a string read into its target the first time; a second one makes the
    // body a duplicate, anything but a string a type failure.
    void field(bool& seen, std::optional<std::string>& type_failure, Target target, const char* name) {
        if (seen) {
            if (!m_duplicate)
                m_duplicate = name;
            // The repeated value is checked as JSON but not used, so the first one stands and
            // Base64Stream gets no text after finish().
            return skip_value(2);
        }
        // Set before the type is looked at, so a field holding a number is reported as a wrong
        // type and not as missing.
        seen = true;
        const int c = m_in.peek();
        if (c != '"') {
            type_failure =
                std::string("invalid type: ") + type_at(c) + ", expected a string for the field `" + name + "`";
            return skip_value(2);
        }
        read_string(target);
        // finish() also hands over the last block, so the sink can have all the data before the
        // rest of the JSON has been checked.
        if (target == Target::data)
            m_data_canonical = m_data.finish();
    }

    void skip_value(int depth) {
        // The top value is level 1 and a field's value level 2, and each nesting adds one. Level
        // 128 is still read; level 129 is refused before it can recurse further.
        if (depth > k_max_depth)
            fail("nesting deeper than " + std::to_string(k_max_depth) + " levels");
        const int c = m_in.peek();
        if (c == '"')
            return read_string(Target::skip);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            m_in.next();
            skip_space();
            // An empty container must end here, because the loop below demands a value on each
            // round. That is also what refuses `[1,]`.
            if (m_in.peek() == close)
                return static_cast<void>(m_in.next());
            for (;;) {
                skip_space();
                if (close == '}') {
                    if (m_in.peek() != '"')
                        fail("expected a field name");
                    read_string(Target::skip);
                    skip_space();
                    expect(':');
                    skip_space();
                }
                skip_value(depth + 1);
                skip_space();
                const int after = m_in.next();
                if (after == close)
                    return;
                if (after != ',')
                    fail(std::string("expected ',' or '") + close + "'");
            }
        }
        if (c == 't')
            return literal("true");
        if (c == 'f')
            return literal("false");
        if (c == 'n')
            return literal("null");
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        fail(c < 0 ? "unexpected end of input" : "unexpected character");
    }

    void literal(std::string_view word) {
        for (const char c : word)
            if (m_in.next() != static_cast<unsigned char>(c))
                fail("invalid literal");
    }

    void digits() {
        // isdigit takes an unsigned char value or EOF, which is the range peek returns, so the end
        // of the input simply counts as no digit.
        if (!std::isdigit(m_in.peek()))
            fail("expected a digit");
        while (std::isdigit(m_in.peek()))
            m_in.next();
    }

    void number() {
        if (m_in.peek() == '-')
            m_in.next();
        // A leading zero stands alone: in `012` the number ends after the 0 and the caller fails
        // on the 1.
        if (m_in.peek() == '0')
            m_in.next();
        else
            digits();
        if (m_in.peek() == '.') {
            m_in.next();
            digits();
        }
        if (m_in.peek() == 'e' || m_in.peek() == 'E') {
            m_in.next();
            if (m_in.peek() == '+' || m_in.peek() == '-')
                m_in.next();
            digits();
        }
    }

    // After the opening quote's peek: reads to the closing quote, sending the text's bytes
    // to the target.
    void read_string(Target target) {
        // Skipped strings take this path too, so a bad escape or a control character in an ignored
        // field still refuses the whole body.
        m_in.next();
        Utf8Check utf8;
        std::string escaped;
        for (;;) {
            const int c = m_in.next();
            if (c < 0)
                fail("unterminated string");
            if (c == '"')
                break;
            if (c < 0x20)
                fail("control character in a string");
            if (c == '\\') {
                escaped.clear();
                // Escapes are decoded before the target sees them, so `\/` inside the base64 text
                // counts as a plain slash.
                append_utf8(escaped, escape());
                for (const char byte : escaped)
                    emit(target, static_cast<unsigned char>(byte));
                continue;
            }
            if (!utf8.feed(static_cast<unsigned char>(c)))
                fail("invalid UTF-8 in a string");
            emit(target, static_cast<unsigned char>(c));
        }
        if (!utf8.whole())
            fail("invalid UTF-8 in a string");
    }

    std::uint32_t escape() {
        const int c = m_in.next();
        switch (c) {
            case '"':
            case '\\':
            case '/':
                return static_cast<std::uint32_t>(c);
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            case 'u':
                break;
            default:
                fail("invalid escape");
        }
        const std::uint32_t unit = hex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            fail("a lone low surrogate");
        // A unit outside the surrogate range is a whole code point by itself; a high surrogate
        // needs a second escape right after it.
        if (unit < 0xD800 || unit > 0xDBFF)
            return unit;
        if (m_in.next() != '\\' || m_in.next() != 'u')
            fail("a lone high surrogate");
        const std::uint32_t low = hex4();
        if (low < 0xDC00 || low > 0xDFFF)
            fail("a lone high surrogate");
        // Each surrogate brings ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    std::uint32_t hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = m_in.next();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                fail("invalid \\u escape");
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    void emit(Target target, unsigned char byte) {
        switch (target) {
            case Target::skip:
                return;
            // The key stops growing at nine bytes, one more than "filename" has, so a cut key
            // can't pass for that name.
            case Target::key:
                // Only the two field names matter; a longer key is neither.
                if (m_key.size() <= 8)
                    m_key += static_cast<char>(byte);
                return;
            case Target::filename:
                if (m_filename.size() <= k_max_save_name_bytes)
                    m_filename += static_cast<char>(byte);
                return;
            case Target::data:
                return m_data.feed(byte);
        }
    }

    ByteSource& m_in;
    Base64Stream m_data;
    std::string m_key;
    std::string m_filename;
    bool m_filename_seen = false;
    bool m_data_seen = false;
    bool m_data_canonical = false;
    // Kept apart for each field, so a wrong filename is reported before wrong data whatever their
    // order in the body.
    std::optional<std::string> m_filename_type;
    std::optional<std::string> m_data_type;
    std::optional<std::string> m_shape;
    std::optional<std::string> m_duplicate;
};

}  // namespace

// Opens the file anew on each call, so the same body can be checked first and decoded later.
std::variant<SaveRequestHead, SaveRequestRefusal> read_save_request(const std::filesystem::path& body,
                                                                    const SaveDataSink& sink) {
    const int fd = ::open(body.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SaveRequestRefusal{500, {}};
    ByteSource source(fd);
    RequestParser parser(source, sink);
    // Stays in force when a read fails or the sink refuses, since those handlers are empty; a file
    // that can't be opened gets the same 500.
    std::variant<SaveRequestHead, SaveRequestRefusal> outcome = SaveRequestRefusal{500, {}};
    try {
        outcome = parser.parse();
    } catch (const SyntaxFailure& failure) {
        outcome = SaveRequestRefusal{400, "Failed to parse the request body as JSON: " + failure.what};
    } catch (const ReadFailure&) {
    } catch (const SinkFailure&) {
    }
    ::close(fd);
    return outcome;
}

}  // namespace tesk::shell
