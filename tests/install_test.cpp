// The install step as a packager runs it: cmake --install of this build into a fresh prefix
// puts both programs, the desktop entry, the man pages, the icon and the metainfo in their
// usual places.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(Install, PutsProgramsDesktopEntryAndManPagesInPlace) {
    const std::string prefix = run_program::MakeTempDir("install");
    const run_program::Result r = run_program::Run(
        prefix, {TRACELOG_CMAKE_COMMAND, "--install", TRACELOG_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    struct Case {
        const char* path;
        bool program;
    };
    // clang-format off
    const Case cases[] = {
        {"bin/tracelog",                         true},
        {"bin/tracelog-export",                  true},
        {"share/applications/tracelog.desktop",  false},
        {"share/man/man1/tracelog.1.gz",         false},
        {"share/man/man1/tracelog-export.1.gz",  false},
        {"share/icons/hicolor/scalable/apps/tracelog.svg",         false},
        {"share/metainfo/org.tracelog.tracelog.metainfo.xml",      false},
        {"lib/udev/rules.d/60-tracelog-dmm-cables.rules",          false},
        {"share/doc/tracelog/copyright",                           false},
        {"share/doc/tracelog/changelog.gz",                        false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path path = fs::path(prefix) / c.path;
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_GT(fs::file_size(path), 0u);
        const bool executable =
            (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(executable, c.program);
    }
    // Each program has a page of its own, compressed without a time stamp (two builds give the
    // same bytes), and man finds its name on it.
    for (const char* program : {"tracelog", "tracelog-export"}) {
        SCOPED_TRACE(program);
        const std::string page = prefix + "/share/man/man1/" + program + ".1.gz";
        const run_program::Result text = run_program::Run(prefix, {"gzip", "-dc", page});
        ASSERT_EQ(text.exitStatus, 0) << text.err;
        std::string upper = program;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text.out.rfind(".TH " + upper + " 1 ", 0), 0u) << text.out.substr(0, 80);
        EXPECT_NE(text.out.find(std::string(".SH NAME\n") + program + " \\- "), std::string::npos);
        const std::string header = run_program::ReadFile(page).substr(4, 4);
        EXPECT_EQ(header, std::string(4, '\0')) << "no time stamp in the gzip header";
    }
    // The installed programs run from their new place.
    const run_program::Result help =
        run_program::Run(prefix, {prefix + "/bin/tracelog-export", "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: tracelog-export", 0), 0u);
    const run_program::Result version =
        run_program::Run(prefix, {prefix + "/bin/tracelog", "--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "tracelog " TRACELOG_VERSION "\n");
}

} // namespace
