// The Debian package as a packager builds it and a user installs it: `cpack -G DEB` of this
// build, its contents and control fields read back with dpkg-deb, and the programs run from
// the unpacked tree. Each test builds its own package in a folder of its own, so tests running
// side by side never share one.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSource = TRACELOG_SOURCE_DIR;

bool PackagingToolsPresent() {
    return fs::exists(TRACELOG_CPACK_COMMAND) &&
           run_program::Run("", {"dpkg-deb", "--version"}).exitStatus == 0;
}

std::string Architecture() {
    std::string arch = run_program::Run("", {"dpkg", "--print-architecture"}).out;
    while (!arch.empty() && arch.back() == '\n')
        arch.pop_back();
    return arch;
}

// Builds the package into a fresh folder and returns its path ("" after a failure).
std::string BuildPackage(const std::string& name) {
    const std::string dir = run_program::MakeTempDir(name);
    run_program::Result r =
        run_program::Run(dir, {TRACELOG_CPACK_COMMAND, "-G", "DEB", "--config",
                               std::string(TRACELOG_BINARY_DIR) + "/CPackConfig.cmake", "-B", dir});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    const std::string deb = dir + "/tracelog_" TRACELOG_VERSION "_" + Architecture() + ".deb";
    EXPECT_TRUE(fs::is_regular_file(deb)) << r.out;
    return fs::is_regular_file(deb) ? deb : "";
}

TEST(Package, HoldsProgramsDesktopEntryManPagesIconAndMetainfo) {
    if (!PackagingToolsPresent()) GTEST_SKIP() << "cpack or dpkg-deb is not installed";
    const std::string deb = BuildPackage("package-contents");
    ASSERT_FALSE(deb.empty());

    // Every file in the package, with its mode and owner: nothing more, nothing less.
    // clang-format off
    const std::map<std::string, std::string> expected = {
        {"./usr/bin/tracelog",                                         "-rwxr-xr-x"},
        {"./usr/bin/tracelog-export",                                  "-rwxr-xr-x"},
        {"./usr/share/applications/tracelog.desktop",                  "-rw-r--r--"},
        {"./usr/share/man/man1/tracelog.1.gz",                         "-rw-r--r--"},
        {"./usr/share/man/man1/tracelog-export.1.gz",                  "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/tracelog.svg",       "-rw-r--r--"},
        {"./usr/share/metainfo/org.tracelog.tracelog.metainfo.xml",    "-rw-r--r--"},
        {"./usr/lib/udev/rules.d/60-tracelog-dmm-cables.rules",        "-rw-r--r--"},
        {"./usr/share/doc/tracelog/copyright",                         "-rw-r--r--"},
        {"./usr/share/doc/tracelog/changelog.gz",                      "-rw-r--r--"},
    };
    // clang-format on
    run_program::Result listing = run_program::Run("", {"dpkg-deb", "-c", deb});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    std::map<std::string, std::string> files;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        fields >> mode >> owner >> size >> date >> time >> path;
        EXPECT_EQ(owner, "root/root") << line;
        if (mode[0] == 'd') continue;
        files[path] = mode;
    }
    EXPECT_EQ(files, expected);

    struct Field {
        const char* name;
        std::string value; // the whole value, or a part of it for Depends
        bool whole;
    };
    const Field fields[] = {
        {"Package", "tracelog", true},
        {"Version", TRACELOG_VERSION, true},
        {"Architecture", Architecture(), true},
        {"Section", "electronics", true},
        {"Depends", "libc6 (>=", false},
        {"Depends", "libsdl2-2.0-0 (>=", false},
        {"Depends", "libpng16-16 (>=", false},
        {"Depends", "libstdc++6 (>=", false},
        {"Depends", "libcairo2 (>=", false},
        {"Depends", "fonts-dejavu-core", false},
        {"Description", "record a digital multimeter as a slow oscilloscope\n", false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        run_program::Result r = run_program::Run("", {"dpkg-deb", "-f", deb, f.name});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        if (f.whole)
            EXPECT_EQ(r.out, f.value + "\n");
        else
            EXPECT_NE(r.out.find(f.value), std::string::npos) << r.out;
    }
    run_program::Result maintainer = run_program::Run("", {"dpkg-deb", "-f", deb, "Maintainer"});
    EXPECT_NE(maintainer.out.find('@'), std::string::npos) << maintainer.out;
    EXPECT_EQ(maintainer.out.find("localhost"), std::string::npos) << maintainer.out;
}

