/*
 * Keeps the starred entries in `_entries` and changes them along one of two paths. Without a read
 * function a change edits the list directly and emits `changed`. With one, enqueue() passes the
 * work to runAction(), which awaits the write or clear and then load(), whose result
 * replaceEntries() puts in place. Coroutines hold the object through a QPointer and test it
 * together with `_active` after an await, so a result that arrives after disposal is not applied.
 */
#include "features/conversations/application/starred_messages.h"

#include "base/exception.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

namespace trivalo::conversations {

namespace {

Q_LOGGING_CATEGORY(starsLog, "trivalo.stars")

QSet<QString> conversationsOf(const std::vector<StarredEntry>& entries) {
    QSet<QString> ids;
    for (const StarredEntry& entry : entries) ids.insert(entry.conversationId);
    return ids;
}

std::vector<StarredEntry> entriesOf(const std::vector<StarredEntry>& entries, const QString& conversationId) {
    std::vector<StarredEntry> found;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(found),
                 [&](const StarredEntry& entry) { return entry.conversationId == conversationId; });
    return found;
}

}  // namespace

bool starredEntryMatches(const StarredEntry& entry, const QString& conversationId, const ChatMessage& message) {
    if (entry.conversationId != conversationId) return false;
    // Local messages without a server id all carry an empty one; without the emptiness test, two
    // unrelated ones would match each other.
    if (!message.id().isEmpty() && message.id() == entry.messageId) return true;
    return !entry.clientId.isEmpty() && entry.clientId == message.clientId() && entry.senderId == message.senderId();
}

StarredEntry starredEntryFor(const QString& conversationId, const ChatMessage& message) {
    // Filled by position, so the order of these values has to follow that of the fields in
    // StarredEntry.
    return {conversationId, message.id(), message.clientId(), message.senderId(),
            message.createdAt().millisecondsSinceEpoch()};
}

StarredMessages::StarredMessages() : StarredMessages(true, {}, {}, {}) {}

// Availability starts out equal to `memory`: the memory form is usable at once, the durable form
// only after its first successful load, and the locked form never, since it has no read function
// to load with.
StarredMessages::StarredMessages(bool memory, Read read, Write write, Clear clear)
    : _memory(memory),
      _read(std::move(read)),
      _write(std::move(write)),
      _clear(std::move(clear)),
      _available(memory),
      _queue(std::make_unique<async::SerialQueue>()) {}

std::shared_ptr<StarredMessages> StarredMessages::durable(Read read, Write write, Clear clear) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<StarredMessages>(new StarredMessages(false, std::move(read), std::move(write), std::move(clear)));
}

std::shared_ptr<StarredMessages> StarredMessages::locked() {
    return std::shared_ptr<StarredMessages>(new StarredMessages(false, {}, {}, {}));
}

// A QPointer to this object stays set until ~QObject runs, after the members are destroyed; the
// flag is what turns away an action that gets its turn in between.
StarredMessages::~StarredMessages() { _active = false; }

bool StarredMessages::isStarred(const QString& conversationId, const ChatMessage& message) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const StarredEntry& entry) { return starredEntryMatches(entry, conversationId, message); });
}

async::Future<bool> StarredMessages::setSelected(const QString& conversationId, const ChatMessage& message,
                                                 bool starred) {
    if (!_available || !_active || message.conversationId() != conversationId ||
        (message.id().isEmpty() && message.clientId().isEmpty())) {
        return async::Future<bool>::ready(false);
    }
    // Built before queueing, so the queued action owns its data and does not rely on the caller's
    // message staying alive.
    const StarredEntry entry = starredEntryFor(conversationId, message);
    if (_read) {
        return enqueue([entry, starred](QPointer<StarredMessages> self) {
            return writeThenLoad(std::move(self), entry, starred);
        });
    }
    // Erasing first prevents duplicates and refreshes the stored ids. With A, B held, starring A
    // again gives B, A.
    std::erase_if(_entries, [&](const StarredEntry& held) { return starredEntryMatches(held, conversationId, message); });
    if (starred) _entries.push_back(entry);
    emit changed(conversationId);
    return async::Future<bool>::ready(true);
}

void StarredMessages::remove(const QString& conversationId, const ChatMessage& message) {
    if (isStarred(conversationId, message)) setSelected(conversationId, message, false);
}

std::vector<StarredEntry> StarredMessages::forConversation(const QString& conversationId) const {
    return entriesOf(_entries, conversationId);
}

void StarredMessages::removeMissing(const QString& conversationId, const QList<ChatMessage>& messages) {
    if (_read || !_active) return;
    // An empty `messages` matches nothing, so every entry of this conversation is dropped.
    const auto dropped = std::erase_if(_entries, [&](const StarredEntry& entry) {
        return entry.conversationId == conversationId &&
               std::none_of(messages.begin(), messages.end(), [&](const ChatMessage& message) {
                   return starredEntryMatches(entry, conversationId, message);
               });
    });
    if (dropped > 0) emit changed(conversationId);
}

void StarredMessages::clearConversation(const QString& conversationId) {
    if (!_active) return;
    // Unlike setSelected(), this does not ask for `_available`, so a durable clear is queued even
    // after a failed load. The locked form falls through to its empty list and emits nothing.
    if (_read) {
        enqueue([conversationId](QPointer<StarredMessages> self) { return clearThenLoad(std::move(self), conversationId); });
        return;
    }
    const auto dropped =
        std::erase_if(_entries, [&](const StarredEntry& entry) { return entry.conversationId == conversationId; });
    if (dropped > 0) emit changed(conversationId);
}

