/*
 * Drives an update from the feed to the next start. check_for_update downloads a release into the
 * ready slot of the shared State, install_ready_update takes it out, writes the install record and
 * installs the package, and report_applied_install compares that record with the running version
 * at the following start. The status set along the way also steers control: the recheck loop skips
 * busy states, and the install at exit needs "ready". So each path out of a check or an install
 * has to leave a status that matches what the slot holds.
 */
#include "update/update_service.h"

#include "host/app.h"
#include "host/install.h"
#include "host/updater.h"
#include "lib/atomic_write.h"
#include "report/report.h"
#include "update/install_record.h"
#include "update/withdrawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#ifndef TESK_DOWNLOAD_HOST
// Used when the build defines no host of its own; it appears in the text shown after a failed
// install.
#define TESK_DOWNLOAD_HOST "morvale.example"
#endif

namespace tesk::update {
namespace {

using nlohmann::json;
using S = UpdateStatus::State;

constexpr std::string_view k_platform = "linux-x86_64";

UpdateStatus status_of(S state, std::string version = {}) {
    UpdateStatus status;
    status.state = state;
    status.version = std::move(version);
    return status;
}

UpdateStatus failed_status(std::string detail) {
    UpdateStatus status;
    status.state = S::failed;
    status.detail = std::move(detail);
    return status;
}

const std::string k_install_failed_detail =
    std::string("the update could not be installed; download it from ") + TESK_DOWNLOAD_HOST + " instead";

// Null covers both a missing Updater state and one without a feed address, so callers test once
// and may then dereference feed_url.
std::shared_ptr<Updater> updates_on(host::App& app) {
    auto updater = app.state<Updater>();
    return updater && updater->feed_url ? updater : nullptr;
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The common failure exit of a check. It answers false so callers can return it directly. A
// package downloaded earlier is still in the slot, so the status goes back to "ready" for that
// version instead of "failed".
bool report_check_failure(host::App& app, std::string_view reason, const std::optional<std::string>& waiting,
                          const std::string& detail) {
    report::report_event(
        app, "check", 2,
        {{"detail", detail}, {"reason", reason}, {"result", "failed"}, {"waiting", optional_text(waiting)}});
    set_status(app, waiting ? status_of(S::ready, *waiting) : failed_status("could not reach the update server"));
    return false;
}

// The steady clock is unaffected when the system time is set during a download. Fractions are cut
// off: 1.9 seconds counts as 1.
std::uint64_t whole_seconds_since(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

// Needs feed_url to be set, which updates_on has checked. The settings keep a pointer to the
// closing flag inside State, so the State must outlive whatever is built from them;
// check_for_update holds a shared pointer to it throughout.
host::UpdaterSettings facility_settings(host::App& app, const Updater& updater, const State& state) {
    host::UpdaterSettings settings;
    settings.feed_url = *updater.feed_url;
    settings.public_key = updater.public_key;
    settings.platform = std::string(k_platform);
    settings.feed_timeout = std::chrono::seconds(30);
    settings.download_timeout = std::chrono::seconds(600);
    settings.policy = updater.policy;
    settings.max_package_bytes = updater.max_package_bytes;
    settings.cancelled = &state.closing();
    settings.user_agent = app.context().package.name + "/" + app.context().package.version.to_string();
    return settings;
}

struct InstallPlace {
    std::filesystem::path folder;
    std::string executable;
};

// Accepts a null updater, because installing does not depend on the feed being configured. The
// folder and the executable name are overridden separately, so one may be set while the other
// takes its default.
Result<InstallPlace> install_place(host::App& app, const Updater* updater) {
    InstallPlace place;
    if (updater && updater->install_dir) {
        place.folder = *updater->install_dir;
    } else {
        TESK_TRY_ASSIGN(place.folder, app.paths().resource_dir());
    }
    if (updater && updater->executable_name) {
        place.executable = *updater->executable_name;
    } else {
        std::error_code error;
        // The link gives the path of the running program, and just its last part is used; the
        // folder comes from the settings or the resource directory.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return Error(ErrorKind::io, "finding the running program: " + error.message());
        place.executable = self.filename().string();
    }
    return place;
}

// An install that went wrong after the record was written: the record goes, the status says so.
Result<std::string> fail_install(host::App& app, const std::string& version, std::string_view via,
                                 const std::string& detail) {
    // The page is told only that it failed; the reason goes to standard error as well as the report.
    std::fprintf(stderr, "update: installing %s failed: %s\n", version.c_str(), detail.c_str());
    // The record has to go because report_applied_install would otherwise report this install
    // again at the next start, as "still-old-version".
    std::error_code removal;
    const std::filesystem::path record = pending_install_path(app);
    std::filesystem::remove(record, removal);
    if (removal && removal != std::errc::no_such_file_or_directory) {
        // The status must not stay "installing": that would stop the hourly checks for good.
        set_status(app, failed_status(k_install_failed_detail));
        return Error(ErrorKind::io, "removing the install record after a failed install: " + removal.message());
    }
    report::report_event(app, "install", 3,
                         {{"detail", detail}, {"result", "failed"}, {"version", version}, {"via", via}});
    set_status(app, failed_status(k_install_failed_detail));
    return Error(ErrorKind::unavailable, "The update could not be installed.");
}

// Each run queues its successor after its own check has returned, so two checks from this chain
// cannot overlap and a slow download pushes the next one back. The task holds a reference to the
// app, which must therefore outlive it.
void schedule_recheck(host::App& app, std::chrono::milliseconds interval) {
    app.executor().spawn_after(interval, [&app, interval] {
        const S state = current_status(app).state;
        // A check begins by setting "checking", which would overwrite the status of the work in
        // progress or of a finished install.
        if (state != S::checking && state != S::downloading && state != S::installing && state != S::installed)
            check_for_update(app, "recheck");
        // Queued even when the check was skipped; otherwise one busy moment would end the loop.
        schedule_recheck(app, interval);
    });
}

}  // namespace

Result<Updater> updater_from_config(const nlohmann::json& plugins) {
    const auto section = plugins.find("updater");
    if (section == plugins.end() || !section->is_object())
        return Error(ErrorKind::invalid_input, "the configuration has no updater section");
    Updater updater;
    if (const auto key = section->find("pubkey"); key != section->end() && key->is_string())
        updater.public_key = key->get<std::string>();
    const auto endpoints = section->find("endpoints");
    // Without a usable list the updater is returned with no feed_url, which updates_on treats as
    // off; the key read above is kept.
    if (endpoints == section->end() || !endpoints->is_array() || endpoints->empty())
        return updater;
    const nlohmann::json& first = endpoints->front();
    if (!first.is_string())
        return Error(ErrorKind::invalid_input, "plugins.updater.endpoints[0] is a URL");
    const std::string url = first.get<std::string>();
    constexpr std::string_view suffix = "/app/latest.json";
    // The length is compared first because the subtraction is unsigned and would wrap for a URL
    // shorter than the 16-character suffix.
    if (url.size() < suffix.size() || url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0)
        return Error(ErrorKind::invalid_input, "the update feed " + url + " does not end in /app/latest.json");
    updater.feed_url = url;
    return updater;
}

std::optional<UpdateStatus> DownloadProgress::on_chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
    // fetch_add answers the count before this chunk, so the length is added again to include it.
    const std::uint64_t received = m_received.fetch_add(length) + length;
    const std::uint64_t known_total = total.value_or(0);
    // Rounded down: of 2000 bytes, 1019 received gives 50 and 1020 gives 51. With an unknown or
    // zero total the percentage stays 0, equal to its starting value, so no progress status comes
    // out.
    const std::uint64_t percent = known_total > 0 ? received * 100 / known_total : 0;
    if (m_last_percent.exchange(percent) == percent)
        return std::nullopt;
    UpdateStatus status = status_of(S::downloading, m_version);
    status.received = received;
    status.total = known_total;
    return status;
}

// Fetches the withdrawn list, asks the feed with a comparator built from it, then downloads what
// is offered. An update already waiting stays in the slot until the feed offers nothing or a new
// download has succeeded.
bool check_for_update(host::App& app, std::string_view reason) {
    const std::shared_ptr<Updater> updater = updates_on(app);
    if (!updater)
        return false;
    const std::shared_ptr<State> state = update_state(app);
    const std::optional<std::string> waiting = state->ready_version();
    set_status(app, status_of(S::checking));
    const host::SemanticVersion& running = app.context().package.version;

    // The comparator needs this list, so a failed fetch ends the check rather than choosing a
    // release without it.
    Result<WithdrawnList> withdrawn =
        fetch_withdrawn(withdrawn_url(*updater->feed_url), updater->public_key, updater->policy, &state->closing());
    if (!withdrawn)
        return report_check_failure(app, reason, waiting, withdrawn.error().message());
    // This goes into the reports, as "currentWithdrawn" or "rollback"; the choice of release is
    // left to the comparator.
    const bool current_withdrawn =
        std::find(withdrawn.value().begin(), withdrawn.value().end(), running) != withdrawn.value().end();

    Result<host::Updater> facility =
        host::Updater::build(facility_settings(app, *updater, *state), withdrawn_aware_comparator(withdrawn.value()));
    if (!facility)
        return report_check_failure(app, reason, waiting, facility.error().message());
    Result<std::optional<host::Release>> offered = facility.value().check(running);
    if (!offered)
        return report_check_failure(app, reason, waiting, offered.error().message());

    // No offer also means the waiting version is no longer offered, so it is taken out of the slot
    // and thrown away before the status becomes "up to date".
    if (!offered.value()) {
        if (!waiting) {
            report::report_event(
                app, "check", 1,
                {{"currentWithdrawn", current_withdrawn}, {"reason", reason}, {"result", "up-to-date"}});
        } else {
            (void)state->take_ready();
            report::report_event(app, "check", 1,
                                 {{"dropped", *waiting}, {"reason", reason}, {"result", "waiting-update-dropped"}});
        }
        set_status(app, status_of(S::up_to_date));
        return false;
    }
    host::Release release = std::move(*offered.value());
    const std::string version = release.version;
    // The waiting package is already this version, so it stays in the slot and nothing is
    // downloaded again.
    if (waiting && version == *waiting) {
        report::report_event(app, "check", 1,
                             {{"reason", reason}, {"result", "waiting-update-current"}, {"version", version}});
        set_status(app, status_of(S::ready, version));
        return true;
    }
    report::report_event(app, "check", 1,
                         {{"reason", reason},
                          {"replaces", optional_text(waiting)},
                          {"result", "available"},
                          {"rollback", current_withdrawn},
                          {"version", version}});
    set_status(app, status_of(S::downloading, version));
    const auto start = std::chrono::steady_clock::now();
    DownloadProgress progress(version);
    Result<std::string> package =
        facility.value().download(release, [&](std::uint64_t length, std::optional<std::uint64_t> total) {
            if (std::optional<UpdateStatus> status = progress.on_chunk(length, total))
                set_status(app, std::move(*status));
        });
    const std::uint64_t seconds = whole_seconds_since(start);
    if (!package) {
        report::report_event(
            app, "download", 3,
            {{"detail", package.error().message()}, {"result", "failed"}, {"seconds", seconds}, {"version", version}});
        // The earlier package was not touched by the failed download, so it can be offered again.
        set_status(app, waiting ? status_of(S::ready, *waiting) : failed_status("the download failed"));
        return false;
    }
    report::report_event(app, "download", 1,
                         {{"bytes", package.value().size()}, {"seconds", seconds}, {"version", version}});
    // The slot is filled before the status says "ready", since install_on_quit acts on that status
    // and then expects to find the package. The size was reported above because the package is
    // moved from here.
    state->put_ready(ReadyUpdate{std::move(release), std::move(package).value()});
    set_status(app, status_of(S::ready, version));
    return true;
}

Result<std::string> install_ready_update(host::App& app, std::string_view via, bool relaunch) {
    const std::shared_ptr<State> state = update_state(app);
    // Taking empties the slot, so a second request for the same update gets "No update is
    // downloaded." instead of installing it twice.
    std::optional<ReadyUpdate> ready = state->take_ready();
    if (!ready)
        return Error(ErrorKind::not_found, "No update is downloaded.");
    // A copy, because the version is still needed after ready is reset below.
    const std::string version = ready->release.version;

    // Written before any program file changes, so an install cut off half-way still leaves a
    // record for the next start to report.
    const PendingInstall record{app.context().package.version.to_string(), version, std::string(via),
                                unix_milliseconds()};
    if (Result<void> written = write_file_atomically(pending_install_path(app), write_pending_install(record));
        !written) {
        // The update is gone from the slot, so "ready" would be a promise nothing can keep.
        set_status(app, failed_status(k_install_failed_detail));
        return Error(ErrorKind::io, "recording the install: " + written.error().message());
    }
    set_status(app, status_of(S::installing, version));

    // Fetched directly rather than through updates_on, so a package in the slot can be installed
    // even without a feed address; install_place handles null.
    const std::shared_ptr<Updater> updater = app.state<Updater>();
    Result<InstallPlace> place = install_place(app, updater.get());
    if (!place)
        return fail_install(app, version, via, place.error().message());
    if (Result<void> installed = host::install_package(ready->package, place.value().folder, place.value().executable);
        !installed)
        return fail_install(app, version, via, installed.error().message());
    ready.reset();  // the package's memory goes back before anything else happens

    report::report_event(app, "install", 1, {{"result", "installed"}, {"version", version}, {"via", via}});
    set_status(app, status_of(S::installed, version));
    if (relaunch) {
        // The new program starts once this one has ended in order (its exit removes the launch
        // marker and frees the single-instance socket the new one will claim).
        Relaunch next{place.value().folder / place.value().executable, app.args()};
        // The saved arguments may be empty, and the next line needs an element 0 to overwrite.
        // That element becomes the installed program's path; the remaining arguments are passed on
        // unchanged.
        if (next.args.empty())
            next.args.emplace_back();
        next.args[0] = next.program.string();
        // This just stores the request; the caller still has to close the application.
        state->request_relaunch(std::move(next));
    }
    return version;
}

void close_for_relaunch(host::App& app) {
    if (!app.run_on_main([&app] { app.close_all_windows(); }))
        std::fprintf(stderr, "update: the application could not be closed for the relaunch\n");
}

void install_on_quit(host::App& app) {
    // With a check or download under way, or after an install, the status is not "ready" and the
    // exit goes on without installing.
    if (current_status(app).state != S::ready)
        return;
    if (Result<std::string> installed = install_ready_update(app, "quit", false); !installed)
        std::fprintf(stderr, "update: %s\n", installed.error().message().c_str());
}

void launch_update_loop(host::App& app) {
    const std::shared_ptr<Updater> updater = updates_on(app);
    if (!updater)
        return;
    // The interval is copied into the task, so later rechecks do not read the Updater for it. The
    // first recheck is queued once the launch check has returned.
    app.executor().spawn([&app, interval = updater->recheck_interval] {
        check_for_update(app, "launch");
        schedule_recheck(app, interval);
    });
}

void report_applied_install(host::App& app) {
    const std::filesystem::path path = pending_install_path(app);
    std::ifstream in(path, std::ios::binary);
    // A missing file is the ordinary start with no install behind it, so it passes silently.
    if (!in) {
        if (errno != ENOENT)
            std::fprintf(stderr, "reading %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "reading %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    in.close();
    // The result is judged after the removal below, so an unreadable record is deleted too and
    // does not print its complaint at every start.
    Result<PendingInstall> record = read_pending_install(text);
    std::error_code removal;
    std::filesystem::remove(path, removal);
    if (removal) {
        // Reporting without removing would send the same report at every start.
        std::fprintf(stderr, "removing %s: %s\n", path.c_str(), removal.message().c_str());
        return;
    }
    if (!record) {
        std::fprintf(stderr, "%s is not an install record: %s\n", path.c_str(), record.error().message().c_str());
        return;
    }
    const std::string running = app.context().package.version.to_string();
    // The wall clock may have been set back since the install. The report then gives 0 seconds, as
    // the unsigned subtraction would wrap. Otherwise a record at 1000 ms read at 4500 ms gives 3.
    const std::uint64_t now = unix_milliseconds();
    const bool applied = running == record.value().to;
    report::report_event(app, "applied", applied ? 1 : 3,
                         {{"from", record.value().from},
                          {"result", applied ? "running-new-version" : "still-old-version"},
                          {"running", running},
                          {"secondsAfterInstall", now > record.value().at_ms ? (now - record.value().at_ms) / 1000 : 0},
                          {"to", record.value().to},
                          {"via", record.value().via}});
}

}  // namespace tesk::update
