// Withdrawn versions: the list the maker keeps beside the update feed of versions that must
// no longer be offered, and the comparator that a check hands to the updater with it.
//
// Thread rules: any thread; fetch_withdrawn blocks on the network.
#pragma once

#include "host/context.h"
#include "host/http_client.h"
#include "host/updater.h"
#include "tesk/result.h"

#include <string>
#include <vector>

namespace tesk::update {

using WithdrawnList = std::vector<host::SemanticVersion>;

// The feed address with every "/latest.json" replaced by "/withdrawn.json".
std::string withdrawn_url(const std::string& feed_url);

// The detached signature beside the list: "<url>.minisig", a minisign signature file.
std::string withdrawn_signature_url(const std::string& url);

// GET with a 30-second total time-out. Errors (the texts a failed check reports):
// "fetching <url>: <why>", "<url> answered <status>", "<url> is not JSON: <why>",
// "<url> has no withdrawn array", "<url>: <element> is not a string",
// "<url>: <text>: <why>" for a text that is not a semantic version.
//
// A list lets a withdrawn running version move to an older one, so it is trusted only when
// its detached signature holds over its bytes by the update key (`public_key`, the base64 of
// the minisign public-key file). A list that is unsigned or badly signed withdraws nothing:
// it answers the empty list, with a line on standard error saying why.
Result<WithdrawnList> fetch_withdrawn(const std::string& url, const std::string& public_key, host::UrlPolicy policy,
                                      const std::atomic<bool>* cancelled = nullptr);

// Whether `signature_file` (the .minisig text) signs `body` with `public_key`; the error
// says why not.
Result<void> check_withdrawn_signature(const std::string& body, const std::string& signature_file,
                                       const std::string& public_key);

// Parses a withdrawn document (the part of fetch_withdrawn after the answer).
Result<WithdrawnList> read_withdrawn(const std::string& url, const std::string& body);

// Takes a newer version unless it is withdrawn; takes an older one only as a way off a
// withdrawn running version; never the running version itself.
host::VersionComparator withdrawn_aware_comparator(WithdrawnList withdrawn);

}  // namespace tesk::update