async::Future<bool> StarredMessages::refresh() {
    // With nothing to read, the memory form answers true until disposed and the locked form
    // answers false.
    if (!_read || !_active) return async::Future<bool>::ready(_active && _available);
    if (_refreshInFlight) {
        // The running loop sees the flag and makes one more pass before the shared future
        // completes, so this caller's answer covers a read begun after its request.
        _refreshAgain = true;
        return *_refreshInFlight;
    }
    const std::int64_t serial = ++_refreshSerial;
    _refreshInFlight = enqueue([serial](QPointer<StarredMessages> self) { return refreshLoop(std::move(self), serial); });
    return *_refreshInFlight;
}

void StarredMessages::dispose() {
    if (!_active) return;
    _active = false;
    _entries.clear();
}

async::Future<bool> StarredMessages::enqueue(std::function<QCoro::Task<void>(QPointer<StarredMessages>)> action) {
    async::Completer<bool> answer;
    QPointer<StarredMessages> self(this);
    // The queue's own future fails only when the queue ends with the action unstarted: that
    // answers false like any action that did not run.
    _queue->enqueue([self, action = std::move(action)] { return runAction(self, action); })
        .then([answer](const bool& applied) mutable { answer.complete(applied); },
              [answer](std::exception_ptr) mutable { answer.complete(false); });
    return answer.future();
}

QCoro::Task<bool> StarredMessages::runAction(QPointer<StarredMessages> self,
                                             std::function<QCoro::Task<void>(QPointer<StarredMessages>)> action) {
    // An action may wait in the queue past disposal; it is then refused before it touches the
    // store.
    if (!self || !self->_active) co_return false;
    try {
        // `action` is a by-value parameter, so its captures live in this coroutine's frame for as
        // long as the task is suspended.
        auto running = action(self);
        co_await std::move(running);
    } catch (const Exception&) {
        co_return false;
    } catch (const std::exception& error) {
        qCWarning(starsLog) << "star change failed unexpectedly:" << error.what();
        co_return false;
    }
    // Work that succeeded still answers false if the object was disposed while it ran.
    co_return self && self->_active;
}

QCoro::Task<void> StarredMessages::load(QPointer<StarredMessages> self) {
    std::vector<StarredEntry> read;
    try {
        auto reading = self->_read();
        read = co_await std::move(reading);
    } catch (...) {
        if (self && self->_active) {
            // Taken before the fields change, so only the first failure in a row is announced: a
            // second one finds the store unavailable, failed and empty already, and stays silent.
            const bool was = self->_available || !self->_failed || !self->_entries.empty();
            self->_available = false;
            self->_failed = true;
            self->_entries.clear();
            if (was) emit self->changed(QString());
        }
        // Passed on so that runAction() answers false, even when the write before this reload
        // succeeded.
        throw;
    }
    if (!self || !self->_active) co_return;
    self->replaceEntries(std::move(read));
}

void StarredMessages::replaceEntries(std::vector<StarredEntry> next) {
    const bool availabilityChanged = !_available || _failed;
    if (!availabilityChanged && next == _entries) return;
    QSet<QString> touched;
    // The union also covers conversations that appear or vanish. If c1 keeps m1 while c2 goes from
    // m2 to m2, m3, only c2 is announced; a mere change of order within a conversation counts as a
    // difference too.
    if (!availabilityChanged) {
        // Only the conversations whose entries differ hear of it.
        for (const QString& id : conversationsOf(_entries) | conversationsOf(next)) {
            if (entriesOf(_entries, id) != entriesOf(next, id)) touched.insert(id);
        }
    }
    // All fields are updated before any signal, so a listener that reads back sees the new set.
    _available = true;
    _failed = false;
    _entries = std::move(next);
    if (availabilityChanged) {
        emit changed(QString());
        return;
    }
    for (const QString& id : touched) emit changed(id);
}

QCoro::Task<void> StarredMessages::writeThenLoad(QPointer<StarredMessages> self, StarredEntry entry, bool starred) {
    auto writing = self->_write(entry, starred);
    // A refused write throws here and skips the reload, leaving the shown entries as they were.
    co_await std::move(writing);
    if (!self || !self->_active) co_return;
    auto loading = load(self);
    co_await std::move(loading);
}

QCoro::Task<void> StarredMessages::clearThenLoad(QPointer<StarredMessages> self, QString conversationId) {
    auto clearing = self->_clear(conversationId);
    co_await std::move(clearing);
    if (!self || !self->_active) co_return;
    auto loading = load(self);
    co_await std::move(loading);
}

QCoro::Task<void> StarredMessages::refreshLoop(QPointer<StarredMessages> self, std::int64_t serial) {
    // A destructor does the cleanup because load() may throw out of the loop; the serial keeps an
    // older refresh from clearing the future of a newer one.
    struct EndOfRefresh {
        QPointer<StarredMessages> self;
        std::int64_t serial;
        ~EndOfRefresh() {
            if (self && self->_refreshSerial == serial) self->_refreshInFlight.reset();
        }
    } end{self, serial};
    do {
        // Cleared before the read, not after it: a request arriving during the load sets it again,
        // and clearing it afterwards would lose that request.
        self->_refreshAgain = false;
        auto loading = load(self);
        co_await std::move(loading);
    } while (self && self->_active && self->_refreshAgain);
}

}  // namespace trivalo::conversations
