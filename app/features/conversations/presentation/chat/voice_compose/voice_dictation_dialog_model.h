#pragma once

#include "features/dictation/application/voice_dictation.h"

#include "core/async/completer.h"
#include "core/localization/assistant_strings.h"
#include "core/platform/app_lifecycle.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// What the dictation dialog shows at one moment.
struct VoiceDictationDialogState {
    Q_GADGET
    QML_VALUE_TYPE(voiceDictationDialogState)
    Q_PROPERTY(bool listening MEMBER listening)
    Q_PROPERTY(bool finishing MEMBER finishing)
    Q_PROPERTY(bool offerVoiceTyping MEMBER offerVoiceTyping)
    Q_PROPERTY(bool hasMessage READ hasMessage)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString dismissLabel MEMBER dismissLabel)

public:
    bool listening = true;
    bool finishing = false;
    bool offerVoiceTyping = false;
    std::optional<QString> message;
    // The message, else what is going on; read out as it changes.
    QString body;
    // "Cancel" while listening, "Close" once a message stands.
    QString dismissLabel;

    bool hasMessage() const { return message.has_value(); }
    friend bool operator==(const VoiceDictationDialogState&, const VoiceDictationDialogState&) = default;
};

// The dialog of one dictated utterance: listens at once, lets the user finish or cancel, and
// explains every failure in the dialog's language. It answers once: the dictated text, a result
// without text (open the system's voice typing instead) or none (dismissed).
class VoiceDictationDialogModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the microphone button")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString finishLabel READ finishLabel CONSTANT)
    Q_PROPERTY(QString voiceTypingLabel READ voiceTypingLabel CONSTANT)
    Q_PROPERTY(trivalo::conversations::VoiceDictationDialogState state READ state NOTIFY stateChanged)

public:
    // `phraseLanguage` is "pt", "en" or "es". `lifecycle` may be null.
    VoiceDictationDialogModel(std::shared_ptr<dictation::VoiceDictation> service, QString localeId,
                              const QString& phraseLanguage, std::shared_ptr<platform::AppLifecycle> lifecycle,
                              bool platformIsWindows, QObject* parent = nullptr);
    // Closing the dialog in any way cancels a dictation that is still listening.
    ~VoiceDictationDialogModel() override;

    QString title() const { return _strings.transcribe(); }
    QString finishLabel() const { return _strings.finish(); }
    QString voiceTypingLabel() const { return _strings.openWindowsVoiceTyping(); }
    const VoiceDictationDialogState& state() const { return _state; }

    // The dialog's one answer; none when it was dismissed.
    async::Future<std::optional<dictation::DictationResult>> result() const { return _result.future(); }
    bool isClosed() const { return _result.isCompleted(); }

    Q_INVOKABLE void finish();
    // The text button, Escape, a click outside: cancels and closes with no answer.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void openVoiceTyping();

signals:
    void stateChanged();

private:
    static QCoro::Task<void> listen(QPointer<VoiceDictationDialogModel> self,
                                    std::shared_ptr<dictation::VoiceDictation> service, QString localeId);
    static QCoro::Task<void> finishing(QPointer<VoiceDictationDialogModel> self,
                                       std::shared_ptr<dictation::VoiceDictation> service);
    // Stops listening and lets the service drop the utterance; its failures are ignored.
    void cancel();
    void close(std::optional<dictation::DictationResult> answer);
    void showMessage(const QString& message);
    void publish();

    std::shared_ptr<dictation::VoiceDictation> _service;
    localization::AssistantStrings _strings;
    bool _windows;
    VoiceDictationDialogState _state;
    async::Completer<std::optional<dictation::DictationResult>> _result;
};

}  // namespace trivalo::conversations
