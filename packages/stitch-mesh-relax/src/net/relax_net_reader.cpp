/*
 * Decodes a net from bytes in one forward pass: magic, version, counts, constants, frame limits,
 * then the packed arrays in a fixed order. A Cursor holds the only reading state, its position,
 * and each array is compared with the bytes left before its vector is sized. The counts read from
 * the header stay in locals and decide how much each later array takes, so the sequence of reads
 * is the format itself. Once the bytes are used up exactly, check_relax_net judges the contents,
 * and only then is the net handed out.
 */
#include "net/relax_net_reader.h"

#include <cstring>
#include <string>
#include <tuple>

#include "net/relax_net_check.h"

namespace tesk::relax {
namespace {

// A list of characters rather than a string literal, so there is no terminating zero and sizeof
// gives the 5 bytes that are compared and skipped.
constexpr char k_magic[] = {'V', 'Q', 'N', 'E', 'T'};
constexpr std::uint32_t k_version = 1;

// The bits of a 4-byte value as a float or unsigned integer. (memcpy: the WebAssembly
// toolchain's library has no std::bit_cast.)
template <typename Value>
Value from_bits(std::uint32_t bits) {
    static_assert(sizeof(Value) == 4);
    Value value;
    std::memcpy(&value, &bits, 4);
    return value;
}

Error net_error(std::string text) { return Error(ErrorKind::invalid_input, "relax net: " + std::move(text)); }

// Walks the blob once; every read checks its bytes first.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t position() const { return m_position; }
    std::size_t left() const { return m_bytes.size() - m_position; }
    // Does no check of its own: the caller must know that count bytes are left. Were the position
    // to pass the end, left() would wrap round to a huge number and later checks would let reads
    // through.
    void skip(std::size_t count) { m_position += count; }

    Error cut_short(std::size_t at) const {
        return net_error("cut short at byte " + std::to_string(at) + " of " + std::to_string(m_bytes.size()));
    }

    Result<std::uint32_t> u32() {
        if (left() < 4)
            return cut_short(m_position);
        return take_u32();
    }

    Result<float> f32() {
        TESK_TRY_ASSIGN(const std::uint32_t bits, u32());
        return from_bits<float>(bits);  // the bits as they stand, NaN payloads included
    }

    // Nothing is allocated for an array the blob cannot hold: it fails at the offset of
    // the first value that is missing.
    Result<void> fits(std::uint64_t values) const {
        // With 10 bytes left at position 109 there are 2 whole values, so asking for 3 fails at
        // byte 109 + 4 * 2 = 117, where the third value starts, and not at the end, 119.
        const std::uint64_t whole_values_left = left() / 4;
        if (values > whole_values_left)
            return cut_short(m_position + 4 * static_cast<std::size_t>(whole_values_left));
        return {};
    }

    // elements groups of K 4-byte values.
    template <typename Element>
    Result<std::vector<Element>> groups(std::uint64_t elements) {
        using Value = typename Element::value_type;
        static_assert(sizeof(Value) == 4);
        TESK_TRY(fits(elements * std::tuple_size_v<Element>));  // at most 5 x (2^32 - 1)
        // The cast loses nothing even where size_t has 32 bits, because fits has just bounded the
        // count by the bytes in memory.
        std::vector<Element> out(static_cast<std::size_t>(elements));
        for (Element& element : out) {
            for (Value& value : element)
                value = from_bits<Value>(take_u32());
        }
        return out;
    }

    // The same steps as groups, with one value per entry.
    Result<std::vector<float>> floats(std::uint64_t count) {
        TESK_TRY(fits(count));
        std::vector<float> out(static_cast<std::size_t>(count));
        for (float& value : out)
            value = from_bits<float>(take_u32());  // the bits as they stand
        return out;
    }

private:
    // Unchecked, so u32 or fits must come first; one call of fits covers a whole array. Building
    // the value from single bytes makes it independent of alignment and of the machine's byte
    // order: 01 02 00 00 gives 1 + 2 * 256 = 513. Each byte is widened to unsigned before the
    // shift, since a top byte of 128 or more shifted by 24 would not fit a signed int.
    std::uint32_t take_u32() {
        const std::uint8_t* p = m_bytes.data() + m_position;
        m_position += 4;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace

Result<RelaxNet> read_relax_net(std::span<const std::uint8_t> bytes) {
    Cursor cursor(bytes);
    // Tested before the comparison, which reads 5 bytes. A shorter blob is therefore reported as
    // cut short at byte 0, whatever it holds.
    if (bytes.size() < sizeof k_magic)
        return cursor.cut_short(0);
    if (std::memcmp(bytes.data(), k_magic, sizeof k_magic) != 0)
        return net_error("not a net (no VQNET header)");
    cursor.skip(sizeof k_magic);

    TESK_TRY_ASSIGN(const std::uint32_t version, cursor.u32());
    if (version != k_version)
        return net_error("version " + std::to_string(version) + ", this reads " + std::to_string(k_version));

    TESK_TRY_ASSIGN(const std::uint32_t nodes, cursor.u32());
    TESK_TRY_ASSIGN(const std::uint32_t springs, cursor.u32());
    TESK_TRY_ASSIGN(const std::uint32_t quads, cursor.u32());
    TESK_TRY_ASSIGN(const std::uint32_t struts, cursor.u32());
    TESK_TRY_ASSIGN(const std::uint32_t stacks, cursor.u32());

    RelaxNet net;
    TESK_TRY_ASSIGN(net.strain_limited, cursor.u32());
    TESK_TRY_ASSIGN(net.width_floored, cursor.u32());
    TESK_TRY_ASSIGN(net.cloth_quads, cursor.u32());
    for (std::size_t i = 0; i < k_constant_count; ++i) {
        TESK_TRY_ASSIGN(const float value, cursor.f32());
        set_constant_at(net.constants, i, value);
    }
    TESK_TRY_ASSIGN(net.sweeps_per_frame, cursor.u32());
    TESK_TRY_ASSIGN(net.max_frames, cursor.u32());

    // Lists of equal byte size could be swapped here without any read failing, so this order has
    // to stay in step with write_relax_net.
    TESK_TRY_ASSIGN(net.start, cursor.groups<Point3>(nodes));
    TESK_TRY_ASSIGN(net.masses, cursor.floats(nodes));
    TESK_TRY_ASSIGN(net.node_thicknesses, cursor.floats(nodes));
    TESK_TRY_ASSIGN(net.springs, cursor.groups<Spring>(springs));
    TESK_TRY_ASSIGN(net.spring_rests, cursor.floats(springs));
    TESK_TRY_ASSIGN(net.quads, cursor.groups<Quad>(quads));
    TESK_TRY_ASSIGN(net.rest_areas, cursor.floats(quads));
    TESK_TRY_ASSIGN(net.quad_thicknesses, cursor.floats(quads));
    TESK_TRY_ASSIGN(net.struts, cursor.groups<Strut>(struts));
    TESK_TRY_ASSIGN(net.rest_bends, cursor.floats(struts));
    TESK_TRY_ASSIGN(net.strut_bend_stiffnesses, cursor.floats(struts));
    TESK_TRY_ASSIGN(net.stacks, cursor.groups<Stack>(stacks));
    TESK_TRY_ASSIGN(net.stack_offsets, cursor.floats(stacks));

    // Leftover bytes are reported before any fault in the values, because the contents are checked
    // only afterwards.
    if (cursor.left() > 0)
        return net_error(std::to_string(cursor.left()) + " bytes past the net");
    TESK_TRY(check_relax_net(net));
    return net;
}

}  // namespace tesk::relax
