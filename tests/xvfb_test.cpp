// One run in a real SDL2 window on a virtual X server, driven as a user would drive it: the
// title box answered with a key, the first-run error box with a key, then Quit in the main
// menu and Yes in the quit question, both by clicks. Proves the window backend end to end:
// scaling, key and mouse translation, the pointer's coordinates and a clean exit.
#include "platform/machine.h"
#include "platform/state.h"
#include "recorder/journal.h"
#include "support/pty_meter.h"
#include "support/run_program.h"
#include "support/scripted_run.h"
#include "support/x_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool OnPath(const std::string& program) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// A child process that is killed when the test leaves early.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts argv in workDir with standard output and error into logPath; keepFd stays open in
// the child (Xvfb's -displayfd).
void Spawn(Child& child, const std::vector<std::string>& argv, const std::string& workDir,
           const std::string& logPath, int keepFd = -1) {
    child.pid = fork();
    if (child.pid != 0) return;
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) dup2(log, 1), dup2(log, 2);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    run_program::ExecArgv(argv);
}

// Waits for the child to end; its exit status, or -1 when it does not end in time.
int WaitForExit(Child& child, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            child.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

std::string Tool(const std::vector<std::string>& argv) {
    run_program::Result r = run_program::Run("", argv);
    return r.exitStatus == 0 ? r.out : "";
}

// A screenshot of the window as the user sees it (PPM from imagemagick's import).
struct Shot {
    int width = 0, height = 0;
    std::string rgb;
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return (uint8_t(rgb[i]) << 16) | (uint8_t(rgb[i + 1]) << 8) | uint8_t(rgb[i + 2]);
    }
};

bool TakeShot(const std::string& windowId, const std::string& path, Shot& shot) {
    if (run_program::Run("", {"import", "-window", windowId, "-depth", "8", path}).exitStatus != 0)
        return false;
    std::string data = run_program::ReadFile(path);
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.width >> shot.height >> maxValue;
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0) return false;
    in.get();
    size_t size = static_cast<size_t>(shot.width) * shot.height * 3;
    shot.rgb = data.substr(static_cast<size_t>(in.tellg()));
    return shot.rgb.size() == size;
}

// The window and where the picture lies in it (in a window of 640 x 480 times a whole scale,
// the whole window).
struct Window {
    std::string id;
    int left = 0, top = 0, width = 640, height = 480;
    void WholeScale(int scale) { left = top = 0, width = 640 * scale, height = 480 * scale; }
};

// The middle of the picture pixels that show surface pixel i of n: picture pixel c shows
// c * n / size, rounded down (nearest neighbour).
int Middle(int i, int size, int n) {
    int first = (i * size + n - 1) / n, end = ((i + 1) * size + n - 1) / n;
    return (first + end - 1) / 2;
}
int WindowX(const Window& w, int sx) {
    return w.left + Middle(sx, w.width, 640);
}
int WindowY(const Window& w, int sy) {
    return w.top + Middle(sy, w.height, 480);
}

// The colour the user sees at surface pixel (sx, sy).
uint32_t SeenAt(const Shot& shot, const Window& w, int sx, int sy) {
    return shot.At(WindowX(w, sx), WindowY(w, sy));
}

// The light-blue band of the message box frame, all round.
bool BoxShown(const Shot& shot, const Window& w) {
    const int band[][2] = {{122, 197}, {123, 232}, {518, 232}, {320, 268}, {517, 267}};
    for (const auto& p : band)
        if (SeenAt(shot, w, p[0], p[1]) != 0x5555FF) return false;
    return true;
}

// Lit pixels of the message text (row 14: y 208-223) between two surface columns.
int TextPixels(const Shot& shot, const Window& w, int x1, int x2) {
    int lit = 0;
    for (int y = 208; y <= 223; ++y)
        for (int x = x1; x <= x2; ++x)
            lit += SeenAt(shot, w, x, y) != 0;
    return lit;
}

template <typename Condition>
bool WaitFor(Condition condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void MoveTo(const Window& w, int sx, int sy) {
    Tool({"xdotool", "mousemove", "--window", w.id, std::to_string(WindowX(w, sx)),
          std::to_string(WindowY(w, sy))});
}

void ClickAt(const Window& w, int sx, int sy) {
    MoveTo(w, sx, sy);
    Tool({"xdotool", "click", "1"});
}

// An X server on a display number it picks itself, made the display of this process's
// children; false when it does not start.
bool StartServer(Child& server, const std::string& dir, const std::string& screen) {
    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0) return false;
    Spawn(server,
          {"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", screen,
           "-nolisten", "tcp"},
          dir, dir + "/xvfb.log", displayPipe[1]);
    close(displayPipe[1]);
    std::string display;
    pollfd readable{displayPipe[0], POLLIN, 0};
    while (poll(&readable, 1, 20000) > 0) {
        char ch = 0;
        if (read(displayPipe[0], &ch, 1) != 1 || ch == '\n') break;
        display += ch;
    }
    close(displayPipe[0]);
    if (display.empty()) return false;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

// The program in a window on that display, and the window once it is there. Under
// AddressSanitizer the system libraries behind the window (D-Bus, the GL driver) hold
// allocations until exit that are not ours to free; our own code is leak-checked by the
// headless runs.
bool StartInWindow(Child& program, const std::vector<std::string>& argv, const std::string& dir,
                   Window& w) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    Spawn(program, argv, dir, dir + "/tracelog.log");
    return WaitFor(
        [&] {
            std::istringstream ids(Tool({"xdotool", "search", "--name", "Tracelog 1.0"}));
            return static_cast<bool>(ids >> w.id);
        },
        30);
}

