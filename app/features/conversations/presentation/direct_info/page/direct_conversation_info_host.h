#pragma once

#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"
#include "features/contacts/data/contact_personal_details.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

class DirectInfoPanoramaServices;

// What the direct info page reaches outside itself. The product's host reads the app's
// providers; tests give a fake. `changed` tells the page that something it reads may differ
// (list state, lookup, history, list, contact card); `authChanged` that the session state did.
class DirectConversationInfoHost : public QObject {
    Q_OBJECT

public:
    struct HistoryStatus {
        bool reading = false;
        bool issue = false;
        std::optional<auth::StoredAuthenticatedSession> identity;
    };

    using QObject::QObject;

    // ---- reads ----
    virtual bool apiMode() const = 0;
    virtual auth::AuthState authState() const = 0;
    // None outside API mode or without a session.
    virtual DirectConversationLifecycleRepository* repository() = 0;
    virtual bool localHistoryEnabled() const = 0;
    // The history's conversation with the history enabled; else the list's direct one, once the
    // list exists.
    virtual std::optional<Conversation> localConversation(const QString& conversationId) = 0;
    virtual HistoryStatus historyStatus() = 0;
    // The loaded contact card of the peer; none while it loads, failed or was never saved. Asking
    // keeps the card followed for the page's life.
    virtual std::optional<contacts::ContactPersonalDetails> personalDetails(const QString& peerUserId) = 0;
    // Reads the card, afresh when `fresh` (after it was saved).
    virtual QCoro::Task<std::optional<contacts::ContactPersonalDetails>> readPersonalDetails(QString peerUserId,
                                                                                             bool fresh) = 0;
    // The user's conversation list, for the group sheet.
    virtual ConversationsState conversationList() = 0;
    virtual void reloadConversationList() = 0;

    // ---- changes that are not list state ----
    virtual QCoro::Task<void> saveConversationContact(QString conversationId) = 0;
    virtual QCoro::Task<void> addGroupMember(QString groupId, QString userId) = 0;

    // ---- navigation and notices ----
    virtual bool canPop() = 0;
    // Completes the page's route with the answer.
    virtual void pop(std::optional<DirectConversationInfoResult> result) = 0;
    virtual void popToFirst() = 0;
    virtual void showNotice(const QString& text) = 0;
    // A notice that stays until dismissed, with one action.
    virtual void showPersistentNotice(const QString& text, const QString& actionLabel,
                                      std::function<void()> action) = 0;
    virtual void openReport(const QString& conversationId) = 0;
    // True when the card was sent.
    virtual QCoro::Task<bool> openContactShare(QString contactUserId, std::function<bool()> isCurrent) = 0;
    virtual void openStarred(const Conversation& conversation) = 0;
    virtual void openSharedContent(const QString& conversationId, bool storageMode) = 0;
    virtual void openGroupCreation(const Contact& contact) = 0;
    virtual QCoro::Task<void> openPersonalEditor(QString contactUserId, QString contactName,
                                                 contacts::ContactPersonalDetails details) = 0;
    // The chat wallpaper page of the signed-in user.
    virtual void openWallpaper(const QString& userId) = 0;
    // The call tone picker over the page; false where there is none to open.
    virtual bool openCallTonePicker() { return false; }

    // ---- the panorama layout ----
    // The calls and presences that layout reads; none: no calls can start and no presence shows.
    virtual DirectInfoPanoramaServices* panoramaServices() { return nullptr; }

signals:
    void changed();
    void authChanged();
};

}  // namespace trivalo::conversations
