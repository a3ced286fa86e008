#pragma once

#include "core/async/completer.h"
#include "core/config/app_environment.h"
#include "core/session/auth_state.h"
#include "core/session/stored_authenticated_session.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// Unsent composer texts of the conversations, in one of three forms:
// - in memory (no local history): a key is its own id, nothing is written anywhere;
// - durable (an owner's local history): the drafts are restored from the owner's history and
//   every change is written back to it, one write at a time per conversation;
// - locked (a local history nobody owns yet): empty, every key refused.
//
// A key is either a bare conversation id (it holds no "|": the list, the deletion paths) or a full
// key, `localConversationDraftKey`, naming the conversation for one deployment and one sign-in.
// With a prefix both forms name the same draft and anyone else's full key is refused, so a draft
// never shows under another account or a later sign-in. An empty text is no draft.
//
// Failures never reach the callers: a write that failed stays pending and is retried by the next
// update of that conversation or the next flush; a refused read leaves the store unrestored until
// the next restore.
class ConversationDrafts final : public QObject {
    Q_OBJECT
public:
    using Read = std::function<QCoro::Task<std::map<QString, QString>>()>;
    // The empty text deletes the stored draft.
    using Write = std::function<QCoro::Task<void>(QString conversationId, QString text)>;

    // What a store had not yet made safe when it ended: a store made again for the same owner in
    // the same deployment takes it over, so a rebuild never loses a typed draft.
    struct Unwritten {
        QHash<QString, QString> drafts;
        QHash<QString, QString> pending;
        QSet<QString> touched;
        bool restored = false;
        // The writes still running in the ended store, by id: the next store's write of an id
        // waits for them, so two writes of one conversation never overlap.
        std::map<QString, async::Future<void>> writing;
    };

    // The memory form.
    ConversationDrafts();
    // The durable form. Without `write` the store only refuses foreign keys and keeps the drafts
    // in memory.
    explicit ConversationDrafts(QString prefix, Read read = {}, Write write = {});
    static std::shared_ptr<ConversationDrafts> locked();
    ~ConversationDrafts() override;

    // "" when there is no draft or the key is refused.
    QString textFor(const QString& key) const;
    // Nothing happens for a refused key; listeners hear only of a real change.
    void update(const QString& key, const QString& text);
    // An update with the empty text, except that listeners always hear of it (for a key that
    // resolves), so a composer showing the conversation empties even when nothing was stored.
    void clear(const QString& key);

    // Starts (or joins) the write of every conversation with a pending write now; completes when
    // all of them have ended, whatever their outcome.
    async::Future<void> flush();
    // Loads the stored drafts, once it succeeds; texts of conversations updated before that keep
    // their update. Already complete in the memory and locked forms, once restored, and after
    // `dispose`.
    async::Future<void> restore();

    // Ends the store: it forgets everything and refuses every key. Running writes end at their next
    // step. Returns what it held, for a successor.
    Unwritten dispose();
    // Takes over what a predecessor of the same owner had not written.
    void adopt(Unwritten unwritten);

    // The conversation id a key names, or none when the key is refused.
    std::optional<QString> idFor(const QString& key) const;
    const std::optional<QString>& prefix() const { return _prefix; }
    bool isActive() const { return _active; }
    bool isRestored() const { return _restored; }
    bool isDurable() const { return static_cast<bool>(_write); }
    bool hasPendingWrite(const QString& conversationId) const { return _pending.contains(conversationId); }

signals:
    // A conversation's draft changed.
    void changed(const QString& conversationId);

private:
    async::Future<void> save(const QString& id);
    QCoro::Task<void> drain(QString id, async::Completer<void> done);
    QCoro::Task<void> runRestore(async::Completer<void> done);

    std::optional<QString> _prefix;
    Read _read;
    Write _write;
    bool _active = true;
    bool _restored = false;
    QHash<QString, QString> _drafts;
    QHash<QString, QString> _pending;
    QSet<QString> _touched;
    std::optional<async::Future<void>> _restoreInFlight;
    std::map<QString, async::Future<void>> _saving;
    std::map<QString, async::Future<void>> _predecessors;
};

// What every full draft key of this deployment and sign-in starts with: the API address, the
// realtime address, the user id and the generation, each followed by "|".
QString conversationDraftPrefix(const config::AppEnvironment& environment,
                                const auth::StoredAuthenticatedSession& owner);
QString localConversationDraftKey(const config::AppEnvironment& environment,
                                  const auth::StoredAuthenticatedSession& owner, const QString& conversationId);

// The draft a chat page keeps, fixed when it opens: with a local history, the owner's full key
// (the signed-in session, or while nobody is signed in the history's identity); without one, the
// bare id.
struct ChatDraftScope {
    std::optional<auth::StoredAuthenticatedSession> owner;
    QString key;
};
ChatDraftScope chatDraftScope(bool historyEnabled, const config::AppEnvironment& environment,
                              const auth::AuthState& auth,
                              const std::optional<auth::StoredAuthenticatedSession>& historyIdentity,
                              const QString& conversationId);

// Whether a page's draft may still be read and written now. With a local history: its owner is
// the shown history's identity, the key built now is the page's, the retained history is allowed
// and the session is still loading or is that owner's. Without one: the page has no owner.
bool draftScopeCurrent(bool historyEnabled, const ChatDraftScope& scope, const config::AppEnvironment& environment,
                       const auth::AuthState& auth,
                       const std::optional<auth::StoredAuthenticatedSession>& historyIdentity,
                       const QString& conversationId);

}  // namespace trivalo::conversations
