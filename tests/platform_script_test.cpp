// Scripted headless runs: the script language, the virtual clock and the end of a script.
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/state.h"
#include "platform/surface.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::MonotonicSeconds;
using platform::PollKey;

// Every test starts on the platform as a plain unit test finds it: no script, nothing queued.
class PlatformTest : public ::testing::Test {};
using ScriptParse = PlatformTest;
using ScriptRun = PlatformTest;
using VirtualTime = PlatformTest;
using ScriptProgram = PlatformTest;

void Start(const std::string& script) {
    std::string error;
    ASSERT_TRUE(platform::StartHeadless(script, error)) << error;
}

// Polls until a key comes, as ReadKey in a loop would; returns the key.
std::string NextKey() {
    std::string key;
    for (int polls = 0; polls < 100000; ++polls)
        if (PollKey(key)) return key;
    ADD_FAILURE() << "no key within 100 s of program time";
    return "";
}

struct MouseRead {
    int16_t buttons, x, y;
};
MouseRead ReadMouse() {
    int16_t a = 3, b = 0, c = 0, d = 0;
    platform::CallMouseDriver(a, b, c, d);
    return {b, c, d};
}

TEST_F(ScriptParse, EveryCommandIsUnderstood) {
    std::string script = "clock 08:15:30.25\n"
                         "# a comment line\n"
                         "\n"
                         "   key Enter   # trailing comment\n"
                         "key #\n"
                         "type a b#\n"
                         "mouse 100 200\n"
                         "down left\n"
                         "up left\n"
                         "down right\n"
                         "up right\n"
                         "down middle\n"
                         "up middle\n"
                         "click 5 6 right\r\n"
                         "click 7 8\n"
                         "wait 0.25\n"
                         "snap out.png\n";
    platform::Script parsed;
    std::string error;
    ASSERT_TRUE(platform::ParseScript(script, parsed, error)) << error;
    std::vector<platform::ScriptCommand> commands;
    for (platform::ScriptCommand c{platform::ScriptCommand::kKey, ""};
         platform::TakeScriptCommand(parsed, c);)
        commands.push_back(c);
    // 2 keys, 4 typed, mouse, 6 buttons, 2 clicks of 4, wait, snap
    ASSERT_EQ(commands.size(), 2u + 4 + 1 + 6 + 8 + 1 + 1);
    EXPECT_EQ(parsed.startOfDay, ((8 * 60LL + 15) * 60 + 30) * 1000000000 + 250000000);
    EXPECT_EQ(commands[0].text, "\r");
    EXPECT_EQ(commands[1].text, "#");
    EXPECT_EQ(commands[2].text + commands[3].text + commands[4].text + commands[5].text,
              "a b#"); // `type` takes the rest of the line as it stands
    const platform::ScriptCommand& rightDown = commands[14];
    EXPECT_EQ(rightDown.kind, platform::ScriptCommand::kDown);
    EXPECT_EQ(rightDown.button, 2);
    EXPECT_EQ(commands[15].duration, 50000000);
    EXPECT_EQ(commands[16].kind, platform::ScriptCommand::kUp);
    EXPECT_EQ(commands[17].kind, platform::ScriptCommand::kMouse);
    EXPECT_EQ(commands[17].x, 7);
    EXPECT_EQ(commands.back().text, "out.png");
}

// A typed text is played a character at a time from the script's own text: characters outside
// code page 437 type nothing, and a sequence cut short at the line's end ends it.
TEST_F(ScriptParse, TypedTextGivesOneKeyACharacter) {
    platform::Script parsed;
    std::string error;
    ASSERT_TRUE(platform::ParseScript("type \xC3\xA9\xE2\x82\xAC\xC2\xB5x\xE2\x82\n"
                                      "type  z\n",
                                      parsed, error))
        << error;
    std::string typed;
    for (platform::ScriptCommand c{platform::ScriptCommand::kKey, ""};
         platform::TakeScriptCommand(parsed, c);)
        typed += c.text + "|";
    // é is 0x82, the euro sign has no CP437 byte, µ is 0xE6; the second line types " z".
    EXPECT_EQ(typed, "\x82|\xE6|x| |z|");
}