// The main menu: the frame of Quit, the grey of the menu box round it, black outside.
bool MenuShown(const Shot& shot, const Window& w) {
    return SeenAt(shot, w, 225, 311) == 0xFFFFFF && SeenAt(shot, w, 415, 324) == 0xFFFFFF &&
           SeenAt(shot, w, 416, 311) == 0xAAAAAA && SeenAt(shot, w, 250, 180) == 0xAAAAAA &&
           SeenAt(shot, w, 200, 311) == 0x000000;
}

// What a window at the whole scale 1 shows, as a surface of colour indexes, so that its text is
// read back as the headless runs read theirs (a colour of no palette entry reads as 0).
platform::Surface SurfaceOf(const Shot& shot) {
    platform::Surface surface;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x) {
            const uint32_t rgb = shot.At(x, y);
            for (size_t i = 0; i < platform::kPalette.size(); ++i)
                if (platform::kPalette[i] == rgb)
                    surface.pixels[size_t(y) * platform::kScreenWidth + size_t(x)] = uint8_t(i);
        }
    return surface;
}

// A window of the program at the whole scale 1 on a 1024 x 768 virtual screen, with its shots.
struct Seen {
    Window w;
    Shot shot;
    std::string path;
    platform::Surface Now() {
        if (!TakeShot(w.id, path, shot) || shot.width != 640) return platform::Surface{};
        return SurfaceOf(shot);
    }
    // Waits until the screen shows a box with this text (or, with "", no box and the menu).
    bool WaitForBox(const std::string& text, double seconds = 20) {
        return WaitFor(
            [&] {
                const platform::Surface s = Now();
                if (text.empty()) return screen_test::IsMenu(s) && !screen_test::HasBox(s);
                return screen_test::HasBox(s) && screen_test::BoxText(s) == text;
            },
            seconds);
    }
    std::string Dump() { return screen_test::ScreenDump(Now()); }
};

// The program with the settings of COM1 and no saves, in a window at the whole scale 1 on a
// fresh 1024 x 768 virtual screen; its title box answered and its menu drawn.
::testing::AssertionResult StartToMenu(Child& server, Child& program, Seen& seen,
                                       const std::string& dir,
                                       const std::vector<std::string>& argv) {
    run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 0 \r\n");
    seen.path = dir + "/shot.ppm";
    const std::string log = dir + "/tracelog.log";
    if (!StartServer(server, dir, "1024x768x24")) return ::testing::AssertionFailure() << "no X";
    if (!StartInWindow(program, argv, dir, seen.w) || !seen.WaitForBox("Tracelog 1.0"))
        return ::testing::AssertionFailure() << "no title box\n" << run_program::ReadFile(log);
    MoveTo(seen.w, 500, 250); // over the window, away from the box's text row
    Tool({"xdotool", "key", "Return"});
    if (!seen.WaitForBox("")) return ::testing::AssertionFailure() << "no menu\n" << seen.Dump();
    return ::testing::AssertionSuccess();
}

// The samples a journal's bytes hold.
size_t JournalSamples(const std::string& dir) {
    const std::string bytes = run_program::ReadFile(dir + "/.tracelog-journal");
    return bytes.size() < size_t(kJournalHeaderBytes)
               ? 0
               : (bytes.size() - size_t(kJournalHeaderBytes)) / size_t(kJournalRecordBytes);
}

// The window manager's close button, pressed in a real window at each place a user meets it:
// at "Attention! Switch on your DMM!" it is dropped (the recording after OK runs as ever), in
// the viewer it is Esc, at the menu it asks the quit question with the marker where it was,
// and a second press while that question is open is dropped: after No, no question comes back.
TEST(Xvfb, TheCloseButtonIsHandledWhereItIsPressedAndForgottenAfter) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string dir = run_program::MakeTempDir("xvfb-close");
    Child server, program;
    Seen seen;
    ASSERT_TRUE(StartToMenu(server, program, seen, dir, {TRACELOG_BINARY, "--com1", "sim"}));
    const std::string log = dir + "/tracelog.log";
    auto close = [&] { ASSERT_TRUE(x_client::PressCloseButton(seen.w.id)); };

    // 1. At the reminder: dropped. OK then records as ever.
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(seen.WaitForBox("Attention! Switch on your DMM!")) << seen.Dump();
    close();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(seen.WaitForBox("Attention! Switch on your DMM!", 1)) << seen.Dump();
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return JournalSamples(dir) >= 3; }, 30))
        << "the recording after the press stored no samples\n"
        << seen.Dump();
    Tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(seen.WaitForBox("Measurement stoped.")) << seen.Dump();
    Tool({"xdotool", "key", "Return"});

    // 2. In the viewer: Esc, its leave question. No, then Esc and Yes.
    ASSERT_TRUE(WaitFor([&] { return screen_test::IsViewer(seen.Now()); }, 20)) << seen.Dump();
    close();
    ASSERT_TRUE(seen.WaitForBox("Do you really want to leave this screen?")) << seen.Dump();
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(seen.WaitForBox("Save measurement ?")) << seen.Dump();
    Tool({"xdotool", "key", "Right", "Return"}); // No
    ASSERT_TRUE(seen.WaitForBox("")) << "a question after the viewer's close\n" << seen.Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(seen.WaitForBox("", 1)) << "a question after the viewer's close\n" << seen.Dump();

    // 3. At the menu, with the marker on Load: the quit question; a second press while it is
    // open is dropped; No, and the menu stays, its marker on Load.
    Tool({"xdotool", "key", "Down", "Down", "Down"});
    ASSERT_TRUE(WaitFor([&] { return screen_test::RowText(seen.Now(), 16)[29] == '\xFE'; }, 20));
    close();
    ASSERT_TRUE(seen.WaitForBox("Do you really want to quit?")) << seen.Dump();
    close();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(seen.WaitForBox("")) << seen.Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(seen.WaitForBox("", 1)) << "the second press asked again\n" << seen.Dump();
    EXPECT_EQ(screen_test::RowText(seen.Now(), 16)[29], '\xFE') << "the marker left Load\n"
                                                                << seen.Dump();
    EXPECT_EQ(screen_test::RowText(seen.Now(), 20)[29], ' ') << seen.Dump();

    // Quit by the user.
    Tool({"xdotool", "key", "Down", "Down", "Return"});
    ASSERT_TRUE(seen.WaitForBox("Do you really want to quit?")) << seen.Dump();
    Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitForExit(program, 20), 0) << run_program::ReadFile(log);
}

