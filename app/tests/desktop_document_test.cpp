// The document lifecycle in the real application under the test's display, on the web client
// with a probe main bundle (document-probe/probe-main.ts): the autosave reaches the store on
// disk and a restart recovers it; a save through the native dialog writes a .tesk file that
// the application opens again when it is handed over at start; the properties panel's tab and
// a folded section, chosen by clicks, are in the settings file and come back after a restart;
// the simulated yarn, paused on the native simulation, is exported as a GLB the validator passes;
// a document handed over at the first start or by a later launch is not covered by the welcome
// dialog.
#include "support/chart_document.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/probe_reports.h"
#include "support/save_dialog.h"

#include "store/store.h"
#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto k_page_timeout = 180s;

// The chart section of an archive's document.json, read by Debian's unzip (empty when unzip
// cannot read it).
json chart_in_archive(const std::filesystem::path& archive) {
    const std::string text = run_and_read({"/usr/bin/unzip", "-p", archive.string(), "document.json"}, 60s);
    if (text.empty())
        return {};
    return json::parse(text).at("TESK_CHART_STATE@1").at("data");
}

class DesktopDocument : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test scripts run under xvfb-run)";
        program = install_beside_webroot(TESK_APP_BINARY, TESK_DOCUMENT_PROBE_WEBROOT, home.path() / "bin");
    }

    // Runs the app with the probe in `mode` until the probe is done; answers its reports. The
    // app is ended with SIGTERM, as a logout would.
    std::map<std::string, json> run(const std::string& mode, std::vector<std::string> arguments = {},
                                    const std::function<void(ChildProcess&)>& meanwhile = {}) {
        std::ofstream(home.path() / "bin/webroot/probe-config.json") << json{{"mode", mode}, {"rows", rows}}.dump();
        arguments.insert(arguments.begin(), program.string());
        ChildProcess app(arguments, desktop_test_environment(home.path()));
        if (meanwhile)
            meanwhile(app);
        // "PROBE-DONE" or "PROBE-FAILED": a failed probe ends the wait at once.
        const auto done = app.wait_for_output("PROBE-", k_page_timeout);
        EXPECT_TRUE(done) << app.account();
        EXPECT_EQ(app.output_text().find("PROBE-FAILED"), std::string::npos) << app.account();
        auto seen = probe_reports(app.output_text());
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
        return seen;
    }

    // Runs beside the app while the probe saves through the shell's dialog: the main window is
    // up once the page has started, the dialog is the next window, and it is answered with
    // `target`.
    static std::function<void(ChildProcess&)> answering_save_dialog(std::filesystem::path target,
                                                                    std::chrono::seconds dialog_timeout = 120s) {
        return [target = std::move(target), dialog_timeout](ChildProcess& app) {
            ASSERT_TRUE(app.wait_for_output("Tesk application startup complete", k_page_timeout)) << app.account();
            const std::string main_windows = wait_for_windows(app.pid(), 60s);
            ASSERT_FALSE(main_windows.empty()) << "no main window; " << app.account();
            const std::string dialog = wait_for_new_window(app.pid(), main_windows, dialog_timeout);
            ASSERT_FALSE(dialog.empty()) << app.account();
            answer_save_dialog(dialog, target);
        };
    }

    std::filesystem::path store_file(const std::string& store, const std::string& key) {
        return home.path() / "data/com.morvale.tesk/db" / store::encode_storage_name(store).value() /
               store::encode_storage_name(key).value();
    }

    TempDir home;
    std::filesystem::path program;
    std::vector<int> rows;  // the chart sizes the probe waits for, where its mode takes them
};

