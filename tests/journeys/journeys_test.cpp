// The one runner of the golden journeys: every tests/journeys/NAME.script is a test case of its
// own, played by its JOURNEY body when it has one, else part by part in fresh folders with no
// arguments; each snapshot is checked against NAME.expected.
#include "support/golden.h"

#include <gtest/gtest.h>

namespace {

class Journey : public ::testing::TestWithParam<std::string> {};

TEST_P(Journey, ShowsWhatItsExpectationSays) {
    golden::JourneyCase journey = golden::LoadJourney(GetParam());
    if (golden::JourneyBody body = golden::BodyOf(journey.name)) {
        body(journey);
    } else {
        scripted::Journey j = scripted::MakeJourney(journey.name);
        for (const auto& [part, text] : journey.parts)
            if (part.empty() || !text.empty()) golden::PlayPart(journey, j, part);
    }
    if (!IsSkipped()) golden::FinishJourney(journey);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Journey, ::testing::ValuesIn(golden::ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

} // namespace