// Another X client destroying the window (xdotool windowclose) ends the program as the display's
// loss does: at once, exit status 0, the settings written, a recording's journal kept.
TEST(Xvfb, AnotherClientDestroyingTheWindowEndsAsALostDisplay) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    for (bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "during a recording" : "at the menu");
        const std::string dir = run_program::MakeTempDir("xvfb-destroyed");
        Child server, program;
        Seen seen;
        ASSERT_TRUE(StartToMenu(server, program, seen, dir, {TRACELOG_BINARY, "--com2", "sim"}));
        const std::string log = dir + "/tracelog.log";
        Tool({"xdotool", "key", "Down", "Return"}); // COM2, the simulated meter
        ASSERT_TRUE(WaitFor([&] { return scripted::ItemText(seen.Now(), 1) == "Port: COM2"; }, 20))
            << seen.Dump();
        if (recording) {
            Tool({"xdotool", "key", "Up", "Return"});
            ASSERT_TRUE(seen.WaitForBox("Attention! Switch on your DMM!")) << seen.Dump();
            Tool({"xdotool", "key", "Return"});
            ASSERT_TRUE(WaitFor([&] { return JournalSamples(dir) >= 1; }, 30));
        }
        Tool({"xdotool", "windowclose", seen.w.id});
        EXPECT_EQ(WaitForExit(program, 5), 0) << run_program::ReadFile(log);
        EXPECT_NE(run_program::ReadFile(log).find("tracelog: the window is gone"),
                  std::string::npos)
            << run_program::ReadFile(log);
        EXPECT_EQ(run_program::ReadFile(dir + "/Tracelog.CFG"), " 2 \r\n 1 \r\n 0 \r\n");
        EXPECT_EQ(JournalSamples(dir) >= 1, recording);
    }
}

// A Tracelog started in a window where it must not go on says why in its window, a kind-0 box,
// and ends with exit status 1 once it is answered, having touched nothing: beside another
// Tracelog (a scripted run held at its menu), and where a folder stands in the lock file's
// place.
TEST(Xvfb, AStartThatMustNotGoOnSaysWhyInItsWindow) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* what;
        bool anotherTracelog;
        const char* box;
    };
    const Case cases[] = {
        {"another Tracelog", true, "Tracelog is already running in this folder!"},
        {"a folder for the lock", false, "The lock file .tracelog.lock cannot be used!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = run_program::MakeTempDir("xvfb-refused");
        const std::string aside = run_program::MakeTempDir("xvfb-refused-aside");
        run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 3 \r\n");
        Child first;
        if (c.anotherTracelog) {
            run_program::WriteFile(aside + "/held.txt", "key Enter\nwait 0.3\nsnap " + aside +
                                                            "/menu.png\nwait 2000000\n");
            Spawn(first, {TRACELOG_BINARY, "--script", aside + "/held.txt"}, dir,
                  aside + "/first.log");
            ASSERT_TRUE(
                WaitFor([&] { return !run_program::ReadFile(aside + "/menu.png").empty(); }, 30));
        } else {
            std::filesystem::create_directory(dir + "/.tracelog.lock");
        }
        std::vector<std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            before.push_back(entry.path().filename().string() + ":" +
                             run_program::ReadFile(entry.path().string()));
        std::sort(before.begin(), before.end());

        Child server;
        ASSERT_TRUE(StartServer(server, aside, "1024x768x24"));
        Child program;
        Seen seen;
        seen.path = aside + "/shot.ppm";
        // The window's log lies beside the folder, which must stay as it was.
        const std::vector<std::string> argv = {
            "sh", "-c", std::string("exec ") + TRACELOG_BINARY + " 2>" + aside + "/second.log"};
        ASSERT_TRUE(StartInWindow(program, argv, dir, seen.w));
        ASSERT_TRUE(seen.WaitForBox(c.box)) << seen.Dump();
        MoveTo(seen.w, 500, 250);
        Tool({"xdotool", "key", "Return"});
        EXPECT_EQ(WaitForExit(program, 20), 1);
        const std::string said = run_program::ReadFile(aside + "/second.log");
        EXPECT_EQ(said.rfind(c.anotherTracelog
                                 ? "tracelog: another Tracelog is already running in this folder"
                                 : "tracelog: .tracelog.lock is a folder",
                             0),
                  0u)
            << said;

        std::vector<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename() != "tracelog.log")
                after.push_back(entry.path().filename().string() + ":" +
                                run_program::ReadFile(entry.path().string()));
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "the folder was touched";
        if (first.pid > 0) {
            kill(first.pid, SIGTERM);
            EXPECT_EQ(WaitForExit(first, 10), 0);
        }
    }
}

