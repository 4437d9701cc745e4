/*
 * Fetches a JSON release feed over HTTP, picks out one platform's entry and downloads its package,
 * which is returned only after its minisign signature has been checked. Updater::build refuses a
 * feed address the policy does not allow and a key that cannot be parsed. Updater::check gets a
 * Release from parse_feed, or nothing when there is no update to offer, and the caller passes that
 * Release to Updater::download. Failures travel up as Error values through the TESK_TRY macros.
 */
#include "host/updater.h"

#include "digest_thread.h"

#include <nlohmann/json.hpp>

namespace tesk::host {
namespace {

using nlohmann::json;

// `why` completes the sentence, so it starts with a verb, as in "has no platforms".
Error feed_error(const std::string& why) { return Error(ErrorKind::invalid_input, "the update feed " + why); }

// `where` only prefixes the key in the message: a missing url for platform p reads "has no text
// p.url".
Result<std::string> feed_text(const json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return feed_error("has no text " + where + key);
    return found->get<std::string>();
}

// A missing, null or non-text value gives nullopt, so these fields cannot make a feed fail.
std::optional<std::string> optional_text(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

Result<Release> parse_feed(const std::string& body, const std::string& platform) {
    // With exceptions switched off by the last argument, broken JSON comes back as a discarded
    // value.
    const json document = json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return feed_error("is not a JSON object");
    Release release;
    TESK_TRY_ASSIGN(release.version, feed_text(document, "version", ""));
    Result<SemanticVersion> version = SemanticVersion::parse(release.version);
    if (!version)
        return feed_error("offers " + version.error().message());
    release.semantic_version = std::move(version).value();
    release.notes = optional_text(document, "notes");
    release.pub_date = optional_text(document, "pub_date");
    const auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object())
        return feed_error("has no platforms");
    const auto entry = platforms->find(platform);
    if (entry == platforms->end() || !entry->is_object())
        return feed_error("has no entry for " + platform);
    TESK_TRY_ASSIGN(release.url, feed_text(*entry, "url", platform + "."));
    TESK_TRY_ASSIGN(release.signature, feed_text(*entry, "signature", platform + "."));
    return release;
}

Result<Updater> Updater::build(UpdaterSettings settings, VersionComparator comparator) {
    if (!url_allowed(settings.feed_url, settings.policy))
        return Error(ErrorKind::refused, "the update feed " + settings.feed_url + " is not an https address");
    // Parsed once here, while settings still holds its text, so a bad key fails the build and not
    // a later download.
    TESK_TRY_ASSIGN(MinisignPublicKey key, parse_minisign_public_key(settings.public_key));
    return Updater(std::move(settings), std::move(comparator), key);
}

// An empty optional is a success with nothing to offer: either the server answered 204 or the
// comparator turned the release down.
Result<std::optional<Release>> Updater::check(const SemanticVersion& running) const {
    HttpRequest request;
    request.url = m_settings.feed_url;
    request.headers = {"Accept: application/json"};
    request.timeout = m_settings.feed_timeout;
    request.policy = m_settings.policy;
    request.user_agent = m_settings.user_agent;
    request.cancelled = m_settings.cancelled;
    TESK_TRY_ASSIGN(HttpResponse response, http_request(request));
    // A 204 has no body yet lies within the 200 to 299 accepted below, so it is caught before
    // parse_feed would refuse the empty text.
    if (response.status == 204)
        return std::optional<Release>();
    if (response.status < 200 || response.status > 299)
        return Error(ErrorKind::unavailable, "Could not fetch a valid release JSON from the remote: " + request.url +
                                                 " answered " + status_line(response.status));
    TESK_TRY_ASSIGN(Release release, parse_feed(response.body, m_settings.platform));
    if (!m_comparator(running, release))
        return std::optional<Release>();
    return std::optional<Release>(std::move(release));
}

Result<std::string> Updater::download(const Release& release, const DownloadProgress& progress) const {
    // The signature is read first: a malformed or foreign one refuses the package before a byte
    // is fetched, and a prehashed one is checked against a digest taken as the bytes arrive.
    TESK_TRY_ASSIGN(MinisignSignature signature, parse_minisign_signature(release.signature, m_key));
    // The feed is not signed: only the signed comment ties the package to the version offered,
    // so an older signed package cannot be offered again as a newer one.
    const std::optional<std::string> signed_version = trusted_comment_field(signature.trusted_comment, "version");
    if (!signed_version)
        return Error(ErrorKind::refused,
                     "the package's signature names no version (its trusted comment has no "
                     "version: field), so it cannot be taken as " +
                         release.version + " as the feed offers it");
    // Compared as text, not as versions: a signature for 1.2.0 does not cover a feed that says
    // 1.2.0+5.
    if (*signed_version != release.version)
        return Error(ErrorKind::refused, "the package is signed as version " + *signed_version + ", not " +
                                             release.version + " as the feed offers it");
    // A prehashed package is hashed on a thread of its own as it arrives, so the check after the
    // last byte is one signature over the digest.
    std::optional<DigestThread> hasher;
    if (signature.prehashed)
        hasher.emplace();
    HttpRequest request;
    request.url = release.url;
    request.headers = {"Accept: application/octet-stream"};
    request.timeout = m_settings.download_timeout;
    request.policy = m_settings.policy;
    request.user_agent = m_settings.user_agent;
    request.max_body = m_settings.max_package_bytes;
    request.on_chunk = progress;
    // The bytes still collect in response.body; this only feeds the digest alongside. The lambda
    // refers to hasher, which is declared before the request and so outlives it.
    if (hasher)
        request.on_bytes = [&hasher](std::span<const std::uint8_t> bytes) { hasher->update(bytes); };
    request.cancelled = m_settings.cancelled;
    TESK_TRY_ASSIGN(HttpResponse response, http_request(request));
    // Tested before the signature, so an error page is reported as a failed request and not as a
    // bad package.
    if (response.status < 200 || response.status > 299)
        return Error(ErrorKind::unavailable, "Download request failed with status: " + status_line(response.status));
    std::string package = std::move(response.body);  // held once, never copied
    if (hasher) {
        // The digest is closed only once http_request has returned and no more bytes can arrive.
        TESK_TRY(check_minisign_digest(signature, hasher->finish(), m_key));
    } else {
        // Without prehashing the signature covers the package itself, so this check needs all of
        // it in memory.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package.data()),
                                                  package.size());
        TESK_TRY(check_minisign_data(signature, bytes, m_key));
    }
    return package;
}

}  // namespace tesk::host
