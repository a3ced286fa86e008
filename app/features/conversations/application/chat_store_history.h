#pragma once

#include "core/session/stored_authenticated_session.h"
#include "features/conversations/application/local_history_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// What the durable drafts and stars need of the local history: whose history is shown and how far
// it has moved, and the owner-checked store calls. The stores' provider builds on this rather than
// on the controller itself so that their rules can be driven without a real history.
class ChatStoreHistory : public QObject {
    Q_OBJECT
public:
    using Owner = auth::StoredAuthenticatedSession;

    struct View {
        std::optional<Owner> identity;
        std::int64_t localRevision = 0;
        std::optional<QString> issue;
        friend bool operator==(const View&, const View&) = default;
    };

    virtual View view() const = 0;
    virtual QCoro::Task<std::map<QString, QString>> readConversationDrafts(Owner owner) = 0;
    virtual QCoro::Task<void> writeConversationDraft(Owner owner, QString conversationId, QString text) = 0;
    virtual QCoro::Task<std::vector<history::StarReference>> readStars(Owner owner) = 0;
    virtual QCoro::Task<void> setStar(Owner owner, history::StarReference star, bool starred) = 0;
    virtual QCoro::Task<void> clearStars(Owner owner, QString conversationId) = 0;

signals:
    // After every change of `view()`.
    void viewChanged();
};

// The history controller as the stores see it. A call made after the controller has gone fails
// with "session_changed", as a call on a closed history would.
class ControllerChatStoreHistory final : public ChatStoreHistory {
    Q_OBJECT
public:
    explicit ControllerChatStoreHistory(LocalHistoryController& controller);

    View view() const override;
    QCoro::Task<std::map<QString, QString>> readConversationDrafts(Owner owner) override;
    QCoro::Task<void> writeConversationDraft(Owner owner, QString conversationId, QString text) override;
    QCoro::Task<std::vector<history::StarReference>> readStars(Owner owner) override;
    QCoro::Task<void> setStar(Owner owner, history::StarReference star, bool starred) override;
    QCoro::Task<void> clearStars(Owner owner, QString conversationId) override;

private:
    QPointer<LocalHistoryController> _controller;
    View _view;
};

}  // namespace trivalo::conversations
