#pragma once

#include "core/async/completer.h"
#include "core/config/app_environment.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/conversations/application/local_outbox_view.h"
#include "features/conversations/domain/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

// What the chat page decides about the composer in each build and hands it in one value: which
// optional controls exist (the page gives their actions only when they may run) and what is
// allowed right now.
struct ChatComposerFlags {
    // The direct connection is available and the composer is ready.
    bool enabled = false;
    // The attachment control and the camera exist (the page can pick files).
    bool attachmentsShown = false;
    // The sticker button exists (remote services and a known live identity).
    bool stickerShown = false;
    // The menu's poll and location entries, and its contact entry, may start their flows.
    bool structuredShown = false;
    bool contactShown = false;
    // A voice recording can be started at all (the voice-note composer wraps this one).
    bool recordShown = false;
    bool stickersAllowed = false;
    bool mediaAllowed = false;
    bool voiceAllowed = false;
    // polls and structured messages: the location entry has a page to open.
    bool locationShown = false;

    friend bool operator==(const ChatComposerFlags&, const ChatComposerFlags&) = default;
};

// The composer of the open chat: its text and cursor, what every control shows and whether it
// may be used, the reply and edit banners, and the send path. A text goes to the durable outbox
// while the local history is in use and straight to the conversation's controller otherwise; an
// edit is saved through the controller. Every wait is followed by a check that the page and the
// send are still current, so an answer that lands after a session change, a conversation switch
// or the page's end touches nothing; the composer is cleared only when it still holds the text
// that was sent, so what the user typed meanwhile is never lost.
//
// The composer's own text changes come from the view (`userEdited`); everything the model sets
// itself (a draft that finished loading, an edit loaded for saving, a cleared field) is not a
// user change and writes no draft and no typing signal.
class ChatComposerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition NOTIFY cursorPositionChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendEnabledChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY sendLabelChanged)
    Q_PROPERTY(bool recordVisible READ recordVisible NOTIFY recordVisibleChanged)
    Q_PROPERTY(bool emojiEnabled READ emojiEnabled NOTIFY emojiEnabledChanged)
    Q_PROPERTY(bool stickerVisible READ stickerVisible NOTIFY stickerVisibleChanged)
    Q_PROPERTY(bool stickerEnabled READ stickerEnabled NOTIFY stickerEnabledChanged)
    Q_PROPERTY(bool attachmentVisible READ attachmentVisible NOTIFY attachmentVisibleChanged)
    Q_PROPERTY(bool attachmentMediaAllowed READ attachmentMediaAllowed NOTIFY attachmentMediaAllowedChanged)
    Q_PROPERTY(bool pollEnabled READ pollEnabled NOTIFY pollEnabledChanged)
    Q_PROPERTY(bool locationEnabled READ locationEnabled NOTIFY locationEnabledChanged)
    Q_PROPERTY(bool contactEnabled READ contactEnabled NOTIFY contactEnabledChanged)
    Q_PROPERTY(bool cameraEnabled READ cameraEnabled NOTIFY cameraEnabledChanged)
    Q_PROPERTY(bool replyVisible READ replyVisible NOTIFY replyVisibleChanged)
    Q_PROPERTY(QString replySenderName READ replySenderName NOTIFY replySenderNameChanged)
    Q_PROPERTY(QString replyPreview READ replyPreview NOTIFY replyPreviewChanged)
    Q_PROPERTY(bool editVisible READ editVisible NOTIFY editVisibleChanged)
    Q_PROPERTY(QString editPreview READ editPreview NOTIFY editPreviewChanged)

