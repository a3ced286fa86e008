#pragma once

#include "core/async/completer.h"
#include "core/config/app_environment.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/actions/default_reaction_picker_model.h"
#include "features/conversations/presentation/chat/actions/message_action_rules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

class StarredMessages;
class PinnedMessages;

// One quick reaction of the sheet.
struct QuickReactionItem {
    QString emoji;
    QString label;  // what the screen reader says
    friend bool operator==(const QuickReactionItem&, const QuickReactionItem&) = default;
};

// The sheet a long press opens on a message of the chat (one outside the outbox): what it offers
// for the message as it stood when it opened, and what the page does with the choice. Everything
// it reads and acts through comes from the page as `Sources`, so tests drive it without a window.
// A choice counts only while the page is there and the session identity and the configuration
// are the ones it opened under; a choice made after either moved on is dropped without a word.
class MessageActionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its message sheet")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    // The message identity the rows' keys end with.
    Q_PROPERTY(QString identity READ identity NOTIFY identityChanged)
    Q_PROPERTY(bool reactionsShown READ reactionsShown NOTIFY reactionsShownChanged)
    Q_PROPERTY(trivalo::models::IdListModel* quickReactions READ quickReactions CONSTANT)
    Q_PROPERTY(bool forwardShown READ forwardShown NOTIFY forwardShownChanged)
    Q_PROPERTY(bool editShown READ editShown NOTIFY editShownChanged)
    Q_PROPERTY(bool deleteShown READ deleteShown NOTIFY deleteShownChanged)
    Q_PROPERTY(bool starred READ starred NOTIFY starredChanged)
    Q_PROPERTY(bool starAvailable READ starAvailable NOTIFY starAvailableChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(trivalo::conversations::DefaultReactionPickerModel* picker READ picker CONSTANT)

public:
    struct Sources {
        template <class F>
        using Fn = std::function<F>;
        // The page is still shown; a deletion or a selection in progress holds the sheet back.
        Fn<bool()> mounted;
        Fn<bool()> deletingOrSelecting;
        Fn<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
        Fn<config::AppEnvironment()> environment;
        Fn<QString()> conversationId;
        // The text the message shows, and whether the outbox still holds it.
        Fn<QString(const ChatMessage&)> text;
        Fn<bool(const ChatMessage&)> hasOutboxRecord;
        // The messages controller's own idea of the user (none when it does not know one).
        Fn<std::optional<QString>()> controllerUserId;
        Fn<std::optional<QString>()> preferredReaction;

        // The deletion and the selection are the page's: whether a message may be deleted (a
        // deleted one included), the confirmation, whether it forwards, and the selection start.
        Fn<bool(const ChatMessage&)> canDeleteMessage;
        Fn<QCoro::Task<void>(ChatMessage message)> confirmDeleteMessage;
        Fn<bool(const ChatMessage&)> forwardable;
        Fn<void(const ChatMessage& message, bool deleted)> startMessageSelection;

        Fn<std::shared_ptr<StarredMessages>()> starredMessages;
        Fn<std::shared_ptr<PinnedMessages>()> pinnedMessages;

        // The messages controller in force now.
        Fn<bool(const QString& emoji, const QString& messageIdentity)> addOrReplaceReaction;
        Fn<bool()> hasEditTarget;
        Fn<void(const ChatMessage& message)> startReply;
        Fn<void(const ChatMessage& message, bool deleted)> startEdit;
        // The composer: the edit it loaded no longer counts, its text, its focus.
        Fn<void()> resetEditSync;
        Fn<void()> clearComposer;
        Fn<void()> focusComposer;

        Fn<void(const QString& text)> showNotice;
    };

    // `picker` (may be none) is the default-reaction picker "Escolher reação padrão" opens.
    MessageActionSheetModel(Sources sources, std::unique_ptr<DefaultReactionPickerModel> picker,
                            QObject* parent = nullptr);
    ~MessageActionSheetModel() override;

    // Opens the sheet for `message` when the page allows one, waits for the choice and carries it
    // out; completes once that is done. A sheet still open is closed without a choice first.
    QCoro::Task<void> showMessageActions(ChatMessage message);

    bool open() const { return _pending.has_value(); }
    QString identity() const;
    bool reactionsShown() const { return _shown && !_shown->deleted; }
    models::IdListModel* quickReactions() const { return _quick.get(); }
    const std::vector<QuickReactionItem>& quickReactionItems() const { return _quick->items(); }
    bool forwardShown() const { return reactionsShown() && _shown->forwardable; }
    bool editShown() const { return reactionsShown() && _shown->editable; }
    bool deleteShown() const { return _shown && _shown->deletable; }
    bool starred() const { return _shown && _shown->starred; }
    bool starAvailable() const { return _shown && _shown->starAvailable; }
    bool pinned() const { return _shown && _shown->pinned; }
    DefaultReactionPickerModel* picker() const { return _picker.get(); }

    // A row of the sheet: closes it with that key ("reaction:👍", "reply" …). A key the sheet does
    // not offer for this message does nothing.
    Q_INVOKABLE void choose(const QString& key);
    // Escape, a tap outside, the drag handle: closes without a choice.
    Q_INVOKABLE void dismiss();

signals:
    void openChanged();
    void identityChanged();
    void reactionsShownChanged();
    void forwardShownChanged();
    void editShownChanged();
    void deleteShownChanged();
    void starredChanged();
    void starAvailableChanged();
    void pinnedChanged();

private:
    using Self = QPointer<MessageActionSheetModel>;
    // What the page captured when the sheet opened.
    struct Context {
        ChatMessage message;
        bool deleted = false;
        std::optional<auth::AuthenticatedSessionIdentity> identity;
        config::AppEnvironment environment;
        QString conversationId;
        QString text;
        bool forwardable = false;
        bool editable = false;
        bool deletable = false;
        std::shared_ptr<StarredMessages> starredStore;
        bool starred = false;
        bool starAvailable = false;
        bool pinned = false;
        QStringList reactions;
    };

    bool offered(const MessageActionKey& key) const;
    bool stillCurrent(const Context& context) const;
    void close(std::optional<MessageActionKey> key);
    void fillQuickReactions();
    // The preferred reaction arrived or moved while the sheet is open.
    void refreshQuickReactions();
    static QCoro::Task<void> run(Self self, std::optional<Context> context);
    static QCoro::Task<void> carryOut(Self self, Context context, MessageActionKey key);

    Sources _src;
    std::unique_ptr<DefaultReactionPickerModel> _picker;
    std::unique_ptr<models::IdListModelOf<QuickReactionItem>> _quick;
    std::optional<Context> _shown;
    std::optional<async::Completer<std::optional<MessageActionKey>>> _pending;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
