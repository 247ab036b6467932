// Every test starts on a freshly switched-on machine: the platform, the screen, the settings,
// the application state and the injected faults as at program start. ctest runs each test in its
// own process anyway; this keeps a run of the whole binary in one process just as clean.
#include "app/shell.h"
#include "platform/backend.h"
#include "platform/ports.h"
#include "runtime/program_types.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class FreshState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        platform::gPlatform = platform::PlatformState{};
        platform::gSurface = platform::Surface{};
        platform::gOptions = platform::Options{};
        platform::gSystemRoots = platform::SystemRoots{};
        platform::gPortsFile = platform::PortsFile{};
        gScreen = ScreenState{};
        gSettings = Settings{};
        gApp = AppState{};
        gSampleBuffer.fill(0);
        gOutputFaults = OutputFaults{};
    }
};

const bool kInstalled = [] {
    // The developer's own ports file never reaches a test, nor a program a test starts: a
    // test that wants one points XDG_CONFIG_HOME at a folder of its own.
    setenv("XDG_CONFIG_HOME", "/nonexistent/tracelog-test-config", 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

} // namespace