TEST_F(ScriptParse, ErrorsNameTheLine) {
    struct Case {
        const char* script;
        const char* error; // the start of the message
    };
    const Case cases[] = {
        {"jump 1 2\n", "line 1: unknown command"},
        {"key Enter\n\n# note\nkey Hyper\n", "line 4: unknown key"},
        {"key ab\n", "line 1: unknown key"},
        {"key €\n", "line 1: unknown key"},
        {"key\n", "line 1: expected"},
        {"key Enter\nclock 10:00:00.00\n", "line 2: clock must be the first command"},
        {"clock 24:00:00.00\n", "line 1: bad time of day"},
        {"clock 10:60:00\n", "line 1: bad time of day"},
        {"clock 1:00:00.00\n", "line 1: bad time of day"},
        {"clock 2026-02-29 10:00:00\n", "line 1: bad date"},
        {"clock 2026-04-31 10:00:00\n", "line 1: bad date"},
        {"clock 26-12-26 10:00:00\n", "line 1: bad date"},
        {"clock 1969-12-31 10:00:00\n", "line 1: bad date"},
        {"clock 10:00:00 2026-12-26\n", "line 1: bad date"},
        {"clock 2026-12-26 25:00:00\n", "line 1: bad time of day"},
        {"clock 2026-12-26 10:00:00 11:00:00\n", "line 1: expected"},
        {"mouse 10\n", "line 1: expected"},
        {"mouse 10 y\n", "line 1: bad coordinates"},
        {"mouse 10 40000\n", "line 1: bad coordinates"},
        {"click 1 2 left extra\n", "line 1: expected"},
        {"click 1 2 centre\n", "line 1: unknown button"},
        {"down\n", "line 1: expected"},
        {"up thumb\n", "line 1: unknown button"},
        {"wait\n", "line 1: expected"},
        {"wait -1\n", "line 1: bad number of seconds"},
        {"wait 1s\n", "line 1: bad number of seconds"},
        {"snap\n", "line 1: expected"},
        {"type\n", "line 1: type needs a text"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(platform::StartHeadless(c.script, error)) << c.script;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << " gave: " << error;
    }
}

TEST_F(ScriptParse, KeyNamesGiveTheKeyboardCodes) {
    struct Case {
        const char* name;
        std::string key;
    };
    const Case cases[] = {
        {"Enter", "\r"},
        {"Esc", "\x1B"},
        {"Tab", "\t"},
        {"Backspace", "\b"},
        {"+", "+"},
        {"-", "-"},
        {"a", "a"},
        {"Z", "Z"},
        {"½", "\xAB"},
        {"Up", {'\0', 72}},
        {"Down", {'\0', 80}},
        {"Left", {'\0', 75}},
        {"Right", {'\0', 77}},
        {"Home", {'\0', 71}},
        {"End", {'\0', 79}},
        {"PgUp", {'\0', 73}},
        {"PgDn", {'\0', 81}},
        {"Ins", {'\0', 82}},
        {"Del", {'\0', 83}},
        {"F1", {'\0', 59}},
        {"F5", {'\0', 63}},
        {"F10", {'\0', 68}},
        {"Ctrl+Left", {'\0', 115}},
        {"Ctrl+Right", {'\0', 116}},
        {"Ctrl+End", {'\0', 117}},
        {"Ctrl+PgDn", {'\0', 118}},
        {"Ctrl+Home", {'\0', 119}},
        {"Ctrl+A", "\x01"},
        {"Ctrl+T", "\x14"},
        {"Ctrl+Z", "\x1A"},
        {"enter", "\r"},
    };
    std::string script;
    for (const Case& c : cases)
        script += std::string("key ") + c.name + "\n";
    Start(script);
    for (const Case& c : cases)
        EXPECT_EQ(NextKey(), c.key) << c.name;
}

TEST_F(ScriptRun, TypedTextArrivesInOrderAsCp437) {
    Start("type Ab +½ \nkey Enter\n");
    for (std::string expected : {"A", "b", " ", "+", "\xAB", " ", "\r"})
        EXPECT_EQ(NextKey(), expected);
    EXPECT_EQ(MonotonicSeconds(), 0.0); // input takes no program time
}

TEST_F(VirtualTime, IdlePollsCostOneQuantumAndKeysWaitForTheirTime) {
    Start("key a\nwait 0.5\nkey b\nwait 2\n");
    std::string key;
    ASSERT_TRUE(PollKey(key));
    EXPECT_EQ(key, "a");
    EXPECT_EQ(MonotonicSeconds(), 0.0); // a poll that finds a key costs nothing
    EXPECT_FALSE(PollKey(key));
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.001);
    EXPECT_EQ(NextKey(), "b");
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.5);
    platform::SleepSeconds(0.25);
    platform::SpendProgramTime(0.125);
    platform::SleepSeconds(-3); // no time runs backwards
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.875);
    platform::SleepSeconds(4e-7); // a sleep counts whole microseconds: this one nothing
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.875);
    // The first idle poll after a wait rests not (the wait let time pass); the next one does.
    EXPECT_FALSE(PollKey(key));
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.875);
    EXPECT_FALSE(PollKey(key));
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.876);
    // The last wait runs to 2.5 s: the program lives until then, then an idle poll ends it.
    int polls = 0;
    EXPECT_THROW(
        while (true) {
            PollKey(key);
            ++polls;
        },
        platform::ScriptEnded);
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 2.5);
    EXPECT_EQ(polls, 1624);
    // Line time (10 / 1200 s a character) counts to the nanosecond, not to the microsecond.
    platform::SpendProgramTime(16 * 10 / 1200.0);
    EXPECT_NEAR(MonotonicSeconds(), 2.5 + 16 * 10 / 1200.0, 1e-9);
}

