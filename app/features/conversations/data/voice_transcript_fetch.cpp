/*
 * Turns one voice attachment into text: a POST asks for the transcript, then GETs of the same path
 * read it until it stops being pending. A busy refusal sends control back to the POST, while a
 * pending answer stays in the inner polling loop; both share one deadline taken from the passed
 * clock. Answers are read leniently into a status and a text, and the end of the fetch decides
 * whether they amount to a transcript.
 */
#include "features/conversations/data/voice_transcript_fetch.h"

#include "base/json_reading.h"
#include "core/network/api_exception.h"

#include <algorithm>

namespace trivalo::conversations {

namespace voice_transcripts {

QString availabilityPath() { return QStringLiteral("/api/v1/attachments/voice-transcription"); }

QString transcriptPath(const QString& attachmentId) {
    return QStringLiteral("/api/v1/attachments/") + network::pathSegment(attachmentId) + QStringLiteral("/transcript");
}

// The clamp keeps a count of 0 at 2 s and stops the growth at 16 s: 3 gives 6 s, 20 gives 16 s.
std::chrono::milliseconds busyWait(int busyAnswers) {
    return std::chrono::seconds(2) * std::clamp(busyAnswers, 1, 8);
}

}  // namespace voice_transcripts

namespace {

const QString invalidTranscript = QStringLiteral("Invalid voice transcript.");

bool isBusy(const network::ApiException& error) {
    return error.code() == QString::fromLatin1(voice_transcripts::busyCode);
}

}  // namespace

bool voiceTranscriptAvailableFromAnswer(const network::Json& answer) {
    if (!answer.is_object()) return false;
    const auto available = answer.find("available");
    return available != answer.end() && available->is_boolean() && available->get<bool>();
}

// A field of the wrong type is left unset instead of being refused, so a numeric status stays
// empty and fetchVoiceTranscript rejects it later as neither pending nor ready.
VoiceTranscriptAnswer VoiceTranscriptAnswer::fromJson(const network::Json& json) {
    if (!json.is_object()) throw formatting::FormatException(invalidTranscript);
    VoiceTranscriptAnswer answer;
    const auto status = json.find("status");
    if (status != json.end() && status->is_string()) answer.status = QString::fromStdString(status->get<std::string>());
    const auto text = json.find("text");
    if (text != json.end() && text->is_string()) answer.text = QString::fromStdString(text->get<std::string>());
    return answer;
}

QCoro::Task<bool> readVoiceTranscriptAvailability(std::shared_ptr<network::ApiClient> client,
                                                  network::IsCurrent isCurrent) {
    network::ApiReadOperation<network::Json> operation =
        client->getWithDrain(voice_transcripts::availabilityPath(), std::move(isCurrent));
    const async::Future<network::ApiResponse<network::Json>> response = operation.response;
    const network::ApiResponse<network::Json> answer = co_await response;
    co_return voiceTranscriptAvailableFromAnswer(answer.data);
}

QCoro::Task<std::optional<QString>> fetchVoiceTranscript(std::shared_ptr<network::ApiClient> client,
                                                         async::Clock& clock, QString messageId,
                                                         QString attachmentId,
                                                         std::function<bool()> stillCurrent) {
    // An empty `stillCurrent` counts as no longer current, so a fetch without one answers none
    // before sending.
    const auto current = [&stillCurrent] { return stillCurrent && stillCurrent(); };
    if (!current()) co_return std::nullopt;
    // The deadline is compared between steps and does not cut a wait or request short: a poll wait
    // begun at 359 s ends at 361 s and is still followed by its read.
    const QDateTime deadline = clock.now().addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(voice_transcripts::deadline).count());
    const auto beforeDeadline = [&clock, &deadline] { return clock.now() < deadline; };
    const QString path = voice_transcripts::transcriptPath(attachmentId);
    const network::Json body{{"messageId", messageId.toStdString()}};
    int busyAnswers = 0;
    while (current()) {
        VoiceTranscriptAnswer answer;
        bool busy = false;
        try {
            auto posting = network::postForCurrentSession(*client, path, stillCurrent, body);
            const network::ApiResponse<network::Json> posted = co_await posting;
            answer = VoiceTranscriptAnswer::fromJson(posted.data);
        } catch (const network::ApiException& error) {
            if (!isBusy(error) || !beforeDeadline()) throw;
            // C++ forbids co_await inside a catch handler, so the handler only records the busy
            // answer and the wait follows below.
            busy = true;
        }
        if (busy) {
            ++busyAnswers;
            co_await async::delay(clock, voice_transcripts::busyWait(busyAnswers));
            continue;
        }
        while (current() && answer.status == QLatin1String("pending") && beforeDeadline()) {
            co_await async::delay(clock, voice_transcripts::pollInterval);
            if (!current()) co_return std::nullopt;
            network::ApiReadOperation<network::Json> reading = client->getWithDrain(
                path, stillCurrent, network::QueryParameters{{QStringLiteral("messageId"), messageId}});
            const async::Future<network::ApiResponse<network::Json>> response = reading.response;
            const network::ApiResponse<network::Json> read = co_await response;
            answer = VoiceTranscriptAnswer::fromJson(read.data);
        }
        if (!current()) co_return std::nullopt;
        const QString text = answer.text.value_or(QString()).trimmed();
        if (answer.status == QLatin1String("ready") && !text.isEmpty()) co_return text;
        // Reached by a transcript still pending at the deadline, an unknown status, or a ready one
        // whose text is blank after trimming. Only busy answers go round the outer loop again.
        throw formatting::FormatException(invalidTranscript);
    }
    co_return std::nullopt;
}

}  // namespace trivalo::conversations
