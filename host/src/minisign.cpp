/*
 * Reads minisign public keys and signatures and checks data against them with Ed25519. Parsing a
 * signature already ties it to the key: the key ids must agree and the trusted comment must
 * verify, so a parsed signature carries a checked comment while the data itself is still
 * unchecked. The data check comes second, either over bytes in memory or over a digest that
 * MinisignHasher builds piece by piece. Both steps need the same key.
 */
#include "host/minisign.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstring>
#include <vector>

namespace tesk::host {
namespace {

// The trailing space belongs to the prefix: what follows it is exactly the text the global
// signature covers.
constexpr std::string_view k_trusted_prefix = "trusted comment: ";

Error bad_signature(const std::string& why) { return Error(ErrorKind::invalid_input, "the signature " + why); }

// Strict base64 (standard alphabet, padding required, no white space).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Repeated calls are harmless, and the parsers decode before they verify, so libsodium is set
    // up by the time a signature is checked.
    if (sodium_init() < 0)
        return std::nullopt;
    // Four characters give three bytes, and the spare 3 leave room for an incomplete last group:
    // 100 characters reserve 78 bytes, of which a signature line fills 74.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder can stop at a foreign character and still succeed, so the
    // comparison with the text's end is what rejects a trailing newline.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The file's lines, without their line ends (LF or CRLF).
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the text, whose buffer must outlive them. A final line end adds no
    // empty line: "a\nb\n" gives two lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
    const auto bad = [](const char* why) {
        return Error(ErrorKind::invalid_input, std::string("the public key ") + why);
    };
    const std::optional<std::vector<std::uint8_t>> file = decode_base64(base64_file);
    if (!file)
        return bad("is not base64 text");
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() < 2)
        return bad("file does not hold a comment line and a key line");
    const std::optional<std::vector<std::uint8_t>> key_line = decode_base64(lines[1]);
    // The 42 bytes are the algorithm (2), the key id (8) and the Ed25519 key (32), which fixes the
    // copy offsets 2 and 10 below.
    if (!key_line || key_line->size() != 2 + 8 + 32)
        return bad("line is not a minisign key");
    if ((*key_line)[0] != 'E' || (*key_line)[1] != 'd')
        return bad("is not an Ed25519 key");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), key_line->data() + 2, 8);
    std::memcpy(key.key.data(), key_line->data() + 10, 32);
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view base64_signature_file,
                                                   const MinisignPublicKey& key) {
    const std::optional<std::vector<std::uint8_t>> file = decode_base64(base64_signature_file);
    if (!file)
        return bad_signature("is not base64 text");
    return parse_minisign_signature_text(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()),
                                         key);
}

Result<MinisignSignature> parse_minisign_signature_text(std::string_view text, const MinisignPublicKey& key) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() < 4 || lines[2].substr(0, k_trusted_prefix.size()) != k_trusted_prefix)
        return bad_signature("file does not hold a signature, a trusted comment and a global signature");
    const std::optional<std::vector<std::uint8_t>> signature = decode_base64(lines[1]);
    if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES)
        return bad_signature("line is not a minisign signature");
    // "ED" signs the BLAKE2b-512 digest of the data, "Ed" the data itself; the flag later decides
    // which check applies.
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy)
        return bad_signature("uses an unknown algorithm");
    // Comparing ids gives a clear message for a wrong key. The id is not part of the signed text,
    // so the proof is left to the Ed25519 checks.
    if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0)
        return bad_signature("was made with another key (the key ids differ)");

    MinisignSignature parsed;
    parsed.prehashed = prehashed;
    std::memcpy(parsed.signature.data(), signature->data() + 10, crypto_sign_BYTES);
    const std::string_view comment = lines[2].substr(k_trusted_prefix.size());
    const std::optional<std::vector<std::uint8_t>> global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES)
        return bad_signature("file's global signature is not a signature");
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, so a comment cannot be moved to another signature.
    std::vector<std::uint8_t> signed_text(parsed.signature.begin(), parsed.signature.end());
    signed_text.insert(signed_text.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_text.data(), signed_text.size(), key.key.data()) != 0)
        return bad_signature("'s trusted comment is not signed by the key");
    parsed.trusted_comment = std::string(comment);
    return parsed;
}

