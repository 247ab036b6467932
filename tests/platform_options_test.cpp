// The command line: options, help, version and what an unknown option does.
#include "meter/meter_families.h"
#include "meter/meter_port.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/serial.h"
#include "platform/state.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Runs ParseOptions inside the test process, so a caller reads the outcome from
// platform::gPlatform or PortMeter afterwards. The first word of args is the program name. The
// list is taken by value because the parser wants writable char pointers: each entry of argv
// points into a string of this copy, which lives until the call is over.
int Parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The array ends with a null pointer, as main's argv does, and the count leaves it out:
    // {"tracelog"} gives a count of 1 and two entries.
    argv.push_back(nullptr);
    return platform::ParseOptions(static_cast<int>(args.size()), argv.data(), MeterFamilyWords());
}

// Adds no set-up or clean-up of its own; it only groups the tests under one name.
class Options : public ::testing::Test {};

TEST_F(Options, ValuesAreStored) {
    std::string dir = run_program::MakeTempDir("options");
    // The script has to be on disk before Parse, because parsing the options also loads it: the
    // commands are read back below with no other call in between.
    run_program::WriteFile(dir + "/s.txt", "key Esc\n");
    // Both spellings of a value are mixed on purpose: the next word after the option, and the same
    // word after an equals sign. The result -1 is what an accepted command line gives, as opposed
    // to an exit status.
    EXPECT_EQ(Parse({"tracelog", "--script", dir + "/s.txt", "--scale", "3", "--fullscreen",
                     "--no-mouse", "--com1", "/dev/ttyUSB0", "--com2=sim:replies.txt"}),
              -1);
    EXPECT_EQ(platform::gPlatform.options.scriptPath, dir + "/s.txt");
    EXPECT_EQ(platform::gPlatform.options.scale, 3);
    EXPECT_TRUE(platform::gPlatform.options.fullscreen);
    EXPECT_TRUE(platform::gPlatform.options.noMouse);
    // The array counts from 0 and the options from 1, so --com1 fills entry 0 and --com2 entry 1.
    EXPECT_EQ(platform::gPlatform.options.comDevice[0], "/dev/ttyUSB0");
    EXPECT_EQ(platform::gPlatform.options.comDevice[1], "sim:replies.txt");
    // No option asks for this directly; it follows from --script, as the missing mouse on the next
    // line follows from --no-mouse.
    EXPECT_TRUE(platform::IsHeadless());
    EXPECT_FALSE(platform::gPlatform.mouse.present);
    platform::Script script = platform::gPlatform.script;
    // Starts as a mouse command with no text, so the key and its text found below can only have
    // been written by TakeScriptCommand.
    platform::ScriptCommand command{platform::ScriptCommand::kMouse, ""};
    ASSERT_TRUE(platform::TakeScriptCommand(script, command));
    EXPECT_EQ(command.kind, platform::ScriptCommand::kKey);
    EXPECT_EQ(command.text, "\x1b");
    // One script line gave one command, so a second take finds nothing left.
    EXPECT_FALSE(platform::TakeScriptCommand(script, command));

    // A second parse in the same process must not keep anything of the first: without options the
    // run has a window again, the mouse is back and COM1 has no device.
    EXPECT_EQ(Parse({"tracelog"}), -1);
    EXPECT_FALSE(platform::IsHeadless()); // no script: a window
    EXPECT_TRUE(platform::gPlatform.mouse.present);
    EXPECT_EQ(platform::gPlatform.options.comDevice[0], "");
}

TEST_F(Options, HelpNamesTheOptionsAndThePortMapping) {
    run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--help"});
    EXPECT_EQ(r.exitStatus, 0);
    // Each text may stand anywhere in the help, so this checks presence and not order or layout;
    // the two tests after this one compare whole blocks. The text is streamed so that a failure
    // names the one that is absent.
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
                             "--home-folder",
                             "~/Tracelog",
                             "$XDG_CONFIG_HOME/tracelog/ports.conf",
                             "~/.config/tracelog/ports.conf",
                             "com1 = DEVICE",
                             "meter1 = NAME",
                             "--meter1 NAME",
                             "--meter2 NAME",
                             "polled",
                             "fs9721",
                             "fs9922",
                             "es51922",
                             "DMM item only chooses",
                             "no UART"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    r = run_program::Run("", {TRACELOG_BINARY, "--version"});
    EXPECT_EQ(r.exitStatus, 0);
    // The version is spelled out here, while the check of -V in the next test takes it from
    // TRACELOG_VERSION, so a new version number needs an edit on this line.
    EXPECT_EQ(r.out, "tracelog 1.0\n");
}

