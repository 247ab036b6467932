// What standard error says about outside input, through the built program: a script of one huge
// bad line, and a ports file of thousands of bad lines, each give a few short lines, with the
// input echoed at most 200 characters a line and its control characters escaped, and of many
// problems the first ten and a count.
#include "platform/said.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(EchoedInput, CutsLongInputAndEscapesControlCharacters) {
    EXPECT_EQ(platform::EchoedInput("unknown"), "unknown");
    EXPECT_EQ(platform::EchoedInput(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(platform::EchoedInput(std::string(201, 'x')), std::string(200, 'x') + "...");
    EXPECT_EQ(platform::EchoedInput("\x1b[2J\r\x7f"), "\\x1B[2J\\x0D\\x7F");
    // Never inside a UTF-8 character: the euro sign (3 bytes) that would be cut goes whole.
    const std::string euro = "\xE2\x82\xAC";
    EXPECT_EQ(platform::EchoedInput(std::string(199, 'x') + euro), std::string(199, 'x') + "...");
}

// The 64 MiB script of one bad line: one line on standard error, exit status 2.
TEST(Said, AHugeBadScriptLineIsEchoedCut) {
    const std::string dir = run_program::MakeTempDir("said-script");
    const std::string script = dir + "/script.txt";
    run_program::WriteFile(script, "\x1b]0;owned\x07" + std::string((64 << 20) - 20, 'y') + "\n");
    const run_program::Result r = run_program::Run(dir, {TRACELOG_BINARY, "--script", script});
    EXPECT_EQ(r.exitStatus, 2);
    const std::vector<std::string> lines = run_program::Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err.substr(0, 1000);
    EXPECT_LT(lines[0].size(), script.size() + 300);
    EXPECT_NE(lines[0].find("unknown command \"\\x1B]0;owned\\x07yyy"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("yyy...\""), std::string::npos) << lines[0];
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a terminal's escape went out";
}

// 6000 bad lines of a ports file: the first ten problems, each short, and how many more.
TEST(Said, ManyBadPortsFileLinesGiveTheFirstTenAndACount) {
    const std::string dir = run_program::MakeTempDir("said-ports");
    const std::string config = run_program::MakeTempDir("said-config");
    std::filesystem::create_directories(config + "/tracelog");
    const std::string ports = config + "/tracelog/ports.conf";
    std::string text = std::string(300, 'k') + " = COM9\n" + "\x1b[2J = x\n";
    for (int i = 0; i < 5998; ++i)
        text += "k=v\n";
    ASSERT_LT(text.size(), size_t(64 * 1024));
    run_program::WriteFile(ports, text);
    const std::string script = dir + "/script.txt";
    run_program::WriteFile(script, "key Enter\nwait 0.3\n");
    const run_program::Result r = run_program::Run(
        dir, {"env", "XDG_CONFIG_HOME=" + config, TRACELOG_BINARY, "--script", script});
    EXPECT_EQ(r.exitStatus, 0) << r.err.substr(0, 2000);
    const std::vector<std::string> lines = run_program::Lines(r.err);
    ASSERT_EQ(lines.size(), 11u) << r.err.substr(0, 2000);
    for (const std::string& line : lines)
        EXPECT_LT(line.size(), ports.size() + 300) << line;
    EXPECT_NE(lines[0].find(":1: unknown setting \"" + std::string(200, 'k') + "...\""),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(":2: unknown setting \"\\x1B[2j\""), std::string::npos) << lines[1];
    EXPECT_EQ(lines[10], "tracelog: " + ports + ": 5990 more problems");
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

} // namespace
