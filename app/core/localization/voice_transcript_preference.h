#pragma once

#include "core/state/controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::localization {

// How voice messages are transcribed. Stored by member name.
enum class VoiceTranscriptMode { automatic, manual, never };

QString toWire(VoiceTranscriptMode mode);
std::optional<VoiceTranscriptMode> voiceTranscriptModeFromWire(const QString& text);

// The storage key of one account's choice: "voiceTranscriptMode.v1:" + API base URL + ":" +
// user id.
QString voiceTranscriptStorageKey(const QString& apiBaseUrl, const QString& userId);

// One signed-in account's voice-transcript choice. The state is absent until the first
// restore finishes; without a storage key (nobody signed in) it restores to `manual` and
// selections change nothing.
class VoiceTranscriptPreference : public state::Controller<std::optional<VoiceTranscriptMode>> {
    Q_OBJECT
public:
    VoiceTranscriptPreference(platform::Preferences& preferences, std::optional<QString> storageKey,
                              QObject* parent = nullptr);

    // Started by the creator. Any stored text that is not a member name, or a failed read,
    // gives `manual`.
    QCoro::Task<void> restore();

    // Throws PreferenceWriteError ("Preference unavailable.") when the write fails; the choice
    // stays in force.
    QCoro::Task<void> select(VoiceTranscriptMode mode);

    const std::optional<QString>& storageKey() const { return _storageKey; }
    int generation() const { return _generation; }

private:
    platform::Preferences& _preferences;
    std::optional<QString> _storageKey;
    int _generation = 0;
};

}  // namespace trivalo::localization
