/*
 * Runs the message sheet from opening to the finished action. Opening reads the page's sources
 * into one snapshot, which feeds the properties and later the action; a coroutine then waits on a
 * completer that a choice, a dismissal, a newer sheet or the destructor completes. After the wait
 * the snapshot's session and environment are compared with the present ones before anything is
 * carried out. The pending completer is what makes the sheet open, while the snapshot stays after
 * closing until the next opening replaces it.
 */
#include "features/conversations/presentation/chat/actions/message_action_sheet_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/application/pinned_messages.h"
#include "features/conversations/application/preferred_reaction.h"
#include "features/conversations/application/starred_messages.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(messageActionsLog, "trivalo.chat.actions")

namespace trivalo::conversations {

namespace {

using Kind = MessageActionKind;

// Calls a source if the page supplied one, else gives the fallback. An unset source therefore acts
// as a plain answer: without `mounted`, for example, the sheet does not open. The call and the
// fallback must share a common type, which is why callers spell out empty optionals and null
// pointers.
template <class F, class... Args>
auto ask(const std::function<F>& source, auto fallback, Args&&... args) {
    return source ? source(std::forward<Args>(args)...) : fallback;
}

}  // namespace

MessageActionSheetModel::MessageActionSheetModel(Sources sources, std::unique_ptr<DefaultReactionPickerModel> picker,
                                                 QObject* parent)
    : QObject(parent), _src(std::move(sources)), _picker(std::move(picker)) {
    // Parented as well, so QML never takes the picker for its own.
    if (_picker) _picker->setParent(this);
    // The emoji is the row's id, so a changed label belongs to the same row.
    _quick = std::make_unique<models::IdListModelOf<QuickReactionItem>>(
        [](const QuickReactionItem& item) { return item.emoji; },
        std::vector<models::IdListModelOf<QuickReactionItem>::Role>{
            {"emoji", [](const QuickReactionItem& item) { return QVariant(item.emoji); }},
            {"label", [](const QuickReactionItem& item) { return QVariant(item.label); }}});
    // The picker follows the preferred reaction: an answer that arrives while the sheet is open
    // puts it in front of the defaults there too.
    if (_picker) {
        connect(_picker.get(), &DefaultReactionPickerModel::currentEmojiChanged, this,
                [this] { refreshQuickReactions(); });
    }
    // The reactions' spoken labels are a pair of their own: they follow the language by hand.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            [this] { fillQuickReactions(); });
    _changes.start();
}

MessageActionSheetModel::~MessageActionSheetModel() {
    // Whoever waits for the sheet must not wait for one that is gone.
    if (_pending && !_pending->isCompleted()) _pending->complete(std::nullopt);
}

QString MessageActionSheetModel::identity() const { return _shown ? chatMessageIdentity(_shown->message) : QString(); }

void MessageActionSheetModel::fillQuickReactions() {
    // With no snapshot or a deleted message the list stays empty, and setting it clears the rows
    // of an earlier message.
    std::vector<QuickReactionItem> items;
    if (_shown && !_shown->deleted) {
        const bool english = localization::UiLanguage::instance().english();
        for (const QString& emoji : _shown->reactions) items.push_back({emoji, quickReactionLabel(emoji, english)});
    }
    _quick->setItems(std::move(items));
}

void MessageActionSheetModel::refreshQuickReactions() {
    if (!_pending || !_shown) return;
    try {
        // The new list is assigned only after the source has answered, so an exception leaves the
        // reactions already on show.
        _shown->reactions = quickReactionEmojis(ask(_src.preferredReaction, std::optional<QString>()));
    } catch (const std::exception& error) {
        qCWarning(messageActionsLog) << "the preferred reaction is out of reach:" << error.what();
        return;
    }
    fillQuickReactions();
}

// This is a plain function that returns the task of `run`, not a coroutine. The sources are thus
// read during the call itself, and refusals and exceptions end in a task with no context, which
// completes without opening anything.
QCoro::Task<void> MessageActionSheetModel::showMessageActions(ChatMessage message) {
    std::optional<Context> context;
    try {
        if (!ask(_src.mounted, false) || ask(_src.deletingOrSelecting, false)) return run(nullptr, {});
        const bool deleted = isDeletedChatMessage(message);
        const bool deletable = ask(_src.canDeleteMessage, false, message);
        // A deleted message keeps only its deletion, and only where that is allowed.
        if (deleted && !deletable) return run(nullptr, {});
        Context c{message};
        c.deleted = deleted;
        c.deletable = deletable;
        // Identity and environment are kept for `stillCurrent`, which compares them once the user
        // has chosen.
        c.identity = ask(_src.sessionIdentity, std::optional<auth::AuthenticatedSessionIdentity>());
        c.environment = ask(_src.environment, config::AppEnvironment{});
        c.conversationId = ask(_src.conversationId, QString());
        // The edit rule below judges this shown text, which may differ from the message's stored
        // content when the page supplies its own.
        c.text = _src.text ? _src.text(message) : message.content();
        c.forwardable = !deleted && ask(_src.forwardable, false, message);
        c.editable = canEditChatMessage(message, c.text, deleted, ask(_src.hasOutboxRecord, false, message),
                                        ask(_src.controllerUserId, std::optional<QString>()));
        c.starredStore = ask(_src.starredMessages, std::shared_ptr<StarredMessages>());
        c.starred = c.starredStore && c.starredStore->isStarred(c.conversationId, message);
        // A locked store can still report the message as starred, but the sheet then does not
        // offer to change it.
        c.starAvailable = c.starredStore && !c.starredStore->isLocked();
        const std::shared_ptr<PinnedMessages> pins = ask(_src.pinnedMessages, std::shared_ptr<PinnedMessages>());
        c.pinned = pins && pins->isPinned(c.conversationId, message);
        // Read without waiting: until the first answer (or after a failed one) the defaults show.
        c.reactions = quickReactionEmojis(ask(_src.preferredReaction, std::optional<QString>()));
        context = std::move(c);
    } catch (const std::exception& error) {
        qCWarning(messageActionsLog) << "the message sheet could not open:" << error.what();
        return run(nullptr, {});
    }
    return run(Self(this), std::move(context));
}

// Static, with a guarded pointer as argument, because the model can be destroyed while the
// coroutine waits. After a wait `self` has to be tested before it is used.
QCoro::Task<void> MessageActionSheetModel::run(Self self, std::optional<Context> context) {
    if (!self || !context) co_return;
    // The earlier sheet's coroutine hears "no choice" and ends without acting, so at most one
    // sheet waits at a time.
    if (self->_pending) self->close(std::nullopt);
    async::Completer<std::optional<MessageActionKey>> choice;
    // The member and the local are copies of one completer: `close` completes the member's copy,
    // and the wait below relies on that reaching the local's future.
    self->_pending = choice;
    self->_shown = *context;
    // The rows are filled before the changes are published, so whoever reacts to the opening finds
    // this message's reactions.
    self->fillQuickReactions();
    self->_changes.publish();

    const std::optional<MessageActionKey> key = co_await choice.future();
    // The order matters: the destructor also completes the choice, so `self` may be null here and
    // must be tested before `stillCurrent` is called on it.
    if (!self || !key || !self->stillCurrent(*context)) co_return;
    auto carried = carryOut(self, std::move(*context), *key);
    co_await carried;
}

// A source that throws counts as "moved on": the choice is dropped rather than carried out under
// an unknown session.
bool MessageActionSheetModel::stillCurrent(const Context& context) const {
    try {
        return ask(_src.mounted, false) &&
               ask(_src.sessionIdentity, std::optional<auth::AuthenticatedSessionIdentity>()) == context.identity &&
               ask(_src.environment, config::AppEnvironment{}) == context.environment;
    } catch (const std::exception& error) {
        qCWarning(messageActionsLog) << "the message sheet could not check its context:" << error.what();
        return false;
    }
}

QCoro::Task<void> MessageActionSheetModel::carryOut(Self self, Context context, MessageActionKey key) {
    const QString messageIdentity = chatMessageIdentity(context.message);
    switch (key.kind) {
    case Kind::customizeReaction:
        if (DefaultReactionPickerModel* picker = self->_picker.get()) {
            auto shown = picker->show();
            co_await shown;
        }
        co_return;
    case Kind::react:
        // A refusal (no server id yet, no user) changes nothing and says nothing.
        if (self->_src.addOrReplaceReaction) self->_src.addOrReplaceReaction(key.emoji, messageIdentity);
        co_return;
    case Kind::reply: {
        // Asked before the reply starts, so that whatever `startReply` does to the edit target
        // cannot change the answer.
        const bool editing = ask(self->_src.hasEditTarget, false);
        if (self->_src.startReply) self->_src.startReply(context.message);
        // The composer held the edit's text: the reply must not start from it.
        if (editing) {
            if (self->_src.resetEditSync) self->_src.resetEditSync();
            if (self->_src.clearComposer) self->_src.clearComposer();
        }
        // As for an edit, the answer is typed next: keys must reach the composer, not the list.
        if (self->_src.focusComposer) self->_src.focusComposer();
        co_return;
    }
    case Kind::forward:
        if (self->_src.startMessageSelection) self->_src.startMessageSelection(context.message, context.deleted);
        co_return;
    case Kind::edit:
        if (self->_src.focusComposer) self->_src.focusComposer();
        if (self->_src.resetEditSync) self->_src.resetEditSync();
        if (self->_src.startEdit) self->_src.startEdit(context.message, context.deleted);
        co_return;
    case Kind::remove:
        if (self->_src.confirmDeleteMessage) {
            auto confirming = self->_src.confirmDeleteMessage(context.message);
            co_await confirming;
        }
        co_return;
    case Kind::star: {
        // This shared pointer keeps the store alive through the wait, even if the page switches to
        // another one.
        const std::shared_ptr<StarredMessages> store = context.starredStore;
        // Another owner's store meanwhile: the star belonged to the one the sheet showed.
        if (!store || ask(self->_src.starredMessages, std::shared_ptr<StarredMessages>()) != store) co_return;
        // The target comes from the snapshot: a message shown without a star is asked to be
        // starred, even if its state changed while the sheet was open.
        const async::Future<bool> selecting = store->setSelected(context.conversationId, context.message, !context.starred);
        const bool applied = co_await selecting;
        // The notice is only for a failure the page can still show, so the model, the page and the
        // store are checked again after the wait.
        if (applied || !self || !ask(self->_src.mounted, false)) co_return;
        if (ask(self->_src.starredMessages, std::shared_ptr<StarredMessages>()) != store) co_return;
        if (self->_src.showNotice) {
            self->_src.showNotice(localization::translate(QString::fromUtf8(message_action_texts::starFailed)));
        }
        co_return;
    }
    case Kind::togglePinned:
        if (const std::shared_ptr<PinnedMessages> pins = ask(self->_src.pinnedMessages, std::shared_ptr<PinnedMessages>())) {
            pins->toggle(context.conversationId, context.message);
        }
        co_return;
    }
}

// Applies the conditions that show the rows to the key itself, so a key passed in by other means
// cannot reach a hidden action. On a deleted message only the deletion can pass; "reaction:👍"
// passes only if 👍 is among the snapshot's reactions.
bool MessageActionSheetModel::offered(const MessageActionKey& key) const {
    if (!_shown) return false;
    switch (key.kind) {
    case Kind::react: return reactionsShown() && _shown->reactions.contains(key.emoji);
    case Kind::customizeReaction:
    case Kind::reply: return reactionsShown();
    case Kind::forward: return forwardShown();
    case Kind::edit: return editShown();
    case Kind::remove: return deleteShown();
    case Kind::star: return reactionsShown() && starAvailable();
    case Kind::togglePinned: return reactionsShown();
    }
    return false;
}

void MessageActionSheetModel::choose(const QString& key) {
    const std::optional<MessageActionKey> parsed = MessageActionKey::parse(key);
    // The sheet stays open on a refused key: "edit" on a message that is not editable leaves the
    // choice pending.
    if (!_pending || !parsed || !offered(*parsed)) return;
    close(parsed);
}

void MessageActionSheetModel::dismiss() {
    if (_pending) close(std::nullopt);
}

void MessageActionSheetModel::close(std::optional<MessageActionKey> key) {
    // The completer is taken out and the member reset before completion, because completing may
    // resume the waiting coroutine. Code that runs then sees a closed sheet, and a sheet it opens
    // is not wiped by this call. The reset is needed because a moved-from optional still holds a
    // value.
    std::optional<async::Completer<std::optional<MessageActionKey>>> pending = std::move(_pending);
    _pending.reset();
    _changes.publish();
    if (pending && !pending->isCompleted()) pending->complete(std::move(key));
}

}  // namespace trivalo::conversations
