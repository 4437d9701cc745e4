// Minisign signatures checked with libsodium: the public-key and signature files of the
// minisign tool, prehashed ("ED", BLAKE2b-512 of the data) and legacy ("Ed", the data
// itself) signatures, and the global signature over signature and trusted comment.
//
// Thread rules: any thread; plain computation.
#pragma once

#include "tesk/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesk::host {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The key from the base64 text of a whole minisign public-key file (a comment line, then
// the key line), as the configuration holds it.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// Checks the data against the base64 text of a whole .minisig file: the key ids match, the
// signature holds over the data, and the global signature holds over the signature and its
// trusted comment. Answers the trusted comment (without its "trusted comment: " prefix).
Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                                    const MinisignPublicKey& key);

// The value of a "name:value" field of a trusted comment; fields are separated by tabs.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name);

}  // namespace tesk::host