TEST_F(VirtualTime, KeysQueuedBeforeTheEndAreStillHandedOut) {
    Start("type xy\n");
    EXPECT_EQ(NextKey(), "x");
    EXPECT_EQ(NextKey(), "y");
    std::string key;
    EXPECT_THROW(PollKey(key), platform::ScriptEnded);
}

TEST_F(VirtualTime, ClickHoldsTheButtonForFiftyMilliseconds) {
    Start("click 300 250\nwait 1\n");
    MouseRead first = ReadMouse();
    EXPECT_EQ(first.buttons, 1);
    EXPECT_EQ(first.x, 300);
    EXPECT_EQ(first.y, 250);
    double pressedAt = MonotonicSeconds();
    while (ReadMouse().buttons != 0) {
    }
    EXPECT_DOUBLE_EQ(MonotonicSeconds() - pressedAt, 0.05);
    Start("click 30 40 right\n");
    EXPECT_EQ(ReadMouse().buttons, 2);
}

TEST_F(VirtualTime, MouseReadsEndTheScriptOnlyWithAButtonHeld) {
    Start("mouse 10 10\n");
    for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW(ReadMouse());            // nothing held: goes on
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 0.009); // the first read found the move: free
    Start("mouse 10 10\ndown left\n");
    EXPECT_THROW(ReadMouse(), platform::ScriptEnded); // nothing can release it any more
    Start("down left\nwait 0.01\nup left\n");
    EXPECT_NO_THROW(while (ReadMouse().buttons != 0){});
}

// A loop that waits anyway, as the live recording's pacing does, is not stretched by its polls:
// a key poll and a mouse read each rest only when no wait has let time pass since the last poll
// of its kind. A loop that only polls still rests at every poll, so it never spins.
TEST_F(VirtualTime, PollsAfterAWaitDoNotRest) {
    std::string key;
    for (int pass = 0; pass < 100; ++pass) {
        if (pass % 2 == 0)
            platform::SleepSeconds(0.5);
        else
            platform::SpendProgramTime(0.5);
        ReadMouse();
        PollKey(key);
    }
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 50.0);
    // Polls only: every idle one rests its quantum, the mouse read's and the key poll's alike.
    for (int pass = 0; pass < 100; ++pass) {
        ReadMouse();
        PollKey(key);
    }
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 50.0 + 100 * 0.002);
    // A wait that lets no time pass is none: the next polls rest.
    platform::SleepSeconds(0);
    platform::SpendProgramTime(-1);
    ReadMouse();
    PollKey(key);
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 50.0 + 101 * 0.002);
}

TEST_F(VirtualTime, WithoutAScriptIdlePollsNeverEnd) {
    std::string key;
    for (int i = 0; i < 2000; ++i)
        ASSERT_FALSE(PollKey(key));
    EXPECT_DOUBLE_EQ(MonotonicSeconds(), 2.0);
    platform::QueueKey(std::string{'\0', 72});
    ASSERT_TRUE(PollKey(key));
    EXPECT_EQ(key, std::string({'\0', 72}));
}

