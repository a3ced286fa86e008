#pragma once

#include "core/localization/voice_transcript_preference.h"
#include "core/session/auth_state.h"
#include "features/conversations/presentation/chat/transcripts/voice_note_transcript_model.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

class VoiceTranscriptAccount;

// The transcripts of one open chat, kept by the page rather than by the list's delegates: a fetch
// in flight, its result or its failure stay with the note while its row scrolls away and back.
// Every body belongs to one account and one mode; when either changes, all are let go (their
// fetches stop at their next check) and the rows ask again.
class ChatVoiceTranscripts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat page")
    // Rises whenever the bodies were let go or transcripts started or stopped showing.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    // Without an account nothing is ever shown.
    explicit ChatVoiceTranscripts(VoiceTranscriptAccount* account, QObject* parent = nullptr);
    ~ChatVoiceTranscripts() override;

    // Whether received voice notes show a transcript now: a signed-in account whose mode is known
    // and not `never`, on a server that confirmed it offers transcripts.
    bool showing() const;

    // The body under the received note `attachmentId` of message `messageId`, made on first ask;
    // null while nothing shows. The rows only ask for notes of others' messages that are neither
    // deleted nor hidden.
    Q_INVOKABLE trivalo::conversations::VoiceNoteTranscriptModel* body(const QString& messageId,
                                                                       const QString& attachmentId);

    // The page closes: every body goes and none is made again.
    void close();

    int revision() const { return _revision; }
    int count() const { return int(_bodies.size()); }

signals:
    void revisionChanged();

private:
    struct Key {
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        std::optional<localization::VoiceTranscriptMode> mode;
        bool showing = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key current() const;
    void follow();
    void dropBodies();

    QPointer<VoiceTranscriptAccount> _account;
    Key _key;
    QHash<QString, VoiceNoteTranscriptModel*> _bodies;
    int _revision = 0;
    bool _closed = false;
};

}  // namespace trivalo::conversations
