#pragma once

#include "core/async/clock.h"
#include "core/network/api_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

namespace voice_transcripts {
QString availabilityPath();
// The transcript of one attachment; the id is percent-encoded into its segment.
QString transcriptPath(const QString& attachmentId);
inline constexpr const char* busyCode = "TRANSCRIPTION_BUSY";
inline constexpr const char* unreadableCode = "TRANSCRIPTION_UNREADABLE";
// How long one fetch may take from the moment its turn begins, and its waits.
inline constexpr std::chrono::seconds deadline{360};
inline constexpr std::chrono::seconds pollInterval{2};
// The wait after the n-th busy answer in a row: 2 s times min(n, 8).
std::chrono::milliseconds busyWait(int busyAnswers);
}  // namespace voice_transcripts

// Only a JSON object whose "available" is true offers transcripts; anything else does not.
bool voiceTranscriptAvailableFromAnswer(const network::Json& answer);

// One transcript answer: {"status": "pending" | "ready", "text"?}. Anything but an object
// fails with FormatException.
struct VoiceTranscriptAnswer {
    QString status;
    std::optional<QString> text;

    static VoiceTranscriptAnswer fromJson(const network::Json& json);
};

// Whether the server offers transcripts, read through a session-bound GET.
QCoro::Task<bool> readVoiceTranscriptAvailability(std::shared_ptr<network::ApiClient> client,
                                                  network::IsCurrent isCurrent);

// Asks the server to transcribe one received voice note and waits for the text: a busy server is
// asked again after a growing wait, a pending transcript is read again every 2 s, both within 360 s
// from the start. `stillCurrent` is asked before every request and after every wait; once it
// answers false the fetch answers none without sending anything more. A transcript that is not
// ready by the deadline, or ready without text, fails with FormatException; other failures
// (the server's "TRANSCRIPTION_UNREADABLE", a busy answer past the deadline) come through as the
// ApiException they are.
QCoro::Task<std::optional<QString>> fetchVoiceTranscript(std::shared_ptr<network::ApiClient> client,
                                                         async::Clock& clock, QString messageId,
                                                         QString attachmentId,
                                                         std::function<bool()> stillCurrent);

}  // namespace trivalo::conversations