struct MinisignHasher::State {
    EVP_MD_CTX* openssl = nullptr;  // null: libsodium's state below serves
    crypto_generichash_state sodium{};
};

// Prefers OpenSSL's BLAKE2b and falls back to libsodium's when OpenSSL cannot provide it; the
// choice holds for the hasher's whole life.
MinisignHasher::MinisignHasher() : m_state(std::make_unique<State>()) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_blake2b512(), nullptr) == 1) {
        m_state->openssl = context;
        return;
    }
    // Reached with a null context or one that failed to start; freeing null does nothing.
    EVP_MD_CTX_free(context);
    // No key and 64 bytes of output, to give the same digest as BLAKE2b-512 from OpenSSL.
    crypto_generichash_init(&m_state->sodium, nullptr, 0, crypto_generichash_BYTES_MAX);
}

MinisignHasher::~MinisignHasher() { EVP_MD_CTX_free(m_state->openssl); }

void MinisignHasher::update(std::span<const std::uint8_t> piece) {
    if (m_state->openssl)
        EVP_DigestUpdate(m_state->openssl, piece.data(), piece.size());
    else
        crypto_generichash_update(&m_state->sodium, piece.data(), piece.size());
}

// Ends the hash, so it is called once, after the last update.
std::array<std::uint8_t, 64> MinisignHasher::finish() {
    std::array<std::uint8_t, 64> digest{};
    if (m_state->openssl) {
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_state->openssl, digest.data(), &length) != 1 || length != digest.size())
            digest.fill(0);  // matches no signature
    } else {
        crypto_generichash_final(&m_state->sodium, digest.data(), digest.size());
    }
    return digest;
}

Result<void> check_minisign_digest(const MinisignSignature& signature, const std::array<std::uint8_t, 64>& digest,
                                   const MinisignPublicKey& key) {
    // A legacy signature is refused here whatever the digest, because it signs the data and not
    // its hash.
    if (!signature.prehashed ||
        crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
        return bad_signature("does not match the package");
    return ok();
}

Result<void> check_minisign_data(const MinisignSignature& signature, std::span<const std::uint8_t> data,
                                 const MinisignPublicKey& key) {
    if (signature.prehashed) {
        MinisignHasher hasher;
        hasher.update(data);
        return check_minisign_digest(signature, hasher.finish(), key);
    }
    // Legacy signatures need the whole data in one piece, which is why the hasher cannot serve
    // them.
    if (crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data()) != 0)
        return bad_signature("does not match the package");
    return ok();
}

Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                                    const MinisignPublicKey& key) {
    TESK_TRY_ASSIGN(MinisignSignature signature, parse_minisign_signature(base64_signature_file, key));
    TESK_TRY(check_minisign_data(signature, data, key));
    // A member is not moved implicitly on return; without std::move the comment would be copied.
    return std::move(signature.trusted_comment);
}

std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name) {
    while (!comment.empty()) {
        const std::size_t tab = comment.find('\t');
        const std::string_view field = comment.substr(0, tab);
        // The length test keeps field[name.size()] in range, and the colon test requires the whole
        // name: "file" finds "a.tar" in "size:9\tfile:a.tar" but skips "filename:b". The first
        // match wins, and "file:" gives an empty string, not nothing.
        if (field.size() > name.size() && field.substr(0, name.size()) == name && field[name.size()] == ':')
            return std::string(field.substr(name.size() + 1));
        comment = tab == std::string_view::npos ? std::string_view() : comment.substr(tab + 1);
    }
    return std::nullopt;
}

}  // namespace tesk::host
