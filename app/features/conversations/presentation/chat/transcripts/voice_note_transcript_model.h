#pragma once

#include "core/async/completer.h"
#include "core/localization/voice_transcript_preference.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::conversations {

class VoiceTranscriptAccount;

// The transcript under one received voice note, for one account and one mode: a fresh one is made
// whenever either changes. In automatic mode it fetches once when first shown; in manual mode a
// tap asks for a confirmation first. A result counts only while it is still active: it lives, the
// account it started for is still the signed-in one and the mode is still its own.
class VoiceNoteTranscriptModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat's transcripts")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY hasTranscriptChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    // The error code of the last failed fetch; "" when none.
    Q_PROPERTY(QString errorCode READ errorCode NOTIFY errorCodeChanged)
    // What the body shows under the note: "transcript", "loading", "error" or "idle" (only the
    // button).
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(QString labelText READ labelText NOTIFY labelTextChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY buttonTextChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmTitleChanged)
    Q_PROPERTY(QString privacyText READ privacyText NOTIFY privacyTextChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY cancelTextChanged)

public:
    VoiceNoteTranscriptModel(VoiceTranscriptAccount& account, QString messageId, QString attachmentId,
                             localization::VoiceTranscriptMode mode, QObject* parent = nullptr);
    ~VoiceNoteTranscriptModel() override;

    const QString& messageId() const { return _messageId; }
    const QString& attachmentId() const { return _attachmentId; }
    localization::VoiceTranscriptMode mode() const { return _mode; }

    // The view showed it: in automatic mode the first time starts the fetch.
    Q_INVOKABLE void shown();
    // The "Transcrever" button. Ignored while loading or confirming.
    Q_INVOKABLE void start();
    // The confirmation's answer (dismissing it answers no).
    Q_INVOKABLE void answer(bool transcribe);
    // No view shows it any more: nothing it started counts from now on.
    void detach();

    bool loading() const { return _loading; }
    bool confirming() const { return _confirming; }
    bool hasTranscript() const { return _transcript.has_value(); }
    QString transcript() const { return _transcript.value_or(QString()); }
    QString errorCode() const { return _errorCode.value_or(QString()); }
    QString view() const;
    QString labelText() const;
    QString loadingText() const;
    QString errorText() const;
    QString buttonText() const;
    QString confirmTitle() const;
    QString privacyText() const;
    QString cancelText() const;

signals:
    void loadingChanged();
    void confirmingChanged();
    void hasTranscriptChanged();
    void transcriptChanged();
    void errorCodeChanged();
    void viewChanged();
    void labelTextChanged();
    void loadingTextChanged();
    void errorTextChanged();
    void buttonTextChanged();
    void confirmTitleChanged();
    void privacyTextChanged();
    void cancelTextChanged();

private:
    static QCoro::Task<void> run(QPointer<VoiceNoteTranscriptModel> self);
    bool active() const;

    QPointer<VoiceTranscriptAccount> _account;
    QString _messageId;
    QString _attachmentId;
    localization::VoiceTranscriptMode _mode;
    std::optional<auth::AuthenticatedSessionIdentity> _startedFor;
    bool _shown = false;
    bool _detached = false;
    bool _loading = false;
    bool _confirming = false;
    std::optional<QString> _transcript;
    std::optional<QString> _errorCode;
    std::optional<async::Completer<bool>> _confirmation;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