public:
    // The page's own values: fixed when the page opened (the draft owner and key) or followed by
    // the page (the conversation).
    struct Setup {
        QString conversationId;
        std::optional<auth::StoredAuthenticatedSession> draftOwner;
        QString draftKey;
    };

    // What the composer reads and drives; each is read when it is needed, never kept.
    struct Sources {
        template <class F>
        using Fn = std::function<F>;

        Fn<bool()> localHistoryEnabled;
        Fn<auth::AuthState()> auth;
        // The open history's identity, none while no history is open.
        Fn<std::optional<auth::StoredAuthenticatedSession>()> historyIdentity;
        Fn<config::AppEnvironment()> environment;
        // Read when acting: the composer draws from the page's `enabled`, but a send checks again.
        Fn<bool()> isDirectConnectionAvailable;

        // The drafts store as it stands now (a new owner gets a new store).
        Fn<QString(const QString& key)> draftText;
        Fn<void(const QString& key, const QString& text)> updateDraft;
        Fn<void(const QString& key)> clearDraft;

        // The conversation's messages controller; `controller` names the instance a send was
        // started with.
        Fn<const QObject*()> controller;
        Fn<std::optional<ChatMessage>()> replyTarget;
        Fn<std::optional<ChatMessage>()> editTarget;
        Fn<QCoro::Task<bool>(QString text)> savePendingEdit;
        Fn<QCoro::Task<bool>(QString clientId, QString text, QString senderId)> send;
        Fn<void(const QString& text)> onComposerChanged;
        Fn<void()> cancelReply;
        Fn<void()> cancelEdit;

        // The durable outbox (local history in use).
        Fn<LocalOutboxView()> outbox;
        Fn<const QObject*()> outboxController;
        // `sentDraft`: the composer's text as it was sent, whose draft leaves with the commit.
        Fn<QCoro::Task<ChatMessage>(QString conversationId, QString text, std::optional<MessageReply> replyTo,
                                    std::optional<QString> sentDraft)>
            enqueue;

        // The name the chat shows for a sender (the member's display name, else the id).
        Fn<QString(const QString& senderId)> senderName;
        // Brings the newest message into view.
        Fn<void(bool animate)> scrollToLatest;
        // One transient snack bar; the text is already in the interface language.
        Fn<void(const QString& text)> showNotice;
        // A new random client id (UUID v4).
        Fn<QString()> newClientId;
    };

    ChatComposerModel(Setup setup, Sources sources, QObject* parent = nullptr);
    ~ChatComposerModel() override;

    // ---- the page's side ----------------------------------------------------------------------
    void setFlags(const ChatComposerFlags& flags);
    const ChatComposerFlags& flags() const { return _flags; }
    // Another conversation shown by the same page.
    void setConversationId(const QString& conversationId);
    // A build of the page: loads an edit chosen since, and redraws the banners.
    void refresh();
    // A change of the drafts store: a durable draft that finished loading reaches the field.
    void onDraftsChanged();
    // The session identity changed: a send in flight no longer counts, and a composer whose
    // draft key no longer names the session is emptied.
    void onSessionIdentityChanged();
    // The suggestion tile's text, appended on a new line; false (nothing done) out of scope.
    bool applySuggestion(const QString& suggestedText);
    // "Editar" chosen again for the message already loaded: its stored text loads once more.
    void resetEditSync();
    // Sets the text without it counting as typed (no draft, no typing signal), cursor at the end.
    void setText(const QString& text);
    void clear() { setText(QString()); }

    bool draftScopeCurrent() const;
    // The user changed the text: the draft and the typing signal follow, while in scope.
    void onComposerChanged(const QString& text);
    // Sends the text or saves the edit; completes when the send has settled.
    async::Future<void> submit();
    // The outbox record behind a displayed message, while the outbox is the signed-in session's.
    std::optional<history::OutboxRecord> localOutboxRecord(const ChatMessage& message) const;

    // Grows at every user change of the text: a send that replaces the text (a photo, a file)
    // clears the composer only when nothing was typed since it began.
    int composerRevision() const { return _composerRevision; }
    const std::optional<QString>& editSyncKey() const { return _editSyncKey; }
    const QString& draftKey() const { return _setup.draftKey; }

    // ---- what QML binds to ----------------------------------------------------------------------
    QString text() const { return _text; }
    int cursorPosition() const { return _cursor; }
    bool enabled() const { return _flags.enabled; }
    bool sending() const { return _sending; }
    bool editing() const { return _editTarget.has_value(); }
    bool sendEnabled() const { return _flags.enabled && !_sending; }
    QString sendLabel() const;
    bool recordVisible() const;
    bool emojiEnabled() const { return _flags.enabled && !_sending; }
    bool stickerVisible() const { return _flags.stickerShown; }
    bool stickerEnabled() const;
    bool attachmentVisible() const { return _flags.attachmentsShown; }
    bool attachmentMediaAllowed() const { return _flags.mediaAllowed && !editing() && !_sending; }
    bool pollEnabled() const { return _flags.structuredShown; }
    bool locationEnabled() const { return _flags.locationShown; }
    bool contactEnabled() const { return _flags.contactShown; }
    bool cameraEnabled() const;
    bool replyVisible() const { return _replyTarget.has_value(); }
    QString replySenderName() const;
    QString replyPreview() const;
    bool editVisible() const { return _editTarget.has_value(); }
    QString editPreview() const { return _editTarget ? _editTarget->content() : QString(); }

    Q_INVOKABLE void userEdited(const QString& text, int cursorPosition);
    Q_INVOKABLE void send();
    Q_INVOKABLE void cancelReply();
    Q_INVOKABLE void cancelEdit();
    // The actions other parts of the chat carry out; each asks only while its control is enabled.
    // Kinds: "video", "image", "audio", "document", "camera".
    Q_INVOKABLE void chooseAttachment(const QString& kind);
    Q_INVOKABLE void choosePoll();
    Q_INVOKABLE void chooseLocation();
    Q_INVOKABLE void chooseContact();
    Q_INVOKABLE void chooseSticker();
    Q_INVOKABLE void startRecording();
    // The one-row rule for a capsule `width` wide (every input a binding can follow).
    Q_INVOKABLE bool fitsOneRow(double width, bool stickerShown, bool neon, double textScale) const;

