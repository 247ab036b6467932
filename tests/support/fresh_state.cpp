// Every test starts on a freshly switched-on machine: FreshProgram resets the platform, the
// runtime (with the injected faults), the recorder and the program's state. ctest runs each
// test in its own process anyway; this keeps a run of the whole binary in one process just as
// clean.
#include "app/program_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class FreshState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { FreshProgram(); }
};

const bool kInstalled = [] {
    // The developer's own ports file never reaches a test, nor a program a test starts: a
    // test that wants one points XDG_CONFIG_HOME at a folder of its own.
    setenv("XDG_CONFIG_HOME", "/nonexistent/tracelog-test-config", 1);
    // One local zone, with its summer time, for every test and every program a test starts:
    // the local times that screens and exported files show are the same on every machine.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

} // namespace
