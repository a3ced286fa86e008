/*
 * Keeps the pinned subset of the displayed messages and a stored index that says which one the bar
 * shows. New messages replace the subset but leave the index alone; the getters wrap it to the
 * current count on each read. Stepping moves the index, and a tap sends the shown message's
 * identity out as a signal.
 */
#include "features/conversations/presentation/chat/header/pinned_messages_bar_model.h"

#include "core/localization/ui_language.h"

namespace trivalo::conversations {

namespace {

// The % operator keeps the sign of the dividend, so stepping back from the first of three gives -1
// % 3 = -1, which becomes 2, the last. The count must be above zero; callers check for an empty
// list first.
int floorModulo(int value, int count) {
    const int rest = value % count;
    return rest < 0 ? rest + count : rest;
}

}  // namespace

PinnedMessagesBarModel::PinnedMessagesBarModel(ContentOf contentOf, QObject* parent)
    : QObject(parent), _contentOf(std::move(contentOf)) {
    _changes.start();
}

PinnedMessagesBarModel::~PinnedMessagesBarModel() = default;

void PinnedMessagesBarModel::setMessages(const QList<ChatMessage>& displayed, const IsPinned& isPinned) {
    QList<ChatMessage> pinned;
    // Without a test nothing counts as pinned, and the list becomes empty.
    if (isPinned) {
        for (const ChatMessage& message : displayed) {
            if (isPinned(message)) pinned.append(message);
        }
    }
    _pinned = std::move(pinned);
    _changes.publish();
}

void PinnedMessagesBarModel::setSearching(bool searching) {
    _searching = searching;
    _changes.publish();
}

// With an index of 4 and three pins left this reads 1; if the list grows back to five before a
// step, it reads 4 again.
int PinnedMessagesBarModel::position() const { return _pinned.isEmpty() ? 0 : floorModulo(_index, count()); }

const ChatMessage* PinnedMessagesBarModel::shownMessage() const {
    // Points into _pinned, so it must not be kept past the next setMessages.
    return _pinned.isEmpty() ? nullptr : &_pinned.at(position());
}

QString PinnedMessagesBarModel::text() const {
    const ChatMessage* message = shownMessage();
    if (!message) return {};
    const QString content = _contentOf ? _contentOf(*message) : message->content();
    // The plural reads the same for one pinned message.
    const QString joiner = localization::UiLanguage::instance().english() ? QStringLiteral(" pinned messages: ")
                                                                           : QStringLiteral(" mensagens fixadas: ");
    return QString::number(count()) + joiner + content;
}

QString PinnedMessagesBarModel::positionText() const {
    if (_pinned.isEmpty()) return {};
    return QStringLiteral("%1/%2").arg(position() + 1).arg(count());
}

void PinnedMessagesBarModel::step(int by) {
    if (_pinned.isEmpty()) return;
    // Here the wrapped value is stored: from index 4 with three pins, shown as position 1, next
    // stores 5 modulo 3 = 2.
    _index = floorModulo(_index + by, count());
    _changes.publish();
}

void PinnedMessagesBarModel::activate() {
    if (const ChatMessage* message = shownMessage()) emit jumpRequested(chatIdentity(*message));
}

QString PinnedMessagesBarModel::chatIdentity(const ChatMessage& message) {
    return message.clientId().isEmpty() ? message.id() : message.clientId();
}

}  // namespace trivalo::conversations