TEST(Xvfb, TitleBoxMenuAndQuitInARealWindow) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = run_program::MakeTempDir("xvfb"); // no settings file: a fresh install
    ASSERT_FALSE(dir.empty());

    // 1. The X server; a 1600 x 1200 screen, so the window takes the factor 2.
    Child server;
    ASSERT_TRUE(StartServer(server, dir, "1600x1200x24"))
        << run_program::ReadFile(dir + "/xvfb.log");

    // 2. The program, and its window.
    Child program;
    Window w;
    ASSERT_TRUE(StartInWindow(program, {TRACELOG_BINARY}, dir, w))
        << run_program::ReadFile(dir + "/tracelog.log");
    std::string geometry = Tool({"xdotool", "getwindowgeometry", w.id});
    size_t at = geometry.find("Geometry:");
    ASSERT_NE(at, std::string::npos) << geometry;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height), 2);
    EXPECT_EQ(width, 1280) << "the largest whole factor that fits 1600 x 1200";
    EXPECT_EQ(width * 480, height * 640);
    ASSERT_GE(width / 640, 1);
    w.WholeScale(width / 640);
    // The window as the desktop knows it: its class is the desktop entry's StartupWMClass, it
    // carries the program's icon, and it is never made smaller than the picture.
    if (OnPath("xprop")) {
        const std::string props =
            Tool({"xprop", "-id", w.id, "WM_CLASS", "WM_NORMAL_HINTS", "_NET_WM_ICON"});
        const std::string entry =
            run_program::ReadFile(std::string(TRACELOG_SOURCE_DIR) + "/data/tracelog.desktop");
        const size_t key = entry.find("\nStartupWMClass=");
        ASSERT_NE(key, std::string::npos) << entry;
        const std::string wmClass = entry.substr(key + 16, entry.find('\n', key + 1) - (key + 16));
        EXPECT_NE(props.find("WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\""),
                  std::string::npos)
            << props;
        EXPECT_NE(props.find("program specified minimum size: 640 by 480"), std::string::npos)
            << props;
        EXPECT_NE(props.find("Icon (64 x 64):"), std::string::npos) << props.substr(0, 400);
    } else {
        ADD_FAILURE() << "xprop is missing: scripts/setup.sh installs it (x11-utils)";
    }

    // 3. The title box: shown in the window, answered with Enter.
    Shot shot;
    std::string shotPath = dir + "/shot.ppm";
    ASSERT_TRUE(WaitFor([&] { return TakeShot(w.id, shotPath, shot) && BoxShown(shot, w); }, 30))
        << run_program::ReadFile(dir + "/tracelog.log");
    EXPECT_EQ(SeenAt(shot, w, 121, 196), 0xFFFFFFu); // the outer frame
    EXPECT_EQ(SeenAt(shot, w, 140, 240), 0x000000u); // inside the box
    EXPECT_GT(TextPixels(shot, w, 272, 367), 0);     // "Tracelog 1.0" from column 35
    EXPECT_EQ(TextPixels(shot, w, 200, 263), 0);
    MoveTo(w, 400, 250); // over the window, so that it has the keyboard
    Tool({"xdotool", "key", "Return"});

    // 4. The main menu, with no box before it: the menu is drawn only once the start-up is
    // over, so a report of the missing settings file would stand in its place. Quit clicked
    // (its frame 225,298 to 415,324).
    ASSERT_TRUE(WaitFor(
        [&] { return TakeShot(w.id, shotPath, shot) && MenuShown(shot, w) && !BoxShown(shot, w); },
        20));
    ClickAt(w, 320, 311);

    // 5. "Do you really want to quit?": Yes clicked (its frame 170,235 to 300,260).
    ASSERT_TRUE(WaitFor([&] { return TakeShot(w.id, shotPath, shot) && BoxShown(shot, w); }, 20));
    ClickAt(w, 235, 247);
    EXPECT_EQ(WaitForExit(program, 20), 0) << run_program::ReadFile(dir + "/tracelog.log");
    EXPECT_NE(run_program::ReadFile(dir + "/tracelog.log").find("■ Mouse detected"),
              std::string::npos);
}

// A press is judged where it was made, in a real window at scale 1. While the title box shows
// with the pointer resting on its OK button (320,240), three keys come at once and then the
// pointer jumps beside the button (400,248) and clicks: the box (kind 0: only 250 < x < 380
// answers it) must stay. Then Enter closes it and a click on Quit asks the quit question. Had
// the click closed the title box, the Enter would have reached the menu and started a
// recording's "Attention! Switch on your DMM!" box instead, which a click on Quit does not
// answer. Five runs in a row, each with the title box of a fresh start.
TEST(Xvfb, AClickBesideOkLeavesTheTitleBoxFiveTimesInARow) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::string serverDir = run_program::MakeTempDir("xvfb-press");
    ASSERT_FALSE(serverDir.empty());
    Child server;
    ASSERT_TRUE(StartServer(server, serverDir, "1024x768x24")); // the window takes the factor 1
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        const std::string dir = run_program::MakeTempDir("xvfb-press-" + std::to_string(attempt));
        Child program;
        Window w;
        ASSERT_TRUE(StartInWindow(program, {TRACELOG_BINARY}, dir, w))
            << run_program::ReadFile(dir + "/tracelog.log");
        Shot shot;
        const std::string shotPath = dir + "/shot.ppm";
        ASSERT_TRUE(WaitFor(
            [&] {
                return TakeShot(w.id, shotPath, shot) && shot.width == 640 && BoxShown(shot, w) &&
                       TextPixels(shot, w, 272, 367) > 0; // "Tracelog 1.0"
            },
            30))
            << run_program::ReadFile(dir + "/tracelog.log");
        MoveTo(w, 320, 240); // on OK, where the start-up put the pointer
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Tool({"xdotool", "key", "--delay", "0", "Right", "Tab", "Left"});
        Tool({"xdotool", "mousemove", "--window", w.id, "400", "248", "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the click judged first
        Tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(
            WaitFor([&] { return TakeShot(w.id, shotPath, shot) && MenuShown(shot, w); }, 20));
        ClickAt(w, 320, 311); // Quit
        // "Do you really want to quit?" (27 characters) from column 28, x 216; the start's
        // "Attention! Switch on your DMM!" (30 characters) from column 26, x 200.
        ASSERT_TRUE(WaitFor(
            [&] {
                return TakeShot(w.id, shotPath, shot) && BoxShown(shot, w) &&
                       TextPixels(shot, w, 216, 431) > 0;
            },
            20));
        ASSERT_EQ(TextPixels(shot, w, 200, 215), 0)
            << "the click beside OK closed the title box: the Enter started a recording";
        ClickAt(w, 235, 247); // Yes
        EXPECT_EQ(WaitForExit(program, 20), 0) << run_program::ReadFile(dir + "/tracelog.log");
    }
}

