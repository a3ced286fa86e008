/*
 * Loads and saves one account's transcription mode, with the controller state as the value in
 * force. restore and select both wait one loop step before touching the store, so either can be
 * overtaken or outlive the object. A generation number that each keyed select raises decides which
 * call still counts, and a QPointer tells whether the object is still there.
 */
#include "core/localization/voice_transcript_preference.h"

#include "core/localization/preference_step.h"
#include "core/localization/preference_write_error.h"
#include "core/platform/preferences.h"

#include <QPointer>

namespace trivalo::localization {

QString toWire(VoiceTranscriptMode mode) {
    switch (mode) {
    case VoiceTranscriptMode::automatic:
        return QStringLiteral("automatic");
    case VoiceTranscriptMode::manual:
        return QStringLiteral("manual");
    case VoiceTranscriptMode::never:
        return QStringLiteral("never");
    }
    return QStringLiteral("manual");
}

std::optional<VoiceTranscriptMode> voiceTranscriptModeFromWire(const QString& text) {
    // Matching against toWire keeps reading and writing in agreement; a mode added to the enum
    // must also be listed here, or its stored text reads back as nullopt.
    for (VoiceTranscriptMode mode :
         {VoiceTranscriptMode::automatic, VoiceTranscriptMode::manual, VoiceTranscriptMode::never}) {
        if (text == toWire(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

QString voiceTranscriptStorageKey(const QString& apiBaseUrl, const QString& userId) {
    return QStringLiteral("voiceTranscriptMode.v1:") + apiBaseUrl + QLatin1Char(':') + userId;
}

VoiceTranscriptPreference::VoiceTranscriptPreference(platform::Preferences& preferences,
                                                     std::optional<QString> storageKey, QObject* parent)
    : state::Controller<std::optional<VoiceTranscriptMode>>(std::nullopt, parent),
      _preferences(preferences),
      _storageKey(std::move(storageKey)) {}

QCoro::Task<void> VoiceTranscriptPreference::restore() {
    QPointer<VoiceTranscriptPreference> alive(this);
    // Remembered before the wait: if select runs meanwhile, the generation goes from 0 to 1, the
    // check at the end fails and the stored value does not overwrite the user's newer choice.
    const int generation = _generation;
    VoiceTranscriptMode result = VoiceTranscriptMode::manual;
    if (_storageKey) {
        const QString key = *_storageKey;
        async::Future<void> step = detail::preferencesStep();
        co_await step;
        // The object may have been destroyed during the wait, so no member may be read before this
        // check.
        if (!alive) {
            co_return;
        }
        try {
            if (std::optional<QString> stored = alive->_preferences.getString(key)) {
                result = voiceTranscriptModeFromWire(*stored).value_or(VoiceTranscriptMode::manual);
            }
        } catch (const std::exception&) {
            result = VoiceTranscriptMode::manual;
        }
    }
    if (alive && alive->_generation == generation) {
        alive->setState(result);
    }
}

QCoro::Task<void> VoiceTranscriptPreference::select(VoiceTranscriptMode mode) {
    if (!_storageKey) {
        co_return;
    }
    QPointer<VoiceTranscriptPreference> alive(this);
    const QString key = *_storageKey;
    // The state changes before the wait, so the choice shows at once while the write is still
    // pending.
    const int generation = ++_generation;
    setState(mode);
    async::Future<void> step = detail::preferencesStep();
    co_await step;
    // Of two quick selections, the first holds generation 1 and the second 2; the first resumes,
    // finds 2 and leaves without writing, so only the last choice is stored.
    if (!alive || alive->_generation != generation) {
        co_return;
    }
    if (!alive->_preferences.setString(key, toWire(mode))) {
        throw PreferenceWriteError(QStringLiteral("Preference unavailable."));
    }
}

}  // namespace trivalo::localization
