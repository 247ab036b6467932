// The ports file's problems on the screen, once, after the title box: a desktop user never sees
// standard error, where each bad line was reported as it was read.
#include "app/shell.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"
#include "ui/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

void ShowPortsFileProblems() {
    constexpr size_t kLinesShown = 3; // the rest are only counted
    const std::vector<std::string> problems = platform::PortsFileProblems();
    if (problems.empty()) return;
    const size_t count = problems.size();
    MessageBox("ports.conf: " + std::to_string(count) + (count == 1 ? " problem" : " problems") +
                   ", skipped:",
               0);
    for (size_t i = 0; i < std::min(count, kLinesShown); ++i)
        MessageBox(problems[i].substr(0, kReasonLength), 0);
}
