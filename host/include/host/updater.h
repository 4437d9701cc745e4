// The updater facility: reads the update feed, asks a comparator whether the offered
// release should be taken, downloads the package into memory and checks its Minisign
// signature. Installing is install.h's.
//
// Feed document: {"version", "notes"?, "pub_date"?, "platforms": {"<os>-<arch>": {"url",
// "signature"}}}, the signature being the base64 text of the package's .minisig file.
//
// Thread rules: any thread; check and download block on the network.
#pragma once

#include "host/context.h"
#include "host/http_client.h"
#include "host/minisign.h"
#include "tesk/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesk::host {

struct UpdaterSettings {
    std::string feed_url;
    std::string public_key;  // base64 of the minisign public-key file
    std::string platform = "linux-x86_64";
    std::chrono::milliseconds feed_timeout{30000};
    std::chrono::milliseconds download_timeout{600000};
    std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
    UrlPolicy policy = UrlPolicy::https_only;
    std::string user_agent;
    const std::atomic<bool>* cancelled = nullptr;  // set: fetches end early (the app is closing)
};

// The release the feed offers for this platform.
struct Release {
    std::string version;  // as the feed wrote it
    SemanticVersion semantic_version;
    std::string url;
    std::string signature;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
};

// Answers whether the offered release is taken, given the running version.
using VersionComparator = std::function<bool(const SemanticVersion& running, const Release& offered)>;
// Per received chunk: its length and the stated total, if any.
using DownloadProgress = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

class Updater {
public:
    // Fails when the public key cannot be read or the feed address is not allowed.
    static Result<Updater> build(UpdaterSettings settings, VersionComparator comparator);

    // Nothing when the feed answers 204 or the comparator declines the release. Errors: no
    // answer, a status outside 2xx, a body that is not a feed, no entry for this platform.
    Result<std::optional<Release>> check(const SemanticVersion& running) const;

    // The package, checked against the release's signature, whose trusted comment must name
    // the release's version exactly ("version:<v>" among its tab-separated fields).
    // The bytes are held in a std::string, read once into it.
    Result<std::string> download(const Release& release, const DownloadProgress& progress) const;

    const UpdaterSettings& settings() const { return m_settings; }

private:
    Updater(UpdaterSettings settings, VersionComparator comparator, MinisignPublicKey key)
        : m_settings(std::move(settings)), m_comparator(std::move(comparator)), m_key(key) {}
    UpdaterSettings m_settings;
    VersionComparator m_comparator;
    MinisignPublicKey m_key;
};

// Reads a feed document and takes the platform's entry. Errors name what is missing.
Result<Release> parse_feed(const std::string& body, const std::string& platform);

}  // namespace tesk::host
