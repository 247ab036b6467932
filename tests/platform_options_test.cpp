// The command line: options, help, version and what an unknown option does.
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/state.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int Parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return platform::ParseOptions(static_cast<int>(args.size()), argv.data());
}

class Options : public ::testing::Test {};

TEST_F(Options, ValuesAreStored) {
    std::string dir = run_program::MakeTempDir("options");
    run_program::WriteFile(dir + "/s.txt", "key Esc\n");
    EXPECT_EQ(Parse({"tracelog", "--script", dir + "/s.txt", "--scale", "3", "--fullscreen",
                     "--no-mouse", "--com1", "/dev/ttyUSB0", "--com2=sim:replies.txt"}),
              -1);
    EXPECT_EQ(platform::gPlatform.options.scriptPath, dir + "/s.txt");
    EXPECT_EQ(platform::gPlatform.options.scale, 3);
    EXPECT_TRUE(platform::gPlatform.options.fullscreen);
    EXPECT_TRUE(platform::gPlatform.options.noMouse);
    EXPECT_EQ(platform::gPlatform.options.comDevice[0], "/dev/ttyUSB0");
    EXPECT_EQ(platform::gPlatform.options.comDevice[1], "sim:replies.txt");
    EXPECT_TRUE(platform::IsHeadless());
    EXPECT_FALSE(platform::gPlatform.mouse.present);
    platform::Script script = platform::gPlatform.script;
    platform::ScriptCommand command{platform::ScriptCommand::kMouse, ""};
    ASSERT_TRUE(platform::TakeScriptCommand(script, command));
    EXPECT_EQ(command.kind, platform::ScriptCommand::kKey);
    EXPECT_EQ(command.text, "\x1b");
    EXPECT_FALSE(platform::TakeScriptCommand(script, command));

    EXPECT_EQ(Parse({"tracelog"}), -1);
    EXPECT_FALSE(platform::IsHeadless()); // no script: a window
    EXPECT_TRUE(platform::gPlatform.mouse.present);
    EXPECT_EQ(platform::gPlatform.options.comDevice[0], "");
}

TEST_F(Options, HelpNamesTheOptionsAndThePortMapping) {
    run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--help"});
    EXPECT_EQ(r.exitStatus, 0);
    for (const char* text : {"--script FILE",
                             "--scale N",
                             "--fullscreen",
                             "--no-mouse",
                             "--com1 DEVICE",
                             "--com2 DEVICE",
                             "--version",
                             "/dev/ttyS0",
                             "/dev/ttyS1",
                             "/dev/ttyUSB0",
                             "/dev/serial/by-id/",
                             "sim ",
                             "sim:FILE",
                             "dialout",
                             "--list-ports",
                             "--folder DIR",
                             "~/Tracelog",
                             "$XDG_CONFIG_HOME/tracelog/ports.conf",
                             "~/.config/tracelog/ports.conf",
                             "com1 = DEVICE",
                             "no UART"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    r = run_program::Run("", {TRACELOG_BINARY, "--version"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "tracelog 1.0\n");
}

TEST_F(Options, BadOptionsGiveUsageAndStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--colour"}, {"extra"},          {"--scale"}, {"--scale", "0"}, {"--scale", "2x"},
        {"--com1"},   {"--fullscreen=1"}, {"-h"},      {"--folder"},     {"--list-ports=1"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::vector<std::string> argv = {TRACELOG_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        run_program::Result r = run_program::Run("", argv);
        EXPECT_EQ(r.exitStatus, 2) << args[0];
        EXPECT_NE(r.err.find("Usage: tracelog"), std::string::npos) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

} // namespace
