// Every test starts on a freshly switched-on machine: the platform, the screen, the settings,
// the application state and the injected faults as at program start. ctest runs each test in its
// own process anyway; this keeps a run of the whole binary in one process just as clean.
#include "app/shell.h"
#include "platform/backend.h"
#include "runtime/program_types.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

#include <gtest/gtest.h>

namespace {

class FreshState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        platform::gPlatform = platform::PlatformState{};
        platform::gSurface = platform::Surface{};
        platform::gOptions = platform::Options{};
        gScreen = ScreenState{};
        gSettings = Settings{};
        gApp = AppState{};
        gSampleBuffer.fill(0);
        gOutputFaults = OutputFaults{};
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

} // namespace
