#pragma once
// What standard error says about input that came from outside the program (a script, a
// simulated meter's file, the ports file, what a meter sent): never more of it than a reader
// can take in, and nothing a terminal would take for its own. Each echoed piece of input is cut
// to kEchoedCharacters, with control characters shown as \xNN; of a run of problems, the first
// kProblemsShown are said, then how many more there were.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t kEchoedCharacters = 200;
constexpr size_t kProblemsShown = 10;

// The input as a line on standard error shows it: cut to kEchoedCharacters (never inside a
// UTF-8 character) with "..." after it, control characters and DEL as \xNN.
std::string EchoedInput(std::string_view input);

// The problems found in one source, each a whole line: the first kProblemsShown of them, then
// "tracelog: SOURCE: N more problems".
void SayProblems(const std::vector<std::string>& problems, const std::string& source);

} // namespace platform
