#pragma once

#include "core/models/property_changes.h"
#include "core/navigation/route.h"
#include "features/conversations/presentation/conversation_confirmations.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// What a direct conversation's info page answers when it closes: the user removed the
// conversation from the list, or asked for the in-chat search.
enum class DirectConversationInfoResult { removed, search };

QString toWire(DirectConversationInfoResult result);
// None for anything else an info route completes with (the back action completes with nothing).
std::optional<DirectConversationInfoResult> directConversationInfoResultFrom(const QVariant& value);

// What the info page shows until it has loaded the peer's profile.
struct DirectConversationIdentityFallback {
    QString name;
    std::optional<QString> avatarUrl;
    friend bool operator==(const DirectConversationIdentityFallback&, const DirectConversationIdentityFallback&) = default;
};

struct DirectConversationInfoRouteArgs {
    QString conversationId;
    QString peerUserId;
    DirectConversationIdentityFallback fallback;
    friend bool operator==(const DirectConversationInfoRouteArgs&, const DirectConversationInfoRouteArgs&) = default;
};

// "/conversations/" + id + "/info": the route's name, which the route observers see.
QString directConversationInfoRouteName(const QString& conversationId);

// The retained (offline) info page as far as the chat needs one: the person's name and the two
// answers the chat acts on. The live page is DirectConversationInfoPageModel.
class DirectConversationInfoStandInModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat that opens the info")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool retained READ retained CONSTANT)
    Q_PROPERTY(bool removing READ removing NOTIFY removingChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY canRemoveChanged)
    Q_PROPERTY(bool canBrowse READ canBrowse CONSTANT)
    Q_PROPERTY(trivalo::conversations::DeleteDirectConversationsDialogModel* deleteDialog READ deleteDialog CONSTANT)

public:
    struct Steps {
        // Completes the page's route with the answer (the route's own pop); none: the back action.
        std::function<void(std::optional<DirectConversationInfoResult>)> finish;
        // Asks in the page's dialog and removes the conversation from the user's lists; true when
        // it was removed. `screen` is the page: once it is gone the removal shows nothing. None:
        // the page offers no removal.
        std::function<QCoro::Task<bool>(QObject* screen, DeleteDirectConversationsDialogModel* dialog)> remove;
        // Opens what was sent in the conversation, as a browser or to free space; none: the page
        // offers neither.
        std::function<void(bool storageMode)> openSharedContent;
    };

    DirectConversationInfoStandInModel(DirectConversationInfoRouteArgs args, bool retained, Steps steps,
                                    QObject* parent = nullptr);

    const DirectConversationInfoRouteArgs& args() const { return _args; }
    QString title() const;
    QString avatarUrl() const { return _args.fallback.avatarUrl.value_or(QString()); }
    // Built from the local history while the server cannot be reached.
    bool retained() const { return _retained; }
    bool removing() const { return _removing; }
    bool canRemove() const { return static_cast<bool>(_steps.remove) && !_removing; }
    DeleteDirectConversationsDialogModel* deleteDialog() const { return _deleteDialog.get(); }
    bool canBrowse() const { return static_cast<bool>(_steps.openSharedContent); }

    Q_INVOKABLE void search();
    // One removal at a time; the page answers "removed" only for a removal that happened.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openSharedContent(bool storageMode);

signals:
    void titleChanged();
    void avatarUrlChanged();
    void removingChanged();
    void canRemoveChanged();

private:
    static QCoro::Task<void> runRemoval(QPointer<DirectConversationInfoStandInModel> self);
    void finish(std::optional<DirectConversationInfoResult> result);

    DirectConversationInfoRouteArgs _args;
    bool _retained = false;
    Steps _steps;
    bool _removing = false;
    bool _finished = false;
    std::unique_ptr<DeleteDirectConversationsDialogModel> _deleteDialog;
    models::PropertyChanges _changes{*this};
};

// The page built from the local history, for now over the stand-in; its route arguments also
// carry the conversation id as `conversationId`.
navigation::Route retainedDirectConversationInfoRoute(const DirectConversationInfoRouteArgs& args,
                                                      DirectConversationInfoStandInModel* model);

}  // namespace trivalo::conversations
