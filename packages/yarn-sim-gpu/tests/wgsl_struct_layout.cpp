/*
 * Scans WGSL text line by line for structs and works out each member's offset and size.
 * wgsl_structs finds a struct's braces, strips the line comments from its body and passes it to
 * parse_struct, which splits it at commas and asks lay_out for each type's alignment and size. A
 * C++ type name read from a comment line is held until the next struct takes it or other text
 * drops it. The first struct that cannot be read fails the whole call.
 */
#include "wgsl_struct_layout.h"

#include <algorithm>
#include <utility>

namespace tesk::testing {
namespace {

struct Layout {
    std::uint32_t align = 0;
    std::uint32_t size = 0;
};

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Integer division drops the remainder: 4 rounded up to 16 is 19 / 16 * 16 = 16, and 16 itself
// stays 16. The divisor must not be 0.
std::uint32_t round_up(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

std::uint32_t scalar_size(std::string_view scalar) {
    if (scalar == "f32" || scalar == "u32" || scalar == "i32")
        return 4;
    return scalar == "f16" ? 2 : 0;
}

// The type spelled out ("vec3f" -> "vec3<f32>") and its alignment and size, per WGSL's
// rules for host-shareable types; an empty type when it is not a scalar or a vector.
std::pair<std::string, Layout> lay_out(std::string_view type) {
    if (const std::uint32_t size = scalar_size(type))
        return {std::string(type), {size, size}};
    // The length is tested first, so type[3] and type[4] exist when they are read.
    if (!type.starts_with("vec") || type.size() < 5 || type[3] < '2' || type[3] > '4')
        return {};
    const std::uint32_t count = static_cast<std::uint32_t>(type[3] - '0');
    std::string scalar;
    if (type.size() == 5 && std::string_view("fuih").find(type[4]) != std::string_view::npos)
        scalar = type[4] == 'f' ? "f32" : type[4] == 'u' ? "u32" : type[4] == 'i' ? "i32" : "f16";
    else if (type[4] == '<' && type.back() == '>')
        scalar = std::string(trim(type.substr(5, type.size() - 6)));
    // A form that neither branch accepts leaves the scalar empty and ends as size 0, just as
    // vec3<bool> does.
    const std::uint32_t size = scalar_size(scalar);
    if (size == 0)
        return {};
    // vec3 aligns like vec4 but occupies three elements.
    return {"vec" + std::to_string(count) + "<" + scalar + ">", {size * (count == 2 ? 2 : 4), size * count}};
}

Result<WgslStruct> parse_struct(std::string name, std::string mirrors, std::string_view body) {
    WgslStruct record{std::move(name), std::move(mirrors), {}, 0};
    std::uint32_t end = 0;
    std::uint32_t align = 1;
    std::size_t at = 0;
    while (at < body.size()) {
        // A type with a comma of its own, such as array<f32, 4>, is cut here too; lay_out then
        // refuses the piece "array<f32".
        std::size_t comma = body.find(',', at);
        if (comma == std::string_view::npos)
            comma = body.size();
        const std::string_view member = trim(body.substr(at, comma - at));
        at = comma + 1;
        // A trailing comma leaves an empty piece.
        if (member.empty())
            continue;
        const std::size_t colon = member.find(':');
        // Attributes such as @align and @size would change the layout computed below, so a member
        // carrying one is refused.
        if (colon == std::string_view::npos || member.find('@') != std::string_view::npos)
            return Error(ErrorKind::invalid_input,
                         record.name + ": cannot read the member \"" + std::string(member) + "\"");
        auto [type, layout] = lay_out(trim(member.substr(colon + 1)));
        if (type.empty())
            return Error(ErrorKind::invalid_input,
                         record.name + ": the member \"" + std::string(member) + "\" is not a scalar or a vector");
        // For a: f32, b: vec3f, c: u32 the offsets are 0, 16 and 28: b skips 12 bytes to reach its
        // alignment, c fits right behind b's 12 bytes, and the struct ends at 32.
        const std::uint32_t offset = round_up(end, layout.align);
        record.members.push_back({std::string(trim(member.substr(0, colon))), std::move(type), offset, layout.size});
        end = offset + layout.size;
        align = std::max(align, layout.align);
    }
    record.size = round_up(end, align);
    return record;
}

}  // namespace

Result<std::vector<WgslStruct>> wgsl_structs(std::string_view text) {
    std::vector<WgslStruct> structs;
    std::string mirrors;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t line_begin = at;
        const std::size_t line_end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trim(text.substr(at, line_end - at));
        at = line_end + 1;
        if (line.starts_with("// C++:")) {
            mirrors = std::string(trim(line.substr(7)));
            continue;
        }
        if (line.starts_with("struct ")) {
            const std::size_t open = text.find('{', line_begin);
            const std::size_t close = text.find('}', open);
            if (open == std::string_view::npos || close == std::string_view::npos)
                return Error(ErrorKind::invalid_input, "an unclosed struct: " + std::string(line));
            // With the brace on a later line, the count wraps to a huge value and substr takes the
            // rest of this line.
            std::string name(trim(line.substr(7, line.find('{') - 7)));
            // Member lines may carry comments of their own.
            std::string body;
            for (std::string_view rest = text.substr(open + 1, close - open - 1); !rest.empty();) {
                const std::size_t nl = std::min(rest.find('\n'), rest.size());
                const std::string_view body_line = rest.substr(0, nl);
                // Cut before parsing, so a comma or colon inside a comment cannot pass for part of
                // a member.
                body += body_line.substr(0, body_line.find("//"));
                body += '\n';
                rest.remove_prefix(std::min(nl + 1, rest.size()));
            }
            TESK_TRY_ASSIGN(WgslStruct record, parse_struct(std::move(name), std::exchange(mirrors, {}), body));
            structs.push_back(std::move(record));
            at = close + 1;
            continue;
        }
        // Blank lines in between keep the name.
        if (!line.empty())
            mirrors.clear();  // the naming line must sit right above its struct
    }
    return structs;
}

}  // namespace tesk::testing
