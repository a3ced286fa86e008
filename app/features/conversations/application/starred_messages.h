#pragma once

#include "core/async/completer.h"
#include "core/async/serial_queue.h"
#include "features/conversations/domain/chat_message.h"
#include "trivalo_local_history/local_history_store.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One starred message: its client id ("" when none), conversation, server id ("" when none),
// sender and creation time in milliseconds (UTC, rounded down).
using StarredEntry = history::StarReference;

// Whether an entry names this message of this conversation: by a non-empty server id, or by a
// non-empty client id from the same sender, so a star set on a local copy holds for its server
// copy.
bool starredEntryMatches(const StarredEntry& entry, const QString& conversationId, const ChatMessage& message);
StarredEntry starredEntryFor(const QString& conversationId, const ChatMessage& message);

// The starred messages of all conversations, in one of three forms:
// - in memory (no local history): changes apply at once, in the order starred;
// - durable (an owner's local history): the history is the truth; every change, clear and reload
//   goes through one serial queue, and each change is followed by a full reload, so a star shows
//   only once the history holds it and two changes never interleave;
// - locked (a local history nobody owns yet): empty, unavailable, every change refused.
class StarredMessages final : public QObject {
    Q_OBJECT
public:
    using Read = std::function<QCoro::Task<std::vector<StarredEntry>>()>;
    using Write = std::function<QCoro::Task<void>(StarredEntry entry, bool starred)>;
    using Clear = std::function<QCoro::Task<void>(QString conversationId)>;

    // The memory form.
    StarredMessages();
    static std::shared_ptr<StarredMessages> durable(Read read, Write write, Clear clear);
    static std::shared_ptr<StarredMessages> locked();
    ~StarredMessages() override;

    bool isStarred(const QString& conversationId, const ChatMessage& message) const;
    // Whether the change was applied: false when the store is not available, the message has
    // neither id nor client id or belongs to another conversation, or (durable) the history refused
    // the change or the reload after it failed.
    async::Future<bool> setSelected(const QString& conversationId, const ChatMessage& message, bool starred);
    // Unstars the message if it is starred.
    void remove(const QString& conversationId, const ChatMessage& message);
    // The conversation's entries in store order.
    std::vector<StarredEntry> forConversation(const QString& conversationId) const;
    // Drops the conversation's entries that match none of `messages`; never in the durable form,
    // where the history decides what is gone.
    void removeMissing(const QString& conversationId, const QList<ChatMessage>& messages);
    void clearConversation(const QString& conversationId);
    // Reads the history again (durable form; requests made while one runs fold into one more
    // pass). Answers whether the store is available.
    async::Future<bool> refresh();
    void dispose();

    bool isAvailable() const { return _available; }
    bool isFailed() const { return _failed; }
    bool isActive() const { return _active; }
    // The locked form: nothing can ever be read.
    bool isLocked() const { return !_memory && !_read; }
    bool isDurable() const { return static_cast<bool>(_read); }
    const std::vector<StarredEntry>& entries() const { return _entries; }

signals:
    // The entries of a conversation changed; an empty id: the availability or the whole set did.
    void changed(const QString& conversationId);

private:
    struct Refresh;

    StarredMessages(bool memory, Read read, Write write, Clear clear);
    async::Future<bool> enqueue(std::function<QCoro::Task<void>(QPointer<StarredMessages>)> action);
    static QCoro::Task<bool> runAction(QPointer<StarredMessages> self,
                                       std::function<QCoro::Task<void>(QPointer<StarredMessages>)> action);
    static QCoro::Task<void> load(QPointer<StarredMessages> self);
    static QCoro::Task<void> writeThenLoad(QPointer<StarredMessages> self, StarredEntry entry, bool starred);
    static QCoro::Task<void> clearThenLoad(QPointer<StarredMessages> self, QString conversationId);
    static QCoro::Task<void> refreshLoop(QPointer<StarredMessages> self, std::int64_t serial);
    void replaceEntries(std::vector<StarredEntry> next);

    bool _memory;
    Read _read;
    Write _write;
    Clear _clear;
    bool _available;
    bool _failed = false;
    bool _active = true;
    std::vector<StarredEntry> _entries;
    std::unique_ptr<async::SerialQueue> _queue;
    std::optional<async::Future<bool>> _refreshInFlight;
    std::int64_t _refreshSerial = 0;
    bool _refreshAgain = false;
};

}  // namespace trivalo::conversations
