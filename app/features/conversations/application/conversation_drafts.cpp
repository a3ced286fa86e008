/*
 * Keeps unsent composer texts in memory and, given a write function, writes changes back to the
 * history. An update changes `_drafts`, queues the text in `_pending` and starts one write loop
 * per conversation, held in `_saving` while it runs. `restore` merges the stored texts but passes
 * over the ids in `_touched`. `dispose` hands all of this to a successor's `adopt`. Loops can
 * outlast the store, so they reach it through a QPointer. The free functions at the end build the
 * full keys and decide whether a page may still use its draft.
 */
#include "features/conversations/application/conversation_drafts.h"

#include "base/exception.h"
#include "trivalo_local_history/history_exception.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <vector>

namespace trivalo::conversations {

namespace {

Q_LOGGING_CATEGORY(draftsLog, "trivalo.drafts")

const QString kConversationUnavailable = QStringLiteral("conversation_unavailable");

QCoro::Task<void> awaitAll(std::vector<async::Future<void>> futures, async::Completer<void> done) {
    for (const async::Future<void>& future : futures) {
        try {
            co_await future;
        } catch (...) {
            // A write loop never fails its completion; nothing to tell the caller either way.
        }
    }
    done.complete();
}

}  // namespace

ConversationDrafts::ConversationDrafts() = default;

ConversationDrafts::ConversationDrafts(QString prefix, Read read, Write write)
    : _prefix(std::move(prefix)), _read(std::move(read)), _write(std::move(write)) {}

// The default constructor leaves a store active; switching that off here makes `idFor` refuse
// every key, and no method switches it on again.
std::shared_ptr<ConversationDrafts> ConversationDrafts::locked() {
    auto drafts = std::make_shared<ConversationDrafts>();
    drafts->_active = false;
    return drafts;
}

ConversationDrafts::~ConversationDrafts() { _active = false; }

// With the prefix `A|W|u1|3|`, the key `A|W|u1|3|c9` and the bare id `c9` both give `c9`, while
// `A|W|u1|4|c9` and the prefix alone give none. Without a prefix a non-empty key is returned as it
// is, even one that holds a bar.
std::optional<QString> ConversationDrafts::idFor(const QString& key) const {
    if (!_active || key.isEmpty()) return std::nullopt;
    if (!_prefix || !key.contains(u'|')) return key;
    if (key.size() > _prefix->size() && key.startsWith(*_prefix)) return key.mid(_prefix->size());
    return std::nullopt;
}

QString ConversationDrafts::textFor(const QString& key) const {
    const std::optional<QString> id = idFor(key);
    return id ? _drafts.value(*id) : QString();
}

void ConversationDrafts::update(const QString& key, const QString& text) {
    const std::optional<QString> id = idFor(key);
    if (!id) return;
    // A missing draft reads as a null string, which equals the empty text: emptying a conversation
    // that has no draft is no change.
    const bool changedDraft = _drafts.value(*id) != text;
    if (changedDraft) {
        if (text.isEmpty()) {
            _drafts.remove(*id);
        } else {
            _drafts.insert(*id, text);
        }
    }
    if (_write && (changedDraft || !_restored)) {
        // Before the first restore every update is written, even an unchanged one: the history
        // may hold another text for the conversation, and the user's wins.
        if (!_restored) _touched.insert(*id);
        // The empty text is queued as well. If `c9` is emptied before the first restore, the
        // queued deletion and the id in `_touched` keep its stored text from coming back.
        _pending.insert(*id, text);
    }
    // Also reached with an unchanged text: that is how a write that failed earlier is tried again.
    if (_pending.contains(*id)) save(*id);
    if (changedDraft) emit changed(*id);
}

void ConversationDrafts::clear(const QString& key) {
    const std::optional<QString> id = idFor(key);
    if (!id) return;
    const bool held = _drafts.contains(*id);
    // `update` emits `changed` when it removes a draft, and a listener may destroy this store.
    QPointer<ConversationDrafts> self(this);
    update(*id, QString());
    if (self && !held) emit changed(*id);
}

async::Future<void> ConversationDrafts::save(const QString& id) {
    if (const auto running = _saving.find(id); running != _saving.end()) return running->second;
    async::Completer<void> done;
    // Registered before the loop starts, because a QCoro task runs at once up to its first wait: a
    // loop that ends without waiting must find its entry to erase it.
    _saving.emplace(id, done.future());
    drain(id, done);
    return done.future();
}

QCoro::Task<void> ConversationDrafts::drain(QString id, async::Completer<void> done) {
    QPointer<ConversationDrafts> self(this);
    if (const auto found = _predecessors.find(id); found != _predecessors.end()) {
        // The ended store this one took over is still writing this conversation.
        const async::Future<void> before = found->second;
        _predecessors.erase(found);
        try {
            co_await before;
        } catch (...) {
        }
    }
    while (self && self->_active) {
        const auto pending = self->_pending.constFind(id);
        if (pending == self->_pending.constEnd()) break;
        const QString text = *pending;
        try {
            auto writing = self->_write(id, text);
            co_await std::move(writing);
        } catch (const history::HistoryException& error) {
            if (self && self->_active && error.code() == kConversationUnavailable) {
                // The history holds the conversation as gone: its draft goes too.
                self->_pending.remove(id);
                if (self->_drafts.remove(id) > 0) emit self->changed(id);
            }
            break;
        } catch (const Exception&) {
            // Session not open or changed, worker gone, invalid id: kept for the next try.
            break;
        } catch (const std::exception& error) {
            qCWarning(draftsLog) << "draft write failed unexpectedly:" << error.what();
            break;
        } catch (...) {
            qCWarning(draftsLog) << "draft write failed unexpectedly";
            break;
        }
        if (!self) break;
        // Only the text just written is done: a newer one queued meanwhile is written next.
        const auto after = self->_pending.constFind(id);
        // With `a` being written and `ab` typed meanwhile, the two differ: `ab` stays queued and
        // the loop goes round again.
        if (after != self->_pending.constEnd() && *after == text) self->_pending.remove(id);
    }
    // The entry goes before the completion, so whoever waited can start a new loop through `save`
    // instead of joining this ended one.
    if (self) self->_saving.erase(id);
    done.complete();
}

async::Future<void> ConversationDrafts::flush() {
    std::vector<async::Future<void>> writes;
    for (auto it = _pending.constBegin(); it != _pending.constEnd(); ++it) writes.push_back(save(it.key()));
    if (writes.empty()) return async::Future<void>::ready();
    async::Completer<void> done;
    awaitAll(std::move(writes), done);
    return done.future();
}

async::Future<void> ConversationDrafts::restore() {
    if (!_read || !_active || _restored) return async::Future<void>::ready();
    if (_restoreInFlight) return *_restoreInFlight;
    async::Completer<void> done;
    // Set before the read starts: `runRestore` resets it, and may get there without waiting.
    _restoreInFlight = done.future();
    runRestore(done);
    return done.future();
}

QCoro::Task<void> ConversationDrafts::runRestore(async::Completer<void> done) {
    QPointer<ConversationDrafts> self(this);
    std::optional<std::map<QString, QString>> stored;
    try {
        auto reading = _read();
        stored = co_await std::move(reading);
    } catch (const Exception&) {
        // Not restored: the next revision of the owner's history tries again.
    } catch (const std::exception& error) {
        qCWarning(draftsLog) << "draft read failed unexpectedly:" << error.what();
    } catch (...) {
        qCWarning(draftsLog) << "draft read failed unexpectedly";
    }
    if (self) {
        // Reset whatever the outcome, so that after a failed read the next `restore` starts a new
        // one.
        self->_restoreInFlight.reset();
        if (stored && self->_active) {
            QStringList set;
            for (const auto& [id, text] : *stored) {
                if (self->_touched.contains(id) || text.isEmpty()) continue;
                if (self->_drafts.value(id) != text) set.append(id);
                self->_drafts.insert(id, text);
            }
            self->_restored = true;
            self->_touched.clear();
            for (const QString& id : set) {
                if (!self) break;
                emit self->changed(id);
            }
        }
    }
    done.complete();
}

// Moves the texts out but copies `_saving`, from which the running loops still erase their own
// entries. A text being written is still in `pending`, so the successor writes it again. A second
// call returns an empty result.
ConversationDrafts::Unwritten ConversationDrafts::dispose() {
    Unwritten held;
    if (!_active) return held;
    _active = false;
    held.drafts = std::exchange(_drafts, {});
    held.pending = std::exchange(_pending, {});
    held.touched = std::exchange(_touched, {});
    held.restored = _restored;
    held.writing = _saving;
    return held;
}

// What this store already holds wins over the predecessor's texts. Nothing is written or signalled
// here: the queued texts go out with the next update of their conversation or the next flush.
void ConversationDrafts::adopt(Unwritten unwritten) {
    if (!_active) return;
    for (auto it = unwritten.drafts.constBegin(); it != unwritten.drafts.constEnd(); ++it) {
        if (!_drafts.contains(it.key())) _drafts.insert(it.key(), it.value());
    }
    if (!_write) return;
    for (auto it = unwritten.pending.constBegin(); it != unwritten.pending.constEnd(); ++it) {
        if (!_pending.contains(it.key())) _pending.insert(it.key(), it.value());
    }
    // Ids edited before the predecessor's restore stay protected from this store's restore.
    _touched.unite(unwritten.touched);
    // A predecessor that had restored hands over the history's drafts too, so no second read is
    // needed.
    _restored = _restored || unwritten.restored;
    for (const auto& [id, writing] : unwritten.writing) {
        if (!writing.isCompleted()) _predecessors.insert_or_assign(id, writing);
    }
}

// The closing bar matters: `A|W|u1|1|` does not match `A|W|u1|12|c9`, a key of generation 12, as
// it would without the bar.
QString conversationDraftPrefix(const config::AppEnvironment& environment,
                                const auth::StoredAuthenticatedSession& owner) {
    return environment.apiBaseUrl.toString() + u'|' + environment.wsUrl.toString() + u'|' + owner.userId + u'|' +
           QString::number(owner.generation) + u'|';
}

QString localConversationDraftKey(const config::AppEnvironment& environment,
                                  const auth::StoredAuthenticatedSession& owner, const QString& conversationId) {
    return conversationDraftPrefix(environment, owner) + conversationId;
}

ChatDraftScope chatDraftScope(bool historyEnabled, const config::AppEnvironment& environment,
                              const auth::AuthState& auth,
                              const std::optional<auth::StoredAuthenticatedSession>& historyIdentity,
                              const QString& conversationId) {
    ChatDraftScope scope;
    if (historyEnabled) {
        if (const auto identity = auth.sessionIdentity()) {
            scope.owner = auth::StoredAuthenticatedSession{identity->userId, identity->generation};
        } else {
            scope.owner = historyIdentity;
        }
    }
    // With a local history but no identity the key is the bare id, and `draftScopeCurrent` refuses
    // that page for lack of an owner.
    scope.key = scope.owner ? localConversationDraftKey(environment, *scope.owner, conversationId) : conversationId;
    return scope;
}

bool draftScopeCurrent(bool historyEnabled, const ChatDraftScope& scope, const config::AppEnvironment& environment,
                       const auth::AuthState& auth,
                       const std::optional<auth::StoredAuthenticatedSession>& historyIdentity,
                       const QString& conversationId) {
    if (!historyEnabled) return !scope.owner;
    if (!scope.owner || historyIdentity != scope.owner) return false;
    if (localConversationDraftKey(environment, *scope.owner, conversationId) != scope.key) return false;
    if (!auth.retainedHistoryAllowed()) return false;
    switch (auth.status()) {
    case auth::AuthStatus::loading:
        return true;
    case auth::AuthStatus::authenticated:
        return auth.userId() == scope.owner->userId && auth.generation() == scope.owner->generation;
    case auth::AuthStatus::unauthenticated:
        return false;
    }
    return false;
}

}  // namespace trivalo::conversations