// The options' part of the help, written from the option table: each option with its short
// name and its value in a column of their own, its help beside them, further lines of help
// under the first; the options for tests and trials come last, under their own heading, with
// the script's commands after them.
TEST_F(Options, HelpListsEveryOptionInItsColumnsAndTheTestingOptionsLast) {
    run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--help"});
    EXPECT_EQ(r.exitStatus, 0);
    // The block runs from its own heading to the next one and is searched for as one piece. An
    // option added, moved or reworded in the table therefore fails the test until the same change
    // is made here.
    const char* options =
        "\nOptions:\n"
        "      --scale N        open the window at N times 640 x 480 (default: the\n"
        "                       largest whole factor that fits the desktop); it may be\n"
        "                       resized or maximised\n"
        "      --fullscreen     start in full screen (Alt+Enter switches at any time)\n"
        "      --no-mouse       run as if no mouse driver were installed\n"
        "      --com1 DEVICE    the device that stands for COM1\n"
        "      --com2 DEVICE    the device that stands for COM2\n"
        "      --meter1 NAME    the meter protocol on COM1 (see Meter protocols below)\n"
        "      --meter2 NAME    the meter protocol on COM2\n"
        "      --list-ports     list the serial devices and the meters' USB-HID cables\n"
        "                       present and the meter protocols, and exit\n"
        "      --list-meters    list the meter models Tracelog knows, with their\n"
        "                       protocol, line and cables, and exit\n"
        "      --probe PORT     listen on PORT (a serial device or a hid: cable) at\n"
        "                       each meter protocol's line, say which one the meter\n"
        "                       speaks, and exit (0 when one matched, 1 when none did)\n"
        "      --folder DIR     work in DIR (made when missing; a leading ~ is your\n"
        "                       home), where Tracelog.CFG and the recordings are kept.\n"
        "                       Without it, Tracelog works in the current folder.\n"
        "      --home-folder    work in ~/Tracelog, the folder Tracelog in your home\n"
        "                       (made when missing), as the desktop entry does\n"
        "      FILE             open the measurement file FILE (such as M1.SAV, from\n"
        "                       any folder) in the viewer as Load does, then the menu;\n"
        "                       a recording to recover is offered first\n"
        "  -h, --help           show this help and exit\n"
        "  -V, --version        show the version and exit\n"
        "\nSerial ports:\n";
    EXPECT_NE(r.out.find(options), std::string::npos) << r.out;
    // A backward search that may only start at position 0 matches at the very beginning or not at
    // all, so the usage line must come first.
    EXPECT_EQ(r.out.rfind("Usage: tracelog [OPTION]... [FILE]\n", 0), 0u);
    const char* testing =
        "\nFor tests and trials:\n"
        "      --script FILE    run without a window, in virtual time, with the keys\n"
        "                       and mouse actions of FILE (see the script commands\n"
        "                       below)\n"
        "\nScript commands (one a line; '#' starts a comment):\n";
    const size_t testingAt = r.out.find(testing);
    // Stops the test on failure, because the position found is used below as an offset.
    ASSERT_NE(testingAt, std::string::npos) << r.out;
    // If the meter heading were absent, find would return npos, the largest size_t, and this
    // comparison would fail too.
    EXPECT_GT(testingAt, r.out.find("\nMeter protocols:\n")) << "the testing part comes last";
    // The first --script in the whole help must be the one inside the testing block, so the
    // ordinary options above may not mention it.
    EXPECT_EQ(r.out.find("--script"), testingAt + std::string_view(testing).find("--script"));
    // The search starts at the testing block, so the snap command counts only when it is listed
    // after that heading.
    EXPECT_NE(r.out.find("snap FILE.png", testingAt), std::string::npos);
    // Every line fits a terminal of 80 columns (counted in characters, not UTF-8 bytes).
    for (const std::string& line : run_program::Lines(r.out)) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. For the two
        // bytes C3 A9, C3 masked with C0 gives C0 and counts, A9 gives 80 and does not: one
        // column.
        const auto columns = std::count_if(line.begin(), line.end(),
                                           [](char c) { return (uint8_t(c) & 0xC0) != 0x80; });
        EXPECT_LE(columns, 80) << line;
    }
    for (const char* shortHelp : {"-h"}) {
        run_program::Result h = run_program::Run("", {TRACELOG_BINARY, shortHelp});
        EXPECT_EQ(h.exitStatus, 0);
        // The short name must give the same text as --help to the byte.
        EXPECT_EQ(h.out, r.out);
    }
    run_program::Result v = run_program::Run("", {TRACELOG_BINARY, "-V"});
    EXPECT_EQ(v.exitStatus, 0);
    // The neighbouring literals are joined at compile time, so TRACELOG_VERSION must be a macro
    // for a string literal.
    EXPECT_EQ(v.out, "tracelog " TRACELOG_VERSION "\n");
}