// The window face's input wait with a window open: window events come in slices, and a
// descriptor that becomes ready between them ends the wait and is reported. In this process,
// on the virtual X server; not under AddressSanitizer, whose leak check at the end would find
// the allocations that the system libraries behind a window keep until exit.
TEST(Xvfb, AWindowsInputWaitEndsWhenADescriptorBecomesReady) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the system libraries' allocations would fail the leak check";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the system libraries' allocations would fail the leak check";
#endif
#endif
    std::string dir = run_program::MakeTempDir("xvfb-wait");
    Child server;
    ASSERT_TRUE(StartServer(server, dir, "1024x768x24"));
    platform::gPlatform.face = &platform::kWindowFace;
    ASSERT_TRUE(platform::OpenDisplay());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    platform::WaitSet set;
    set.fds[0] = fds[0], set.events[0] = POLLIN, set.count = 1;
    // No byte yet: each wait ends by its time or by a window event, never reporting the pipe.
    EXPECT_FALSE(platform::WaitForInput(set, 0.2));
    EXPECT_EQ(set.ready[0], 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(write(fds[1], "x", 1), 1);
    });
    const auto start = std::chrono::steady_clock::now();
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        ready = platform::WaitForInput(set, 30); // a window event may end a wait first
    writer.join();
    EXPECT_TRUE(ready);
    EXPECT_TRUE(set.ready[0] & POLLIN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    platform::CloseDisplay();
    platform::gPlatform.face = &platform::kHeadlessFace;
    close(fds[0]);
    close(fds[1]);
}

// The window's place on the screen, from xdotool.
bool Geometry(const std::string& id, int& x, int& y, int& width, int& height) {
    std::string g = Tool({"xdotool", "getwindowgeometry", id});
    size_t at = g.find("Position:"), size = g.find("Geometry:");
    return at != std::string::npos && size != std::string::npos &&
           std::sscanf(g.c_str() + at, "Position: %d,%d", &x, &y) == 2 &&
           std::sscanf(g.c_str() + size, "Geometry: %dx%d", &width, &height) == 2;
}

// The bands beside (or above and below) the picture are black all along.
bool BlackAround(const Shot& shot, const Window& w) {
    for (int y = 0; y < shot.height; y += 7)
        for (int x = 0; x < shot.width; x += 7) {
            bool inside = x >= w.left && x < w.left + w.width && y >= w.top && y < w.top + w.height;
            if (!inside && shot.At(x, y) != 0) return false;
        }
    return true;
}

// The GL drivers' libraries that a light window must not load.
std::string GlLibrariesIn(pid_t pid) {
    std::istringstream maps(run_program::ReadFile("/proc/" + std::to_string(pid) + "/maps"));
    std::string found;
    for (std::string line; std::getline(maps, line);)
        for (const char* name : {"libGL", "libEGL", "llvmpipe", "swrast", "/dri/", "libgallium"})
            if (line.find(name) != std::string::npos) found += line + "\n";
    return found;
}

