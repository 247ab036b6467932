#pragma once
// Runs the built tracelog binary as a user would, in a scripted headless run.
#include <string>
#include <vector>

namespace run_program {

struct Result {
    int exitStatus = -1; // -1 when killed by a signal
    std::string out, err;
};

// A fresh empty folder under the test's temporary directory.
std::string MakeTempDir(const std::string& name);

// Writes scriptText to workDir/script.txt and runs
// `tracelog --script workDir/script.txt extraArgs...` with workDir as its current folder.
Result RunScript(const std::string& workDir, const std::string& scriptText,
                 const std::vector<std::string>& extraArgs = {});

// Runs any program with arguments in workDir.
Result Run(const std::string& workDir, const std::vector<std::string>& argv);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace run_program
