// Minisign signatures checked with libsodium: the public-key and signature files of the
// minisign tool, prehashed ("ED", BLAKE2b-512 of the data) and legacy ("Ed", the data
// itself) signatures, and the global signature over signature and trusted comment. The
// BLAKE2b-512 of a package is taken with OpenSSL's, about half again as fast as libsodium's
// here, and libsodium's where OpenSSL offers none.
//
// Thread rules: any thread; plain computation.
#pragma once

#include "tesk/result.h"

#include <array>
#include <cstdint>
#include <memory>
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

// A .minisig file read and checked against the key before any data is at hand: the key ids
// match and the global signature holds over the signature and its trusted comment.
struct MinisignSignature {
    bool prehashed = false;  // "ED": signs the BLAKE2b-512 of the data, which can be hashed as it arrives
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without its "trusted comment: " prefix
};
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_signature_file,
                                                   const MinisignPublicKey& key);
// The same from the .minisig file's own text (as it lies beside a signed file).
Result<MinisignSignature> parse_minisign_signature_text(std::string_view signature_file, const MinisignPublicKey& key);

// The BLAKE2b-512 of data fed in pieces, for a prehashed signature checked while a download arrives.
class MinisignHasher {
public:
    MinisignHasher();
    ~MinisignHasher();
    MinisignHasher(const MinisignHasher&) = delete;
    MinisignHasher& operator=(const MinisignHasher&) = delete;
    void update(std::span<const std::uint8_t> piece);
    std::array<std::uint8_t, 64> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether the signature holds over the data (legacy) or over its digest (prehashed).
Result<void> check_minisign_data(const MinisignSignature& signature, std::span<const std::uint8_t> data,
                                 const MinisignPublicKey& key);
Result<void> check_minisign_digest(const MinisignSignature& signature, const std::array<std::uint8_t, 64>& digest,
                                   const MinisignPublicKey& key);

// Checks the data against the base64 text of a whole .minisig file: the key ids match, the
// signature holds over the data, and the global signature holds over the signature and its
// trusted comment. Answers the trusted comment (without its "trusted comment: " prefix).
Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                                    const MinisignPublicKey& key);

// The value of a "name:value" field of a trusted comment; fields are separated by tabs.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name);

}  // namespace tesk::host