// A plain X server without a window manager, as big as a common laptop screen: the window
// opens at the whole scale that fits (1), loads no GL driver, keeps a centred 4:3 picture when
// resized, and Alt+Enter takes it to the whole screen and back; in each shape the picture is
// whole and a click at the scaled place reaches the menu item under it.
TEST(Xvfb, ResizedAndFullScreenTheWindowKeepsAWholePictureThatAnswersClicks) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = run_program::MakeTempDir("xvfb-shape");
    ASSERT_FALSE(dir.empty());
    run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 0 \r\n");
    Child server;
    ASSERT_TRUE(StartServer(server, dir, "1366x768x24"));
    Child program;
    Window w;
    ASSERT_TRUE(StartInWindow(program, {TRACELOG_BINARY}, dir, w))
        << run_program::ReadFile(dir + "/tracelog.log");
    const std::string log = dir + "/tracelog.log";
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(Geometry(w.id, x, y, width, height));
    EXPECT_EQ(width, 640) << "the largest whole multiple of 640 x 480 that fits 1366 x 768";
    EXPECT_EQ(height, 480);

    Shot shot;
    const std::string shotPath = dir + "/shot.ppm";
    auto seen = [&](const std::string& id, auto what) {
        return WaitFor([&] { return TakeShot(id, shotPath, shot) && what(shot, w); }, 20);
    };
    ASSERT_TRUE(seen(w.id, BoxShown)) << run_program::ReadFile(log);
    EXPECT_EQ(GlLibrariesIn(program.pid), "");
    MoveTo(w, 400, 250);
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(seen(w.id, MenuShown));

    // Resized to 1000 x 600: the picture 800 x 600, 100 pixels from the left. Quit clicked at
    // its scaled place asks the quit question; No answers it.
    Tool({"xdotool", "windowsize", "--sync", w.id, "1000", "600"});
    w.left = 100, w.top = 0, w.width = 800, w.height = 600;
    ASSERT_TRUE(seen(w.id, [](const Shot& s, const Window& p) {
        return s.width == 1000 && s.height == 600 && MenuShown(s, p) && BlackAround(s, p);
    })) << "the menu is not where an 800 x 600 picture puts it";
    ClickAt(w, 320, 311);
    ASSERT_TRUE(seen(w.id, BoxShown)) << "the click at the scaled Quit did not reach it " << dir;
    ClickAt(w, 365, 247); // No (its frame 330,235 to 460,260)
    ASSERT_TRUE(seen(w.id, MenuShown));

    // Alt+Enter: the whole screen, the picture 1024 x 768 in its middle, Quit answering there.
    Tool({"xdotool", "key", "alt+Return"});
    ASSERT_TRUE(WaitFor([&] { return Geometry(w.id, x, y, width, height) && width == 1366; }, 10));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(height, 768);
    w.left = 171, w.top = 0, w.width = 1024, w.height = 768;
    ASSERT_TRUE(seen("root", [](const Shot& s, const Window& p) {
        return s.width == 1366 && MenuShown(s, p) && BlackAround(s, p);
    })) << "no whole picture in full screen";
    ClickAt(w, 320, 311);
    ASSERT_TRUE(seen("root", BoxShown));

    // Alt+Enter again: back to the 1000 x 600 window, the question still whole in it.
    Tool({"xdotool", "key", "alt+Return"});
    ASSERT_TRUE(WaitFor([&] { return Geometry(w.id, x, y, width, height) && width == 1000; }, 10));
    EXPECT_EQ(height, 600);
    w.left = 100, w.top = 0, w.width = 800, w.height = 600;
    ASSERT_TRUE(seen(w.id, [](const Shot& s, const Window& p) {
        return s.width == 1000 && BoxShown(s, p) && BlackAround(s, p);
    })) << "no whole picture after full screen";
    EXPECT_EQ(GlLibrariesIn(program.pid), "");
    ClickAt(w, 235, 247); // Yes
    EXPECT_EQ(WaitForExit(program, 20), 0) << run_program::ReadFile(log);
}

// A recording's presents send only what changed: the trace's columns, a few text cells. At a
// scale that is no whole number, after some seconds of recording and the stop's box over it,
// the window must show exactly what a whole repaint of the same picture shows.
TEST(Xvfb, WhatARecordingPresentsPieceByPieceIsWhatAWholeRepaintShows) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = run_program::MakeTempDir("xvfb-pieces");
    ASSERT_FALSE(dir.empty());
    run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 0 \r\n");
    Child server;
    ASSERT_TRUE(StartServer(server, dir, "1366x768x24"));
    Child program;
    Window w;
    ASSERT_TRUE(StartInWindow(program, {TRACELOG_BINARY, "--com1", "sim"}, dir, w))
        << run_program::ReadFile(dir + "/tracelog.log");
    Shot shot;
    const std::string shotPath = dir + "/shot.ppm";
    auto seen = [&](auto what) {
        return WaitFor([&] { return TakeShot(w.id, shotPath, shot) && what(shot, w); }, 20);
    };
    ASSERT_TRUE(seen(BoxShown)) << run_program::ReadFile(dir + "/tracelog.log");
    MoveTo(w, 400, 250);
    Tool({"xdotool", "key", "Return"}); // the title box
    ASSERT_TRUE(seen(MenuShown));
    // 1001 x 751: the picture 1001 x 750 at the top left, 1.564 window pixels a surface pixel.
    Tool({"xdotool", "windowsize", "--sync", w.id, "1001", "751"});
    w.left = 0, w.top = 0, w.width = 1001, w.height = 750;
    ASSERT_TRUE(
        seen([](const Shot& s, const Window& p) { return s.width == 1001 && MenuShown(s, p); }));
    Tool({"xdotool", "key", "Return"}); // Start
    ASSERT_TRUE(seen(BoxShown));        // "Attention! Switch on your DMM!"
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(seen([](const Shot& s, const Window& p) { return !BoxShown(s, p); }));
    const Shot early = shot;
    std::this_thread::sleep_for(std::chrono::seconds(8)); // about eleven samples
    Tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(seen(BoxShown)); // "Measurement stoped."
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Shot pieces;
    ASSERT_TRUE(TakeShot(w.id, shotPath, pieces));

    // Another picture size and back: the window is repainted whole, at the same scale.
    Tool({"xdotool", "windowsize", "--sync", w.id, "1002", "752"});
    ASSERT_TRUE(seen([](const Shot& s, const Window&) { return s.width == 1002; }));
    Tool({"xdotool", "windowsize", "--sync", w.id, "1001", "751"});
    ASSERT_TRUE(
        seen([](const Shot& s, const Window& p) { return s.width == 1001 && BoxShown(s, p); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Shot whole;
    ASSERT_TRUE(TakeShot(w.id, shotPath, whole));
    ASSERT_EQ(whole.width, pieces.width);
    ASSERT_EQ(whole.height, pieces.height);
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x)
            if (whole.At(x, y) != pieces.At(x, y) && differing++ == 0) firstX = x, firstY = y;
    EXPECT_EQ(differing, 0) << "first at window pixel " << firstX << "," << firstY;
    // The samples were shown piece by piece: above and below the box, the picture changed
    // since the recording began.
    int changed = 0;
    for (int sy = 0; sy < 480; ++sy)
        for (int sx = 0; sx < 640; ++sx)
            changed +=
                (sy < 190 || sy > 275) && SeenAt(pieces, w, sx, sy) != SeenAt(early, w, sx, sy);
    EXPECT_GT(changed, 0);
    kill(program.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 10), 0) << run_program::ReadFile(dir + "/tracelog.log");
}