TEST_F(DesktopDocument, AnEditIsAutosavedToTheStoreOnDiskAndARestartRecoversIt) {
    EXPECT_EQ(run("edit")["edited"], "purl");

    // The stored value: the bytes kind, then a whole .tesk archive holding the edit.
    const std::string stored = read(store_file("SERIALIZED_BLOB", "tesk-document-autosave"));
    ASSERT_GT(stored.size(), 3u);
    EXPECT_EQ(stored.substr(0, 3), "BPK");
    const auto archive = home.path() / "autosave.tesk";
    std::ofstream(archive, std::ios::binary) << stored.substr(1);
    const json chart = chart_in_archive(archive);
    ASSERT_TRUE(chart.is_object()) << stored.size();
    EXPECT_EQ(chart["rows"][2][3]["s"], "purl");

    EXPECT_EQ(run("recover")["recovered"], (json{{"cell", "purl"}, {"rows", 32}, {"notices", json::array()}}));
}

TEST_F(DesktopDocument, ASaveThroughTheNativeDialogWritesAFileThatOpensAgain) {
    const auto target = home.path() / "saved/my chart.tesk";
    std::filesystem::create_directories(target.parent_path());
    const auto seen = run("save", {}, answering_save_dialog(target));
    EXPECT_EQ(seen.at("save"), "saved");
    const std::string tested = run_and_read({"/usr/bin/unzip", "-t", target.string()}, 60s);
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    const json chart = chart_in_archive(target);
    ASSERT_TRUE(chart.is_object());
    EXPECT_EQ(chart["rows"].size(), 5u);

    // A fresh start without the autosave, handed the saved file as the system would.
    std::filesystem::remove_all(home.path() / "data/com.morvale.tesk/db");
    EXPECT_EQ(run("opened", {target.string()})["opened"],
              (json{{"cell", "purl"}, {"rows", 5}, {"notices", json::array()}}));
}

// The export dialog's PDF, written where the user answers the shell's save dialog.
TEST_F(DesktopDocument, APdfExportThroughTheNativeDialogWritesAFileQpdfAccepts) {
    const auto target = home.path() / "exports/my chart.pdf";
    std::filesystem::create_directories(target.parent_path());
    const auto seen = run("export-pdf", {}, answering_save_dialog(target));
    EXPECT_EQ(seen.at("export"), (json{{"closed", true}, {"notices", json::array()}}));
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(read(target).substr(0, 5), "%PDF-");
    const std::string checked = run_and_read({"/usr/bin/qpdf", "--check", target.string()}, 60s);
    EXPECT_NE(checked.find("No syntax or stream encoding errors found"), std::string::npos) << checked;
    const std::string info = run_and_read({"/usr/bin/pdfinfo", target.string()}, 60s);
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;
}

// The simulated yarn as tubes, paused after a few steps of the native simulation, written where
// the user answers the shell's save dialog; the glTF validator finds nothing to report.
TEST_F(DesktopDocument, TheYarnOfAPausedNativeSimulationExportsAsAGlbTheValidatorPasses) {
    const auto target = home.path() / "exports/swatch.glb";
    std::filesystem::create_directories(target.parent_path());
    const auto seen = run("export-glb", {}, answering_save_dialog(target, k_page_timeout));
    const json exported = seen.at("export-glb");
    EXPECT_EQ(exported["exported"], "saved") << exported;
    EXPECT_GE(exported["steps"].get<int>(), 3) << exported;
    EXPECT_EQ(exported["failure"], nullptr) << exported;
    EXPECT_EQ(exported["notices"], json::array()) << exported;
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(read(target).substr(0, 4), "glTF");
    const std::string problems =
        run_and_read({TESK_NODE, "--import", TESK_SOURCE_DIR "/node_modules/tsx/dist/loader.mjs",
                      TESK_SOURCE_DIR "/app/tests/support/glb-problems.ts", target.string()},
                     120s);
    EXPECT_EQ(problems, "[]\n");
}

// The first start on a fresh profile, handed a file as the file manager would: the chart is
// what shows, with no welcome dialog over it.
TEST_F(DesktopDocument, ADocumentHandedOverAtTheFirstStartShowsWithoutTheWelcomeDialog) {
    const auto document = home.path() / "docs/first start.tesk";
    write(document, chart_document(6));
    rows = {6};
    EXPECT_EQ(run("opened-at-start", {document.string()})["at-start"],
              (json{{"rows", 6}, {"welcome", false}, {"notices", json::array()}}));
}