// The meters' part of the help, written from the family table: each family's name in a column
// of its own, its help beside it, further lines under the first, then what holds for them all.
TEST_F(Options, HelpListsEveryMeterFamilyInItsColumns) {
    run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--help"});
    EXPECT_EQ(r.exitStatus, 0);
    // Bounded by the headings before and after it, so a family added to the table has to be added
    // here as well, in its place.
    const char* expected =
        "\nMeter protocols:\n"
        "  polled     (the default) the meter answers each request with a 14-character\n"
        "             reply, 1200 baud 7N2\n"
        "  fs9721     a meter with the FS9721 chip, which sends on its own: 2400 baud 8N1\n"
        "  fs9922     a meter with the FS9922-DMM3 or -DMM4 chip: 2400 baud 8N1\n"
        "  es51922    a meter with the ES51922 chip (22000 counts): 19200 baud 7O1\n"
        "  Every digit the meter shows is recorded; the menu's DMM item only chooses the\n"
        "  plot's scale. With --com1 sim, the simulated meter sends that family's\n"
        "  packets; sim:FILE then plays hex packets from FILE, one a line.\n"
        "\nFor tests and trials:\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

// A command line Tracelog cannot take is one line on standard error that names the fault and
// the way to the help, with exit status 2; nothing goes to standard output.
TEST_F(Options, BadOptionsGiveOneLineAndStatusTwo) {
    // One command line without the program name, and the exact message expected. A null line
    // leaves the wording open and checks only the form. The args may not be empty, since the first
    // one labels the failures.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // clang-format off
    const Case cases[] = {
        {{"--x"},                 "tracelog: unknown option '--x' (see tracelog --help)\n"},
        {{"--x=1"},               "tracelog: unknown option '--x' (see tracelog --help)\n"},
        {{"--colour"},            "tracelog: unknown option '--colour' (see tracelog --help)\n"},
        {{"M1.SAV", "M2.SAV"},    "tracelog: more than one file given (see tracelog --help)\n"},
        {{""},                    "tracelog: an empty word names no file (see tracelog --help)\n"},
        {{"-x"},                  "tracelog: unknown option '-x' (see tracelog --help)\n"},
        {{"--scale"},             "tracelog: option --scale needs a value (see tracelog --help)\n"},
        {{"--scale", "0"},        nullptr},
        {{"--scale", "2x"},       nullptr},
        {{"--com1"},              nullptr},
        {{"--fullscreen=1"},      "tracelog: option --fullscreen takes no value (see tracelog --help)\n"},
        {{"--home-folder=x"},     nullptr},
        {{"--folder"},            nullptr},
        {{"--list-ports=1"},      nullptr},
        {{"--meter1"},            nullptr},
        {{"--meter2", "FS9731"},  nullptr},
        {{"--meter1=ut62e"},      nullptr},
        {{"--meter1", "polled:1200"},           nullptr},
        {{"--meter1", "ut61e:19200/7o1/dtr=2"}, nullptr},
        {{"--list-meters=1"},     nullptr},
        {{"--probe"},             nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Every case gets a process of its own, so no option is carried over to the next one.
        std::vector<std::string> argv = {TRACELOG_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_program::Result r = run_program::Run("", argv);
        EXPECT_EQ(r.exitStatus, 2) << c.args[0];
        if (c.line) {
            // The message quotes the option without its value: --x=1 is reported as '--x', just
            // like --x alone.
            EXPECT_EQ(r.err, c.line) << c.args[0];
        }
        // Exactly one newline, together with the ending checked next, means a single complete
        // line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.err.ends_with(" (see tracelog --help)\n")) << r.err;
        EXPECT_EQ(r.out, "") << c.args[0];
    }
    // A meter's name is judged by the meter floor, in the same words as any bad option.
    run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--meter2", "FS9731"});
    EXPECT_EQ(r.exitStatus, 2);
    // The loop checks this same command line only for its form; here the whole wording counts,
    // with the families listed in it, so a new family changes this text.
    EXPECT_EQ(r.err, "tracelog: unknown meter \"FS9731\" (a protocol: polled, fs9721, fs9922 or "
                     "es51922; or a model that tracelog --list-meters lists) for --meter2 (see "
                     "tracelog --help)\n");
}

// The meter family of each port: the command line's, else the ports file's, else polled.
TEST_F(Options, MeterProtocolsComeFromTheCommandLineBeforeThePortsFile) {
    // Parse reads the ports file in this process, so the variable is pointed at a temporary
    // folder; otherwise the ports.conf of whoever runs the tests would decide the result.
    const std::string config = run_program::MakeTempDir("meter-config");
    std::filesystem::create_directories(config + "/tracelog");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. After that the pointer
    // is only compared with null, which tells a variable that was unset from one that was set but
    // empty.
    const std::string restore = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct Case {
        const char* file; // ports.conf, nullptr for none
        std::vector<std::string> args;
        const char* meter1;
        const char* meter2;
    };
    // Each port is settled by itself: with es51922 and fs9721 in the file and --meter1 polled,
    // port 1 becomes polled and port 2 stays fs9721. A bad line costs only its own port, which
    // falls back to polled, while the line after it still counts.
    const Case cases[] = {
        {nullptr, {}, "polled", "polled"},
        {nullptr, {"--meter1", "fs9721"}, "fs9721", "polled"},
        {nullptr, {"--meter2=es51922", "--meter1=fs9922"}, "fs9922", "es51922"},
        {"meter1 = es51922\nmeter2 = fs9721\n", {}, "es51922", "fs9721"},
        {"meter1 = es51922\nmeter2 = fs9721\n", {"--meter1", "polled"}, "polled", "fs9721"},
        {"meter2 = fs9922\n", {"--meter2", "fs9721"}, "polled", "fs9721"},
        {"meter1 = ut62x\nmeter2 = fs9922\n", {}, "polled", "fs9922"},         // a bad line skipped
        {"meter1 = UT61E\n", {"--meter2", "Victor-70C"}, "es51922", "fs9922"}, // models
        {"meter2 = fs9922-dmm4\n", {"--meter1", "es51921"}, "es51922", "fs9922"}, // aliases
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "no file") + " " +
                     (c.args.empty() ? "" : c.args[0]));
        // Clears the file of the previous case, so that a null entry really runs without one.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(config + "/tracelog/ports.conf");
        if (c.file) run_program::WriteFile(config + "/tracelog/ports.conf", c.file);
        std::vector<std::string> args = {"tracelog"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Messages about a bad line, as in the ut62x case, are caught and dropped. GoogleTest
        // allows one capture of standard error at a time, so each pass must end its own.
        testing::internal::CaptureStderr();
        // Not an ASSERT, which would leave the test with the capture still open and the
        // environment variable not restored.
        EXPECT_EQ(Parse(args), -1);
        testing::internal::GetCapturedStderr();
        // PortMeter counts ports from 1. The name is that of the family, so the model UT61E shows
        // up as es51922; the strings are compared by their text, not by their address.
        EXPECT_STREQ(PortMeter(1).family->name, c.meter1);
        EXPECT_STREQ(PortMeter(2).family->name, c.meter2);
    }
    // The environment belongs to the whole test process, so later tests must find the variable as
    // it was, including not set at all.
    if (saved)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
