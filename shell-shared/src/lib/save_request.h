// Reads the body of a save request, {"filename", "data" (standard base64)} or the array
// [filename, data], from the file the server received it into, in one pass of small reads:
// the data's bytes are decoded as they are read and handed on in slices, so memory stays
// the same whatever the body's size. A body is read twice by the save route: once to check
// it before the dialog, once after it to write the chosen file.
//
// Thread rules: any thread; nothing is shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tesk::shell {

// A file name longer than this is refused; no file system takes one.
inline constexpr std::size_t k_max_save_name_bytes = 4096;

struct SaveRequestHead {
    std::string filename;
    std::uint64_t data_bytes = 0;  // the decoded length
};

// Why a body was refused: its HTTP status (400 malformed JSON or base64, 422 another shape,
// 500 the file could not be read or the sink failed) and the answer's text, possibly empty.
struct SaveRequestRefusal {
    int status = 400;
    std::string message;
};

// Receives the decoded data in order; false stops the read (the answer is then 500).
using SaveDataSink = std::function<bool(std::string_view bytes)>;

// Reads and checks the whole body; the data goes to `sink` when one is given.
std::variant<SaveRequestHead, SaveRequestRefusal> read_save_request(const std::filesystem::path& body,
                                                                    const SaveDataSink& sink = {});

}  // namespace tesk::shell