TEST(Window, WithoutADisplayTheProgramSaysSoAndEnds) {
    std::string dir = run_program::MakeTempDir("nodisplay");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    run_program::Result r = run_program::Run(dir, {TRACELOG_BINARY});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("ERROR: This program requires VGA graphics!"), std::string::npos) << r.out;
    // Standard error's last line (a window system's library may say something before it).
    EXPECT_TRUE(
        r.err.ends_with("tracelog: cannot open display: DISPLAY is not set (no window system)\n"))
        << r.err;
    // A display named but not there: its name and why.
    setenv("DISPLAY", ":97", 1);
    r = run_program::Run(dir, {TRACELOG_BINARY});
    unsetenv("DISPLAY");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("tracelog: cannot open display :97: no window system answers there"),
              std::string::npos)
        << r.err;
}

// The ends nobody chose at a screen, in a real window: the X server going away (as at a
// logout) and the signals of a closing session, at the menu and during a recording (also at
// 60 minutes a page, whose pacing wait lasts over 7 s, and from a meter on a serial line, whose
// passes must go on with no input at all). Each ends the program within a second with exit
// status 0, woken in its one blocking wait; a recording leaves its journal, and the settings
// are written as Quit writes them.
TEST(Xvfb, TheDisplayGoneOrASignalEndsTheWindowAtOnce) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    struct Round {
        const char* what;
        int signal; // 0: the X server is killed instead
        bool recording;
        bool hourPages;  // 60 minutes a page: Time/page pressed 27 times
        bool serialLine; // COM2 a meter on a pseudo-terminal, not the simulated one
    };
    const Round rounds[] = {
        {"the X server ends at the menu", 0, false, false, false},
        {"the X server ends during a recording", 0, true, false, false},
        {"the X server ends during a recording at 60 min a page", 0, true, true, false},
        {"SIGTERM at the menu", SIGTERM, false, false, false},
        {"SIGHUP during a recording", SIGHUP, true, false, false},
        {"SIGTERM during a recording at 60 min a page", SIGTERM, true, true, false},
        {"SIGTERM during a recording from a serial line", SIGTERM, true, false, true},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        std::string dir = run_program::MakeTempDir("xvfb-end");
        ASSERT_FALSE(dir.empty());
        run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 0 \r\n");
        Child server;
        ASSERT_TRUE(StartServer(server, dir, "1024x768x24"));
        std::unique_ptr<scripted::PtyMeter> line;
        if (round.serialLine)
            line = std::make_unique<scripted::PtyMeter>(
                std::vector<std::string>(40, "DC  1.234   V"),
                scripted::PtyMeter::AfterLastReply::kStaySilent, 0.12);
        Child program;
        Window w;
        ASSERT_TRUE(StartInWindow(program, {TRACELOG_BINARY, "--com2", line ? line->device : "sim"},
                                  dir, w))
            << run_program::ReadFile(dir + "/tracelog.log");
        Shot shot;
        const std::string shotPath = dir + "/shot.ppm";
        auto boxShown = [&] { return TakeShot(w.id, shotPath, shot) && BoxShown(shot, w); };
        auto boxGone = [&] { return TakeShot(w.id, shotPath, shot) && !BoxShown(shot, w); };
        // The title box; then Port (COM2, the simulated meter), so that the settings written
        // show it.
        ASSERT_TRUE(WaitFor(boxShown, 30));
        MoveTo(w, 400, 250);
        Tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(WaitFor(boxGone, 20));
        // Waited for on the screen, not for a while: the port's digit (row 12, column 41)
        // turns from 1 to 2.
        auto portDigit = [&] {
            std::vector<uint32_t> seen;
            for (int y = 176; y <= 191; ++y)
                for (int x = 320; x <= 327; ++x)
                    seen.push_back(SeenAt(shot, w, x, y));
            return seen;
        };
        ASSERT_TRUE(TakeShot(w.id, shotPath, shot));
        const std::vector<uint32_t> com1 = portDigit();
        Tool({"xdotool", "key", "Down", "Return"});
        ASSERT_TRUE(
            WaitFor([&] { return TakeShot(w.id, shotPath, shot) && portDigit() != com1; }, 20))
            << "COM2 never shown";
        if (round.hourPages) {
            std::vector<std::string> keys = {"xdotool", "key",  "--delay", "20",
                                             "Down",    "Down", "Down"};
            keys.insert(keys.end(), 27, "Return"); // Time/page from 6 to 60 minutes
            keys.insert(keys.end(), 3, "Up");      // back on Port, as the other rounds
            Tool(keys);
        }
        if (round.recording) {
            Tool({"xdotool", "key", "Up", "Return"}); // Start: "Attention! Switch on your DMM!"
            ASSERT_TRUE(WaitFor(boxShown, 20));
            Tool({"xdotool", "key", "Return"});
            ASSERT_TRUE(WaitFor(boxGone, 20));
            // Until the journal holds a sample (from a serial line three: its passes wait on
            // the port and never for input), however slow the machine.
            const size_t samples = round.serialLine ? 3 : 1;
            ASSERT_TRUE(WaitFor(
                [&] {
                    return run_program::ReadFile(dir + "/.tracelog-journal").size() >=
                           size_t(kJournalHeaderBytes + samples * kJournalRecordBytes);
                },
                30))
                << "the samples did not reach the journal";
        }

        auto ended = std::chrono::steady_clock::now();
        if (round.signal == 0) {
            kill(server.pid, SIGKILL);
            ended = std::chrono::steady_clock::now();
            waitpid(server.pid, nullptr, 0);
            server.pid = -1;
        } else {
            kill(program.pid, round.signal);
        }
        EXPECT_EQ(WaitForExit(program, 5), 0) << run_program::ReadFile(dir + "/tracelog.log");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
        EXPECT_LT(seconds, 1.0) << "the end took " << seconds << " s";
        EXPECT_EQ(run_program::ReadFile(dir + "/Tracelog.CFG"), " 2 \r\n 1 \r\n 0 \r\n");
        const std::string journal = run_program::ReadFile(dir + "/.tracelog-journal");
        if (round.recording) {
            EXPECT_GE(journal.size(), size_t(kJournalHeaderBytes + kJournalRecordBytes))
                << "the samples so far kept";
        } else {
            EXPECT_EQ(journal, "");
        }
    }
}

