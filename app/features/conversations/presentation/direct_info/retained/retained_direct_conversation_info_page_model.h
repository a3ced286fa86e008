#pragma once

#include "core/models/property_changes.h"
#include "core/platform/app_lifecycle.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::async {
class Clock;
}

namespace trivalo::conversations {

// What the page is bound to, as its opener saw it.
struct RetainedDirectInfoBinding {
    QString conversationId;
    QString otherUserId;
    auth::StoredAuthenticatedSession owner;
    // The history controller the opener used; the page holds only while it is the very same one.
    const QObject* historyController = nullptr;
};

// Whether `auth` still lets the history of `owner` be shown: never once retained history is
// refused or nobody is signed in, always while a sign-in is being restored, and for a signed-in
// state only for the very same user and session.
bool retainedInfoSameOwner(const auth::AuthState& auth, const auth::StoredAuthenticatedSession& owner);

// The info page of a direct conversation built only from the local history, for when the server
// cannot be reached. It sends nothing: what needs the server answers the offline notice. Once its
// binding to the history fails (sign-out, another user or session, another controller, history
// off) it closes for good and shows the unavailable text. While the app is hidden it shows
// nothing.
class RetainedDirectConversationInfoPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat that opens the info")
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(bool archived READ archived NOTIFY archivedChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY canCloseChanged)
    Q_PROPERTY(bool moreActionsShown READ moreActionsShown NOTIFY moreActionsShownChanged)
    Q_PROPERTY(bool encryptionNoteShown READ encryptionNoteShown NOTIFY encryptionNoteShownChanged)
    Q_PROPERTY(bool temporaryMessagesShown READ temporaryMessagesShown NOTIFY temporaryMessagesShownChanged)

public:
    struct Sources {
        std::function<bool()> localHistoryEnabled;
        std::function<auth::AuthState()> auth;
        std::function<LocalHistoryViewState()> history;
        std::function<const QObject*()> historyController;
        // None: no lifecycle is known, which counts as resumed.
        QPointer<platform::AppLifecycle> lifecycle;
        async::Clock* clock = nullptr;
        // "Você está sem internet. Conecte-se e tente novamente.", replacing the notice shown.
        std::function<void()> showOffline;
        // The chat wallpaper page of the owner.
        std::function<void(const QString& userId)> openWallpaper;
        // Completes the page's route with the answer; none: without one.
        std::function<void(std::optional<DirectConversationInfoResult>)> finish;
        // Whether the page's route can be closed (it is not the only one).
        std::function<bool()> canClose;
    };

    RetainedDirectConversationInfoPageModel(RetainedDirectInfoBinding binding, Sources sources,
                                            QObject* parent = nullptr);
    ~RetainedDirectConversationInfoPageModel() override;

    QString conversationId() const { return _binding.conversationId; }
    bool visible() const { return _visible; }
    bool closed() const { return _closed; }
    bool available() const { return _contact.has_value(); }
    QString name() const { return _contact ? _contact->name : QString(); }
    QString avatarUrl() const { return _contact ? _contact->avatarUrl.value_or(QString()) : QString(); }
    QString email() const;
    bool muted() const;
    bool pinned() const { return _summary && _summary->isPinned(); }
    bool archived() const { return _summary && _summary->isArchived(); }
    bool canClose() const { return _sources.canClose && _sources.canClose(); }
    bool moreActionsShown() const { return _moreActionsOpen && shownAndBound(); }
    bool encryptionNoteShown() const { return _encryptionNoteOpen && shownAndBound(); }
    bool temporaryMessagesShown() const { return _temporaryMessagesOpen && shownAndBound(); }

    // Reads the inputs again (the session, the history, the enabled flag changed).
    void refresh();

    // The page's actions; each one does nothing while no conversation is current.
    Q_INVOKABLE void message();
    Q_INVOKABLE void search();
    Q_INVOKABLE void back();
    // Call, video, shared content, starred messages, the mute switch: all need the server.
    Q_INVOKABLE void showConnectionUnavailable();
    Q_INVOKABLE void openWallpaper();
    Q_INVOKABLE void showEncryptionInfo();
    Q_INVOKABLE void closeEncryptionInfo();
    Q_INVOKABLE void showTemporaryMessages();
    Q_INVOKABLE void closeTemporaryMessages();
    Q_INVOKABLE void showMoreActions();
    Q_INVOKABLE void closeMoreActions();
    // A row of the more-actions sheet ("pin", "archive", "clear", "remove", "block").
    Q_INVOKABLE void chooseMoreAction(const QString& id);

signals:
    void visibleChanged();
    void closedChanged();
    void availableChanged();
    void nameChanged();
    void avatarUrlChanged();
    void emailChanged();
    void mutedChanged();
    void pinnedChanged();
    void archivedChanged();
    void canCloseChanged();
    void moreActionsShownChanged();
    void encryptionNoteShownChanged();
    void temporaryMessagesShownChanged();

private:
    // Reads the inputs: sets the closed flag once the binding fails, and finds the contact.
    void evaluate();
    // The conversation while the page is shown and bound (read afresh); none otherwise.
    std::optional<ConversationSummary> current();
    bool shownAndBound() const { return _visible && !_closed && _summary.has_value(); }
    bool bindingHolds() const;
    void onLifecycle(platform::AppLifecycleState state);
    void finish(std::optional<DirectConversationInfoResult> result);

    RetainedDirectInfoBinding _binding;
    Sources _sources;
    bool _visible = true;
    bool _closed = false;
    bool _finished = false;
    bool _moreActionsOpen = false;
    bool _encryptionNoteOpen = false;
    bool _temporaryMessagesOpen = false;
    std::optional<ConversationSummary> _summary;
    std::optional<Contact> _contact;
    models::PropertyChanges _changes{*this};
};

// "/conversations/" + id + "/local-info".
QString retainedDirectConversationInfoRouteName(const QString& conversationId);

}  // namespace trivalo::conversations
