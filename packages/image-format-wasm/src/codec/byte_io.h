// Bounds-checked reading and plain writing of little- and big-endian integers. A reader never
// reads past its span: a read that does not fit fails and leaves the reader failed, so a
// parser checks once after a group of reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tesk::codec {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t position = 0)
        : m_bytes(bytes), m_position(position), m_failed(position > bytes.size()) {}

    bool failed() const { return m_failed; }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_failed ? 0 : m_bytes.size() - m_position; }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1, false)); }
    std::uint16_t u16le() { return static_cast<std::uint16_t>(take(2, false)); }
    std::uint32_t u32le() { return static_cast<std::uint32_t>(take(4, false)); }
    std::uint16_t u16be() { return static_cast<std::uint16_t>(take(2, true)); }
    std::uint32_t u32be() { return static_cast<std::uint32_t>(take(4, true)); }

    // The next count bytes, or an empty span (and a failed reader) when they are not there.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        if (m_failed || count > m_bytes.size() - m_position) {
            m_failed = true;
            return {};
        }
        auto part = m_bytes.subspan(m_position, count);
        m_position += count;
        return part;
    }
    void skip(std::size_t count) { (void)bytes(count); }

private:
    std::uint64_t take(std::size_t count, bool big_endian) {
        auto part = bytes(count);
        if (part.empty())
            return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t index = big_endian ? i : count - 1 - i;
            value = (value << 8) | part[index];
        }
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position;
    bool m_failed;
};

inline void put_u16le(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32le(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16le(out, v & 0xFFFF);
    put_u16le(out, v >> 16);
}
inline void put_u16be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
inline void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16be(out, v >> 16);
    put_u16be(out, v & 0xFFFF);
}

}  // namespace tesk::codec