// Two minutes of a meter on a serial line (a pseudo-terminal that notes when it sends each
// reply) in a real window, saved: the seconds tracelog-export gives each sample agree with the
// moments its replies went out, on the same monotonic clock, within 5 ms a sample (one in 100
// may come later on a busy machine).
TEST(Xvfb, SampleTimesFollowTheMonotonicClockOfARealRecording) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = run_program::MakeTempDir("xvfb-times");
    ASSERT_FALSE(dir.empty());
    run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 0 \r\n");
    scripted::PtyMeter meter(std::vector<std::string>(400, "DC  1.234   V"),
                             scripted::PtyMeter::AfterLastReply::kStaySilent);
    Child server;
    ASSERT_TRUE(StartServer(server, dir, "1024x768x24"));
    Child program;
    Window w;
    ASSERT_TRUE(StartInWindow(program, {TRACELOG_BINARY, "--com1", meter.device}, dir, w))
        << run_program::ReadFile(dir + "/tracelog.log");
    Shot shot;
    const std::string shotPath = dir + "/shot.ppm";
    auto boxShown = [&] { return TakeShot(w.id, shotPath, shot) && BoxShown(shot, w); };
    auto boxGone = [&] { return TakeShot(w.id, shotPath, shot) && !BoxShown(shot, w); };
    // A box answered; another may follow it at once (the save question after the leave one).
    auto answer = [&](const char* key, bool anotherBoxFollows = false) {
        ASSERT_TRUE(WaitFor(boxShown, 30)) << run_program::ReadFile(dir + "/tracelog.log");
        Tool({"xdotool", "key", key});
        if (anotherBoxFollows)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        else
            ASSERT_TRUE(WaitFor(boxGone, 20));
    };
    answer("Return"); // the title box
    MoveTo(w, 400, 250);
    Tool({"xdotool", "key", "Return"}); // Start
    answer("Return");                   // "Attention! Switch on your DMM!"
    ASSERT_TRUE(WaitFor([&] { return meter.requests > 1; }, 20)) << "no request came";
    std::this_thread::sleep_for(std::chrono::seconds(120));
    Tool({"xdotool", "key", "Escape"});
    answer("Return"); // "Measurement stoped."
    Tool({"xdotool", "key", "Escape"});
    answer("Return", true); // leave the viewer
    answer("Return");       // "Save measurement ?"
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Tool({"xdotool", "type", "pty"});
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return run_program::ReadFile(dir + "/M1.TIM").size() > 0; }, 20));
    kill(program.pid, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 10), 0) << run_program::ReadFile(dir + "/tracelog.log");
    meter.Stop();

    const run_program::Result csv =
        run_program::Run(dir, {TRACELOG_EXPORT_BINARY, "M1.SAV", "--csv"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    std::getline(lines, line); // the header
    std::vector<double> seconds;
    while (std::getline(lines, line)) {
        const size_t second = line.find(',', line.find(',') + 1);
        seconds.push_back(std::stod(line.substr(second + 1)));
    }
    // Samples 1 to n are the replies after the first, which fixed the range.
    ASSERT_GE(seconds.size(), 150u) << "two minutes at 0.714 s a sample";
    ASSERT_GT(meter.answeredAt.size(), seconds.size());
    std::vector<double> differences;
    for (size_t n = 1; n <= seconds.size(); ++n) {
        const double sent =
            std::chrono::duration<double>(meter.answeredAt[n] - meter.answeredAt[1]).count();
        differences.push_back(seconds[n - 1] - sent);
    }
    // The seconds count from the first sample, so a first reply read late (a busy machine)
    // shifts every later one alike: that shift is the median, and the clock is judged by how
    // far each sample strays from it. A busy machine may still wake the program late once or
    // twice; a nominal or drifting time base strays by more at every sample.
    std::vector<double> sorted = differences;
    std::sort(sorted.begin(), sorted.end());
    const double shift = sorted[sorted.size() / 2];
    double worst = 0;
    size_t outside = 0;
    for (double d : differences) {
        worst = std::max(worst, std::fabs(d - shift));
        if (std::fabs(d - shift) > 0.005) ++outside;
    }
    std::cout << "[ times    ] " << seconds.size() << " samples over " << seconds.back()
              << " s: shifted " << std::lround(shift * 1000)
              << " ms from the replies' own times, each within " << std::lround(worst * 1000)
              << " ms of that, " << outside << " past 5 ms\n";
    EXPECT_LE(std::fabs(shift), 0.05);
    EXPECT_LE(outside, seconds.size() / 100) << "more than one sample in 100 past 5 ms";
    EXPECT_LE(worst, 0.05);
}

} // namespace