TEST_F(VirtualTime, TimeOfDayStartsAtTheClockLineAndWrapsAtMidnight) {
    struct Case {
        const char* script;
        double sleep;
        platform::TimeOfDay expected;
    };
    const Case cases[] = {
        {"", 0, {12, 0, 0, 0}},
        {"clock 07:08:09.10\n", 0, {7, 8, 9, 10}},
        {"clock 07:08:09\n", 61.5, {7, 9, 10, 50}},
        {"clock 23:59:59.99\n", 0.01, {0, 0, 0, 0}},
        {"clock 23:59:00.00\n", 3600, {0, 59, 0, 0}},
    };
    for (const Case& c : cases) {
        Start(c.script);
        platform::SleepSeconds(c.sleep);
        platform::TimeOfDay t = platform::LocalTimeOfDay();
        EXPECT_EQ(t.hours, c.expected.hours) << c.script;
        EXPECT_EQ(t.minutes, c.expected.minutes) << c.script;
        EXPECT_EQ(t.seconds, c.expected.seconds) << c.script;
        EXPECT_EQ(t.hundredths, c.expected.hundredths) << c.script;
        // The monotonic clock knows no midnight.
        EXPECT_DOUBLE_EQ(MonotonicSeconds(), c.sleep);
    }
}

// The time zone of the process for as long as it lives (a POSIX TZ, which needs no zone files).
struct TimeZone {
    std::string before;
    bool had;
    explicit TimeZone(const char* zone) : had(std::getenv("TZ") != nullptr) {
        if (had) before = std::getenv("TZ");
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had)
            setenv("TZ", before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

// A scripted run's wall clock is its `clock` line, a local date and time (2000-01-01 when only
// the time is given), in UTC, plus the program time; the time of day on the screen comes back
// from it in the local zone.
TEST_F(VirtualTime, TheWallClockIsTheClockLineInUtcPlusProgramTime) {
    struct Case {
        const char* zone;
        const char* script;
        double sleep;
        platform::WallMillis utc;
        platform::TimeOfDay local;
    };
    const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3"; // summer time from March to October
    const Case cases[] = {
        {"UTC0", "clock 2026-12-26 14:03:00\n", 0, 1798293780000, {14, 3, 0, 0}},
        {"XYZ-1", "clock 2026-12-26 14:03:00\n", 1.234, 1798290181234, {14, 3, 1, 23}},
        {"XYZ+5", "clock 23:59:59.99\n", 0.01, 946789200000, {0, 0, 0, 0}}, // 05:00 UTC next day
        {"UTC0", "", 0, 946728000000, {12, 0, 0, 0}},
        {kCentralEurope, "clock 2026-07-01 12:00:00\n", 0, 1782900000000, {12, 0, 0, 0}},
        {kCentralEurope, "clock 2026-12-26 15:03:00\n", 0, 1798293780000, {15, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ": " + c.script);
        TimeZone zone(c.zone);
        Start(c.script);
        platform::SleepSeconds(c.sleep);
        EXPECT_EQ(platform::WallClockMillis(), c.utc);
        const platform::TimeOfDay t = platform::LocalTimeOfDay();
        EXPECT_EQ(t.hours, c.local.hours);
        EXPECT_EQ(t.minutes, c.local.minutes);
        EXPECT_EQ(t.seconds, c.local.seconds);
        EXPECT_EQ(t.hundredths, c.local.hundredths);
    }
    // The half hour that the change to summer time leaves out is no time to start at.
    TimeZone zone(kCentralEurope);
    std::string error;
    EXPECT_FALSE(platform::StartHeadless("clock 2026-03-29 02:30:00\n", error));
    EXPECT_EQ(error, "line 1: no such local time \"2026-03-29 02:30:00\"");
    // A window's wall clock is the system's.
    const platform::WallMillis system =
        static_cast<platform::WallMillis>(std::time(nullptr)) * 1000;
    EXPECT_NEAR(static_cast<double>(platform::kWindowFace.wallClockMillis()),
                static_cast<double>(system), 2000);
}

TEST_F(ScriptRun, StartHeadlessResetsThePlatform) {
    Start("type q\n");
    platform::SetPixel(5, 5, 9);
    platform::QueueKey("z");
    int16_t a = 1, b = 0, c = 0, d = 0;
    platform::CallMouseDriver(a, b, c, d); // shown
    a = 7, c = 100, d = 200;
    platform::CallMouseDriver(a, b, c, d);
    platform::SleepSeconds(3);
    Start("");
    EXPECT_EQ(platform::PixelAt(5, 5), 0);
    EXPECT_TRUE(platform::gPlatform.keys.empty());
    EXPECT_FALSE(platform::gPlatform.mouse.visible);
    EXPECT_EQ(platform::gPlatform.mouse.minX, 0);
    EXPECT_EQ(platform::gPlatform.mouse.maxX, 639);
    EXPECT_EQ(ReadMouse().x, 0);
    EXPECT_EQ(MonotonicSeconds(), 0.001); // only the read just made
}

TEST_F(ScriptRun, SnapWritesTheSurfaceWhenTheProgramPolls) {
    std::string dir = run_program::MakeTempDir("snap");
    std::string before = dir + "/before.png", after = dir + "/after.png";
    Start("snap " + before + "\nwait 0.002\nsnap " + after + "\n");
    platform::SetPixel(1, 2, 14);
    std::string key;
    EXPECT_FALSE(PollKey(key)); // the first snap is written now, with the pixel drawn
    EXPECT_TRUE(std::filesystem::exists(before));
    EXPECT_FALSE(std::filesystem::exists(after));
    platform::SetPixel(1, 2, 3);
    EXPECT_FALSE(PollKey(key));
    EXPECT_FALSE(std::filesystem::exists(after)); // 1 ms: the wait is not over
    EXPECT_THROW(while (true) PollKey(key), platform::ScriptEnded);
    EXPECT_TRUE(std::filesystem::exists(after));
    EXPECT_NE(run_program::ReadFile(before), run_program::ReadFile(after));
}

TEST_F(ScriptProgram, BadScriptStopsBeforeAnythingRuns) {
    std::string dir = run_program::MakeTempDir("badscript");
    run_program::Result r = run_program::RunScript(dir, "snap first.png\nkey Enter\nwiat 1\n");
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wiat"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/first.png"));

    r = run_program::Run(dir, {TRACELOG_BINARY, "--script", dir + "/missing.txt"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
}

// A long script of short lines takes no more memory than its text and a few MB: its lines are
// checked first and then parsed as they fall due. A malformed last line still stops it before
// anything runs.
TEST_F(ScriptProgram, LongScriptTakesLittleMoreMemoryThanItsText) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own memory hides the program's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's own memory hides the program's";
#endif
#endif
    const std::string dir = run_program::MakeTempDir("long-script");
    constexpr size_t kTextBytes = 8 << 20;
    const std::string line = "wait 0.001\n";
    std::string waits;
    waits.reserve(kTextBytes);
    while (waits.size() + line.size() <= kTextBytes)
        waits += line;
    const size_t lines = waits.size() / line.size();
    // The same program time in one line: what the program takes without a long script.
    run_program::Result small = run_program::RunScript(
        dir, "clock 10:00:00\nwait " + std::to_string(lines / 1000) + "." +
                 std::to_string(lines % 1000 + 1000).substr(1) + "\nsnap small.png\n");
    ASSERT_EQ(small.exitStatus, 0) << small.err;
    run_program::Result large =
        run_program::RunScript(dir, "clock 10:00:00\n" + waits + "snap large.png\n");
    ASSERT_EQ(large.exitStatus, 0) << large.err;
    // Both played to their end, the snapshot of each beside its script.
    ASSERT_TRUE(std::filesystem::exists(dir + "/large.png"));
    EXPECT_EQ(run_program::ReadFile(dir + "/small.png"), run_program::ReadFile(dir + "/large.png"));
    const long textKib = long(waits.size() / 1024);
    EXPECT_LE(large.peakRssKib, small.peakRssKib + textKib + 4096)
        << "small script " << small.peakRssKib << " KiB, long script " << large.peakRssKib
        << " KiB, its text " << textKib << " KiB";

    run_program::Result bad =
        run_program::RunScript(dir, "snap first.png\n" + waits + "wait 1 2\n");
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_NE(bad.err.find("line " + std::to_string(lines + 2) + ":"), std::string::npos)
        << bad.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/first.png"));
}

// A relative snap lands beside the script file, not in the program's current folder; an
// absolute one where it says, and a script named without a folder keeps the current one.
TEST_F(ScriptProgram, RelativeSnapLandsBesideTheScript) {
    const std::string scripts = run_program::MakeTempDir("snap-scripts");
    const std::string work = run_program::MakeTempDir("snap-work");
    const std::string elsewhere = run_program::MakeTempDir("snap-elsewhere");
    run_program::WriteFile(scripts + "/run.script",
                           "snap beside.png\nsnap " + elsewhere + "/absolute.png\n");
    run_program::Result r =
        run_program::Run(work, {TRACELOG_BINARY, "--script", scripts + "/run.script"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(scripts + "/beside.png"));
    EXPECT_FALSE(std::filesystem::exists(work + "/beside.png"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/absolute.png"));

    run_program::WriteFile(work + "/here.script", "snap here.png\n");
    r = run_program::Run(work, {TRACELOG_BINARY, "--script", "here.script"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(work + "/here.png"));
}

} // namespace
