// The application installed as a desktop application: the install rules' layout and the
// freedesktop files they write (checked by the desktop tools), the Debian package and the
// update archive that scripts/package makes (made once for these tests by the CTest fixture
// `tesk_package`), and the package unpacked into a folder of its own, started directly and
// by file association. Nothing here installs into the system.
#include "support/chart_document.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/probe_reports.h"

#include "host/install.h"
#include "tesk/testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto k_tool_timeout = 300s;
constexpr auto k_page_timeout = 180s;
const std::string k_id = TESK_APP_IDENTIFIER;
const std::filesystem::path k_deb = std::filesystem::path(TESK_TEST_PACKAGE_DIR) / ("tesk_" TESK_VERSION "_amd64.deb");
const std::filesystem::path k_archive =
    std::filesystem::path(TESK_TEST_PACKAGE_DIR) / ("tesk_" TESK_VERSION "_linux-x86_64.tar");

struct Ran {
    std::optional<int> status;  // nothing: it did not end in time
    std::string output;         // standard output, then standard error
};

// Runs a tool to its end.
Ran run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {}) {
    ChildProcess child(argv, environment);
    Ran ran{child.wait_exit(k_tool_timeout), {}};
    child.wait_for_output("\x01never", 30s);  // until both pipes close
    ran.output = child.output_text();
    return ran;
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every path below `folder`, relative to it.
std::set<std::string> tree(const std::filesystem::path& folder) {
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.insert(std::filesystem::relative(entry.path(), folder).string());
    return paths;
}

// A PNG's width and height from its header.
std::pair<unsigned, unsigned> png_size(const std::filesystem::path& path) {
    const std::string bytes = read(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    const auto be32 = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

TEST(InstallLayout, APrefixGetsTheAppFolderTheLinkAndFilesTheDesktopToolsAccept) {
    TempDir dir;
    const auto prefix = dir.path() / "prefix";
    const Ran installed = run({TESK_CMAKE_COMMAND, "--install", TESK_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(installed.status, 0) << installed.output;

    // The app folder holds the program, its webroot and the marker of an installed folder.
    EXPECT_EQ(names_in(prefix / "lib/tesk"),
              (std::set<std::string>{std::string(host::k_app_folder_marker), "tesk", "webroot"}));
    EXPECT_TRUE(host::is_installed_app_folder(prefix / "lib/tesk"));
    EXPECT_EQ(::access((prefix / "lib/tesk/tesk").c_str(), X_OK), 0);
    EXPECT_TRUE(std::filesystem::exists(prefix / "lib/tesk/webroot/index.html"));
    ASSERT_TRUE(std::filesystem::is_symlink(prefix / "bin/tesk"));
    EXPECT_EQ(std::filesystem::read_symlink(prefix / "bin/tesk"), "../lib/tesk/tesk");
    EXPECT_TRUE(std::filesystem::equivalent(prefix / "bin/tesk", prefix / "lib/tesk/tesk"));

    const auto entry = prefix / "share/applications" / (k_id + ".desktop");
    const std::string entry_text = read(entry);
    for (const std::string& line :
         std::vector<std::string>{"Exec=tesk %F", "MimeType=application/x-tesk;", "Icon=" + k_id,
                                  "StartupWMClass=" + k_id, "Name=Morvale Tesk"})
        EXPECT_THAT(entry_text, HasSubstr("\n" + line + "\n")) << line;
    const Ran entry_check = run({"/usr/bin/desktop-file-validate", entry.string()});
    EXPECT_EQ(entry_check.status, 0) << entry_check.output;
    EXPECT_EQ(entry_check.output, "");

    const auto metainfo = prefix / "share/metainfo" / (k_id + ".metainfo.xml");
    const Ran metainfo_check = run({"/usr/bin/appstreamcli", "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(metainfo_check.status, 0) << metainfo_check.output;
    EXPECT_THAT(read(metainfo), HasSubstr("<launchable type=\"desktop-id\">" + k_id + ".desktop</launchable>"));
    EXPECT_THAT(read(metainfo), HasSubstr("<release version=\"" TESK_VERSION "\""));

    // The MIME package loads into a database of its own: the extension, a kind of ZIP.
    const auto mime = dir.path() / "mime";
    std::filesystem::create_directories(mime / "packages");
    std::filesystem::copy(prefix / "share/mime/packages" / (k_id + ".xml"), mime / "packages");
    const Ran mime_check = run({"/usr/bin/update-mime-database", "-V", mime.string()});
    ASSERT_EQ(mime_check.status, 0) << mime_check.output;
    EXPECT_THAT(mime_check.output, Not(HasSubstr("rror")));
    EXPECT_THAT(read(mime / "globs2"), HasSubstr(":application/x-tesk:*.tesk\n"));
    EXPECT_THAT(read(mime / "subclasses"), HasSubstr("application/x-tesk application/zip\n"));
    EXPECT_THAT(read(mime / "application/x-tesk.xml"), HasSubstr("<comment>Morvale Tesk chart</comment>"));

    for (unsigned size : {16u, 24u, 32u, 48u, 64u, 128u, 256u, 512u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(png_size(prefix / "share/icons/hicolor" / name / "apps" / (k_id + ".png")), std::pair(size, size))
            << name;
    }
    EXPECT_THAT(read(prefix / "share/icons/hicolor/scalable/apps" / (k_id + ".svg")), HasSubstr("<svg "));
}

TEST(DebianPackage, HoldsTheLayoutWithComputedDependenciesAndLintianFindsNoError) {
    const Ran info = run({"/usr/bin/dpkg-deb", "--info", k_deb.string()});
    ASSERT_EQ(info.status, 0) << info.output;
    for (const char* field :
         {" Package: tesk\n", " Version: " TESK_VERSION "\n", " Architecture: amd64\n", " Section: graphics\n"})
        EXPECT_THAT(info.output, HasSubstr(field));
    // dpkg-shlibdeps found what the program links, with versions.
    for (const char* library : {"libwebkit2gtk-4.1-0 (>= ", "libgtk-3-0 (>= ", "libvulkan1 (>= ", "libc6 (>= "})
        EXPECT_THAT(info.output, HasSubstr(library));
    // The `mimetype` tool, without which xdg-open outside a desktop session takes a .tesk for a ZIP.
    EXPECT_THAT(info.output, HasSubstr("libfile-mimeinfo-perl"));
    // No maintainer scripts: Debian's file triggers refresh the desktop, MIME and icon caches.
    EXPECT_THAT(info.output, Not(HasSubstr("postinst")));

    const Ran contents = run({"/usr/bin/dpkg-deb", "--contents", k_deb.string()});
    ASSERT_EQ(contents.status, 0) << contents.output;
    for (const std::string& path : std::vector<std::string>{
             "./usr/lib/tesk/tesk\n", "./usr/lib/tesk/" + std::string(host::k_app_folder_marker) + "\n",
             "./usr/lib/tesk/webroot/index.html\n", "./usr/bin/tesk -> ../lib/tesk/tesk\n",
             "./usr/share/applications/" + k_id + ".desktop\n", "./usr/share/mime/packages/" + k_id + ".xml\n",
             "./usr/share/metainfo/" + k_id + ".metainfo.xml\n",
             "./usr/share/icons/hicolor/256x256/apps/" + k_id + ".png\n", "./usr/share/doc/tesk/copyright\n",
             "./usr/share/doc/tesk/changelog.gz\n"})
        EXPECT_THAT(contents.output, HasSubstr(path));

    const Ran lint = run({"/usr/bin/lintian", "--tag-display-limit", "0", k_deb.string()});
    EXPECT_THAT("\n" + lint.output, Not(HasSubstr("\nE: "))) << lint.output;
}

TEST(UpdateArchive, IsThePackagesAppFolderAndInstallsOnlyOverAnInstalledOne) {
    TempDir dir;
    const auto root = dir.path() / "root";
    const Ran unpacked = run({"/usr/bin/dpkg-deb", "-x", k_deb.string(), root.string()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    const std::string archive = read(k_archive);
    const auto extracted = dir.path() / "extracted";
    std::filesystem::create_directories(extracted);
    ASSERT_TRUE(host::extract_tar(archive, extracted));
    EXPECT_EQ(tree(extracted), tree(root / "usr/lib/tesk"));

    // The updater swaps an installed folder for it...
    const auto installed = dir.path() / "opt/tesk";
    std::filesystem::create_directories(installed);
    write(installed / host::k_app_folder_marker, "");
    write(installed / "tesk", "old");
    ASSERT_TRUE(host::install_package(archive, installed, "tesk"));
    EXPECT_EQ(read(installed / "tesk"), read(root / "usr/lib/tesk/tesk"));
    EXPECT_TRUE(host::is_installed_app_folder(installed));  // and the next update may follow

    // ...but never a development build's folder, which has no marker.
    const auto build_tree = dir.path() / "build";
    write(build_tree / "tesk", "built");
    write(build_tree / "native/CMakeCache.txt", "");
    const Result<void> refused = host::install_package(archive, build_tree, "tesk");
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), HasSubstr("is not an installed application folder"));
    EXPECT_EQ(read(build_tree / "tesk"), "built");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"root", "extracted", "opt", "build"}));
}

// The package unpacked into a folder of the test's own, on a display of its own, so that the
// windows of the application's class seen there are this test's only.
class UnpackedPackage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb"))
            GTEST_SKIP() << "needs Xvfb";
        const Ran unpacked = run({"/usr/bin/dpkg-deb", "-x", k_deb.string(), root.string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
        display = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen",
                                                                          "0", "1280x1024x24", "-nolisten", "tcp"},
                                                 std::map<std::string, std::string>{});
        const auto number = display->wait_for_stdout("", 30s);
        ASSERT_TRUE(number && !number->empty()) << display->account();
        environment = desktop_test_environment(home.path());
        environment["DISPLAY"] = ":" + *number;
    }

    void TearDown() override {
        if (display) {
            display->send_signal(SIGTERM);  // ends what is left on it
            display->wait_exit(30s);
        }
    }

    // The ids of the visible windows of the application's class; retried for a while, as
    // the window manager may learn of a window a moment after the page has reported.
    std::vector<std::string> app_windows() {
        std::vector<std::string> ids;
        for (int attempt = 0; attempt < 50 && ids.empty(); ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(100ms);
            std::istringstream found(
                run({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", k_id}, environment).output);
            for (std::string id; std::getline(found, id);)
                if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
                    ids.push_back(id);
        }
        return ids;
    }

    std::string window_property(const std::string& window, const std::string& name) {
        return run({"/usr/bin/xprop", "-id", window, name}, environment).output;
    }

    TempDir home;
    std::filesystem::path root = home.path() / "root";
    std::unique_ptr<ChildProcess> display;
    std::map<std::string, std::string> environment;
};

TEST_F(UnpackedPackage, StartsFromItsOwnFolderLoadsItsPageAndNamesItsWindowForTheLauncher) {
    // Only the link: the program finds its webroot from where it really is.
    ChildProcess app({(root / "usr/bin/tesk").string()}, environment);
    ASSERT_TRUE(app.wait_for_output("Tesk application startup complete", k_page_timeout)) << app.account();

    const std::vector<std::string> windows = app_windows();
    ASSERT_EQ(windows.size(), 1u);
    // The class the desktop entry's StartupWMClass names, and an icon from the theme.
    EXPECT_THAT(window_property(windows[0], "WM_CLASS"), HasSubstr("\"" + k_id + "\", \"" + k_id + "\""));
    EXPECT_THAT(window_property(windows[0], "_NET_WM_ICON"), HasSubstr("Icon ("));

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << app.stderr_text();
}

TEST_F(UnpackedPackage, GioOpensADocumentByItsTypeAndALaterOneGoesToTheRunningWindow) {
    // The page: the real client with a probe that reports the charts it opens.
    const auto webroot = root / "usr/lib/tesk/webroot";
    std::filesystem::remove_all(webroot);
    std::filesystem::copy(TESK_DOCUMENT_PROBE_WEBROOT, webroot, std::filesystem::copy_options::recursive);
    write(webroot / "probe-config.json", json{{"mode", "follow-opened"}, {"rows", {3, 5}}}.dump());
    write(home.path() / "docs/first chart.tesk", chart_document(3));
    write(home.path() / "docs/second.tesk", chart_document(5));

    // What dpkg's triggers would do on an install, on the unpacked tree.
    const auto share = root / "usr/share";
    ASSERT_EQ(run({"/usr/bin/update-mime-database", (share / "mime").string()}).status, 0);
    ASSERT_EQ(run({"/usr/bin/update-desktop-database", (share / "applications").string()}).status, 0);
    environment["XDG_DATA_DIRS"] = share.string() + ":/usr/share";
    environment["XDG_CURRENT_DESKTOP"] = "GNOME";
    environment["PATH"] = (root / "usr/bin").string() + ":/usr/bin:/bin";
    const auto in_session = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"/usr/bin/dbus-run-session", "--"});
        return argv;
    };

    const auto first = home.path() / "docs/first chart.tesk";
    const Ran type = run(in_session({"/usr/bin/xdg-mime", "query", "filetype", first.string()}), environment);
    EXPECT_THAT(type.output, HasSubstr("application/x-tesk\n"));
    const Ran handler = run(in_session({"/usr/bin/xdg-mime", "query", "default", "application/x-tesk"}), environment);
    EXPECT_THAT(handler.output, HasSubstr(k_id + ".desktop\n"));

    // gio starts the program through the desktop entry; the program keeps gio's output pipes,
    // so its page's console is read here.
    ChildProcess opener(in_session({"/usr/bin/gio", "open", first.string()}), environment);
    ASSERT_TRUE(opener.wait_for_output("PROBE {\"name\":\"opened-1\"", k_page_timeout)) << opener.account();
    std::vector<std::string> windows = app_windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::string pid = run({"/usr/bin/xdotool", "getwindowpid", windows[0]}, environment).output;

    // A second launch hands its document to the running window and ends.
    const Ran later =
        run(in_session({"/usr/bin/gio", "open", (home.path() / "docs/second.tesk").string()}), environment);
    EXPECT_EQ(later.status, 0) << later.output;
    ASSERT_TRUE(opener.wait_for_output("PROBE-DONE", k_page_timeout)) << opener.account();
    EXPECT_EQ(opener.output_text().find("PROBE-FAILED"), std::string::npos) << opener.account();
    const std::map<std::string, json> seen = probe_reports(opener.output_text());
    EXPECT_EQ(seen.at("opened-1"), (json{{"rows", 3}, {"notices", json::array()}}));
    EXPECT_EQ(seen.at("opened-2"), (json{{"rows", 5}, {"notices", json::array()}}));
    windows = app_windows();
    EXPECT_EQ(windows.size(), 1u);

    ASSERT_FALSE(pid.empty());
    ::kill(std::stoi(pid), SIGTERM);
}

TEST_F(UnpackedPackage, WithoutADesktopSessionXdgOpenTakesADocumentByItsNameNotAsAZipArchive) {
    // The page: the real client with a probe that reports the chart it opens.
    const auto webroot = root / "usr/lib/tesk/webroot";
    std::filesystem::remove_all(webroot);
    std::filesystem::copy(TESK_DOCUMENT_PROBE_WEBROOT, webroot, std::filesystem::copy_options::recursive);
    write(webroot / "probe-config.json", json{{"mode", "follow-opened"}, {"rows", {4}}}.dump());
    const auto document = home.path() / "docs/scarf.tesk";
    write(document, chart_document(4));

    const auto share = root / "usr/share";
    ASSERT_EQ(run({"/usr/bin/update-mime-database", (share / "mime").string()}).status, 0);
    ASSERT_EQ(run({"/usr/bin/update-desktop-database", (share / "applications").string()}).status, 0);
    // No desktop and no session bus: xdg-utils' generic way, through the `mimetype` tool.
    environment.erase("XDG_CURRENT_DESKTOP");
    environment.erase("DBUS_SESSION_BUS_ADDRESS");
    environment["XDG_DATA_DIRS"] = share.string() + ":/usr/share";
    environment["PATH"] = (root / "usr/bin").string() + ":/usr/bin:/bin";

    const Ran type = run({"/usr/bin/xdg-mime", "query", "filetype", document.string()}, environment);
    EXPECT_EQ(type.output, "application/x-tesk\n");
    const Ran handler = run({"/usr/bin/xdg-mime", "query", "default", "application/x-tesk"}, environment);
    EXPECT_EQ(handler.output, k_id + ".desktop\n");

    // xdg-open runs the desktop entry's command and waits for it; the page reports the chart.
    ChildProcess opener({"/usr/bin/xdg-open", document.string()}, environment);
    ASSERT_TRUE(opener.wait_for_output("PROBE {\"name\":\"opened-1\"", k_page_timeout)) << opener.account();
    const std::map<std::string, json> seen = probe_reports(opener.output_text());
    EXPECT_EQ(seen.at("opened-1"), (json{{"rows", 4}, {"notices", json::array()}}));
    const std::vector<std::string> windows = app_windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::string pid = run({"/usr/bin/xdotool", "getwindowpid", windows[0]}, environment).output;
    ASSERT_FALSE(pid.empty());
    ::kill(std::stoi(pid), SIGTERM);
    EXPECT_EQ(opener.wait_exit(60s), 0) << opener.account();
}

}  // namespace
}  // namespace tesk::testing