signals:
    void textChanged();
    void cursorPositionChanged();
    void enabledChanged();
    void sendingChanged();
    void editingChanged();
    void sendEnabledChanged();
    void sendLabelChanged();
    void recordVisibleChanged();
    void emojiEnabledChanged();
    void stickerVisibleChanged();
    void stickerEnabledChanged();
    void attachmentVisibleChanged();
    void attachmentMediaAllowedChanged();
    void pollEnabledChanged();
    void locationEnabledChanged();
    void contactEnabledChanged();
    void cameraEnabledChanged();
    void replyVisibleChanged();
    void replySenderNameChanged();
    void replyPreviewChanged();
    void editVisibleChanged();
    void editPreviewChanged();

    void attachmentRequested(const QString& kind);
    void pollRequested();
    void locationRequested();
    void contactRequested();
    void stickerRequested();
    void recordRequested();
    // The field should take the keyboard focus.
    void focusRequested();

private:
    using Self = QPointer<ChatComposerModel>;
    // Everything a send to the outbox was started with; it may act only while all still hold.
    struct SendContext {
        const QObject* outboxController = nullptr;
        std::optional<auth::StoredAuthenticatedSession> owner;
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        config::AppEnvironment environment;
        QString conversationId;
        const QObject* controller = nullptr;
        QString untrimmedText;
        std::optional<ChatMessage> replyTarget;
    };

    bool available() const;
    bool localHistoryEnabled() const;
    bool outboxMatchesAuth() const;
    bool stillCurrent(const SendContext& context) const;
    void syncComposerEdit(const std::optional<ChatMessage>& editTarget);
    void setSending(bool sending);
    void publish();

    static QCoro::Task<void> runSend(Self self);
    static QCoro::Task<void> saveEdit(Self self, QString text);
    static QCoro::Task<void> enqueueLocalText(Self self, QString text);
    static QCoro::Task<void> sendDirect(Self self, QString text);

    Setup _setup;
    Sources _src;
    ChatComposerFlags _flags;
    QString _text;
    int _cursor = 0;
    bool _sending = false;
    // Which send holds `_sending`: a send that is no longer current lets go of it only if no
    // later one took it.
    std::uint64_t _sendSerial = 0;
    int _composerRevision = 0;
    std::optional<QString> _editSyncKey;
    std::optional<ChatMessage> _replyTarget;
    std::optional<ChatMessage> _editTarget;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