// Debian's own checker accepts the package at its default level: no error and no warning
// (compressed man pages, a changelog, a machine-readable copyright, a real maintainer
// address, hardened binaries, short description lines).
TEST(Package, LintianFindsNoErrorOrWarning) {
    if (!PackagingToolsPresent()) GTEST_SKIP() << "cpack or dpkg-deb is not installed";
    ASSERT_EQ(run_program::Run("", {"lintian", "--version"}).exitStatus, 0)
        << "lintian is missing: scripts/setup.sh installs it";
    const std::string deb = BuildPackage("package-lintian");
    ASSERT_FALSE(deb.empty());
    // lintian leaves folders of its own in the temporary folder: they go with the test's.
    const std::string lintianTemp = run_program::MakeTempDir("lintian-temp");
    ASSERT_FALSE(lintianTemp.empty());
    setenv("TMPDIR", lintianTemp.c_str(), 1);
    run_program::Result r = run_program::Run("", {"lintian", "--fail-on", "error,warning", deb});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;

    // The hardening lintian reports only at its informational level: every program of a
    // release build fortified and bound at start-up (sanitizer builds carry their own checks).
    if (!TRACELOG_HARDENED) return;
    run_program::Result info = run_program::Run("", {"lintian", "-I", deb});
    EXPECT_EQ(info.out.find("hardening-"), std::string::npos) << info.out;
}

// Unpacked anywhere, the programs run from their new place, and the packaged desktop entry and
// metainfo are the ones a desktop reads: the entry works in ~/Tracelog and passes
// desktop-file-validate, the metainfo passes the AppStream validator.
TEST(Package, UnpackedProgramsRunAndItsMetainfoValidates) {
    if (!PackagingToolsPresent()) GTEST_SKIP() << "cpack or dpkg-deb is not installed";
    const std::string deb = BuildPackage("package-unpack");
    ASSERT_FALSE(deb.empty());
    const std::string root = run_program::MakeTempDir("package-root");
    run_program::Result x = run_program::Run("", {"dpkg-deb", "-x", deb, root});
    ASSERT_EQ(x.exitStatus, 0) << x.err;

    run_program::Result version = run_program::Run(root, {root + "/usr/bin/tracelog", "--version"});
    EXPECT_EQ(version.exitStatus, 0) << version.err;
    EXPECT_EQ(version.out, "tracelog " TRACELOG_VERSION "\n");

    const std::string recording = std::string(TRACELOG_FIXTURES) + "/M1.SAV";
    run_program::Result csv =
        run_program::Run(root, {root + "/usr/bin/tracelog-export", recording, "--csv"});
    run_program::Result built =
        run_program::Run(root, {TRACELOG_EXPORT_BINARY, recording, "--csv"});
    EXPECT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("sample,time,seconds,value,unit,overload\n", 0), 0u) << csv.out;
    EXPECT_GT(csv.out.size(), 100u);
    EXPECT_EQ(csv.out, built.out) << "the packaged program exports as the built one";

    // The desktop entry passes the desktop's own validator: its Exec line needs no "~" (the
    // program names the folder itself), and it names the window's class.
    const std::string entry = root + "/usr/share/applications/tracelog.desktop";
    const std::string desktop = run_program::ReadFile(entry);
    EXPECT_NE(desktop.find("\nExec=tracelog --home-folder\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=tracelog\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nStartupWMClass=tracelog\n"), std::string::npos) << desktop;
    run_program::Result entryValid = run_program::Run(root, {"desktop-file-validate", entry});
    EXPECT_EQ(entryValid.exitStatus, 0) << entryValid.out << entryValid.err;
    EXPECT_EQ(entryValid.out + entryValid.err, "") << "no hint or warning either";

    const std::string metainfo = root + "/usr/share/metainfo/org.tracelog.tracelog.metainfo.xml";
    EXPECT_EQ(run_program::ReadFile(metainfo),
              run_program::ReadFile(kSource + "/data/org.tracelog.tracelog.metainfo.xml"));
    run_program::Result valid =
        run_program::Run(root, {"appstreamcli", "validate", "--no-net", metainfo});
    EXPECT_EQ(valid.exitStatus, 0) << valid.out << valid.err;
}

// The validator also holds every warning against the metainfo in the source tree.
TEST(Package, MetainfoPassesThePedanticValidator) {
    run_program::Result r =
        run_program::Run("", {"appstreamcli", "validate", "--no-net", "--pedantic",
                              kSource + "/data/org.tracelog.tracelog.metainfo.xml"});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("W:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("P:"), std::string::npos) << r.out;
}

} // namespace
