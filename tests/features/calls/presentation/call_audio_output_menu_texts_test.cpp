/*
 * Checks the wording of the audio-output menu in Portuguese and English, with no window or
 * controller running. Tables of cases go through three helpers: one names a single output, one
 * describes the output with a given id, and one describes the controller's whole state. That state
 * holds what the engine last confirmed and a possible query failure, and the confirmed value wins
 * when both are present. The boolean handed to the helpers picks English when true.
 */
#include "features/calls/presentation/audio_output_menu/audio_output_menu_texts.h"

#include "quorvel/audio_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::MediaDeviceInfo;
using quorvel::WindowsAudioOutputState;

// Fills in the device kind, which is the same for all outputs in these tests, so the cases differ
// in id and label alone.
MediaDeviceInfo output(const char* id, const char* label) {
    return MediaDeviceInfo{QString::fromUtf8(id), QStringLiteral("audiooutput"), QString::fromUtf8(label)};
}

TEST(AudioOutputMenuTexts, AnOutputReadsItsTrimmedLabelOrItsPlaceInTheList) {
    struct Case {
        const char* label;
        // Counted from 0, while the text counts from 1: a blank label at position 2 reads "Audio
        // output 3".
        int position;
        bool english;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"Alto-falantes (USB)", 0, false, "Alto-falantes (USB)"},
        {"  Headphones \t", 4, true, "Headphones"},
        {"", 0, false, "Saída de áudio 1"},
        {"   ", 2, false, "Saída de áudio 3"},
        {" \n\t ", 2, true, "Audio output 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::outputLabel(output("id", c.label), c.position, c.english), QString::fromUtf8(c.expected))
            << c.label << " at " << c.position;
    }
}

TEST(AudioOutputMenuTexts, AnExplicitOutputIsNamedByTheFirstListedOutputWithItsId) {
    // The id "b" is listed twice, second and fourth, so a lookup that kept the last match would
    // answer "Second b".
    const std::vector<MediaDeviceInfo> outputs{output("a", "Monitor"), output("b", "Headset"), output("c", " "),
                                               output("b", "Second b")};
    EXPECT_EQ(detail::explicitDescription(QStringLiteral("b"), outputs, false), "Headset");
    // The blank label counts the output's own place, not the first.
    EXPECT_EQ(detail::explicitDescription(QStringLiteral("c"), outputs, true), "Audio output 3");
    EXPECT_EQ(detail::explicitDescription(QStringLiteral("gone"), outputs, false),
              QString::fromUtf8("Saída selecionada (não enumerada)"));
    // An empty list is handled like a list that lacks the id.
    EXPECT_EQ(detail::explicitDescription(QStringLiteral("gone"), {}, true), "Selected output (not listed)");
}

TEST(AudioOutputMenuTexts, TheCurrentOutputIsWhatTheEngineConfirmed) {
    const auto failure = std::make_exception_ptr(std::runtime_error("query"));
    struct Case {
        const char* name;
        // Empty means that no answer has come yet. unknown() is an answer of its own, with a
        // different text.
        std::optional<WindowsAudioOutputState> confirmed;
        std::exception_ptr queryFailure;
        const char* portuguese;
        const char* english;
    };
    const std::vector<Case> cases{
        {"nothing yet", std::nullopt, nullptr, "A carregar estado atual…", "Checking current output…"},
        {"nothing after a failed query", std::nullopt, failure, "Saída atual indisponível", "Current output unavailable"},
        // A later failure does not hide the output confirmed before it.
        {"default despite a failure", WindowsAudioOutputState::defaultDevice(), failure, "Default do sistema",
         "System default"},
        {"communications", WindowsAudioOutputState::communicationsDefault(), nullptr, "Default de comunicações",
         "Communications default"},
        {"a listed output", WindowsAudioOutputState::explicitDevice(QStringLiteral("b")), nullptr, "Fones", "Fones"},
        {"an unlisted output", WindowsAudioOutputState::explicitDevice(QStringLiteral("x")), nullptr,
         "Saída selecionada (não enumerada)", "Selected output (not listed)"},
        {"unknown", WindowsAudioOutputState::unknown(), nullptr, "Saída atual desconhecida", "Current output unknown"},
        {"the engine's failure", WindowsAudioOutputState::failure(), nullptr, "Falha nativa ao consultar a saída",
         "Couldn't check the audio output on this device"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so that no confirmed output or failure carries over to the
        // next.
        WindowsAudioOutputControllerState state;
        state.authoritativeState = c.confirmed;
        state.queryFailure = c.queryFailure;
        // The spaces around "Fones" show that labels are trimmed on this path too. The id "b" is
        // listed here and "x" is not.
        state.enumeratedOutputs = {output("a", "Monitor"), output("b", " Fones ")};
        EXPECT_EQ(detail::authoritativeDescription(state, false), QString::fromUtf8(c.portuguese)) << c.name;
        EXPECT_EQ(detail::authoritativeDescription(state, true), QString::fromUtf8(c.english)) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::calls
