# Script mode: writes OUTPUT, a C++ file defining tesk::embedded::SYMBOL(), a string_view of
# INPUT's bytes (declare it with TESK_EMBEDDED(SYMBOL) from tesk/embedded.h).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.\n#include \"tesk/embedded.h\"\n\nTESK_EMBEDDED(${SYMBOL})\n\nnamespace tesk::embedded {\nnamespace {\nconst unsigned char bytes[] = {\n${bytes}0x00};\n}  // namespace\n\nstd::string_view ${SYMBOL}() {\n    return {reinterpret_cast<const char*>(bytes), ${size}};\n}\n}  // namespace tesk::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