// A later launch hands a file to the window whose welcome dialog is up: the dialog closes and
// the chart shows.
TEST_F(DesktopDocument, ADocumentFromALaterLaunchClosesTheWelcomeDialog) {
    const auto document = home.path() / "docs/later.tesk";
    write(document, chart_document(7));
    rows = {7};
    const auto seen = run("welcome-then-opened", {}, [&](ChildProcess& app) {
        ASSERT_TRUE(wait_for_report(app, "welcome", k_page_timeout).is_object()) << app.account();
        ChildProcess later({program.string(), document.string()}, desktop_test_environment(home.path()));
        EXPECT_EQ(later.wait_exit(60s), 0) << later.account();
    });
    EXPECT_NE(seen.at("welcome").at("rows"), 7);
    EXPECT_EQ(seen.at("opened-over-welcome"), (json{{"rows", 7}, {"welcome", false}, {"notices", json::array()}}));
}

// A file of random bytes named beside a chart: the shell hands it over without its bytes, the
// page refuses it with the one "open failed" notice, and the chart after it opens.
TEST_F(DesktopDocument, AFileThatIsNoDocumentIsRefusedWithANoticeAndTheNextOneOpens) {
    const auto noise = home.path() / "docs/noise.tesk";
    std::string bytes(4u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    write(noise, bytes);
    const auto chart = home.path() / "docs/chart.tesk";
    write(chart, chart_document(6));
    rows = {6};
    std::string shell_said;
    const auto seen = run("follow-opened", {noise.string(), chart.string()}, [&](ChildProcess& app) {
        EXPECT_TRUE(app.wait_for_stderr(noise.string() + " is neither a chart archive nor a chart file; it is "
                                                         "handed over unread",
                                        k_page_timeout))
            << app.stderr_text();
    });
    EXPECT_EQ(seen.at("opened-1"),
              (json{{"rows", 6},
                    {"notices", json::array({"error: This file could not be opened. It may not be a Tesk chart, "
                                             "or it may be damaged."})}}));
}

// Clicks the page point named by the probe's report `name` once it has printed it.
void click_reported(ChildProcess& app, const std::string& window, const std::string& name) {
    const json at = wait_for_report(app, name, k_page_timeout);
    ASSERT_TRUE(at.is_object()) << app.account();
    run_and_read({"/usr/bin/xdotool", "windowactivate", "--sync", window}, 30s);
    run_and_read({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(at.at("x").get<int>()),
                  std::to_string(at.at("y").get<int>()), "click", "1"},
                 30s);
}

TEST_F(DesktopDocument, ThePanelsTabAndAFoldedSectionAreKeptInTheSettingsFileOverARestart) {
    const auto seen = run("panel-click", {}, [&](ChildProcess& app) {
        ASSERT_TRUE(app.wait_for_output("Tesk application startup complete", k_page_timeout)) << app.account();
        const std::string window = wait_for_new_window(app.pid(), "", 120s);
        ASSERT_FALSE(window.empty()) << app.account();
        click_reported(app, window, "tab");
        click_reported(app, window, "section");
    });
    EXPECT_EQ(seen.at("stored"), (json{{"tab", "operations"}, {"folded", true}}));

    const json settings = json::parse(read(home.path() / "data/com.morvale.tesk/settings.json"));
    EXPECT_EQ(settings.value("tesk-panel-tab", ""), "operations") << settings.dump();
    EXPECT_EQ(settings.value("tesk-section-ops-selection", ""), "true") << settings.dump();

    EXPECT_EQ(run("panel-reopened")["reopened"], (json{{"tab", "operations"}, {"folded", true}}));
}

}  // namespace
}  // namespace tesk::testing
