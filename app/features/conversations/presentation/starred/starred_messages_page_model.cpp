/*
 * Turns the star store and a snapshot of the conversation's messages into the rows and state a
 * page displays. Each refresh recomputes everything from the sources: it follows the current
 * store, picks the body, merges and sorts the messages, then publishes. When the message list is
 * complete, a callback after the frame lets the store forget stars whose messages no longer exist.
 * Taps go back out through the source closures, which may be left unset.
 */
#include "features/conversations/presentation/starred/starred_messages_page_model.h"

#include "core/async/scheduler.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/ui_language.h"

#include <algorithm>

namespace trivalo::conversations {

namespace {

// The client id wins, so copies of one message with and without a server id share an identity.
// Client id "c1" with id "s9" gives "c1"; an empty client id gives "s9".
QString identityOf(const ChatMessage& message) { return message.clientId().isEmpty() ? message.id() : message.clientId(); }

// A row shows the content on one line: its line breaks become spaces, so the ellipsis falls at
// the end of the row rather than the text spilling onto a second one.
QString oneLine(QString text) {
    // Characters are replaced one for one, so the length stays the same and a "\r\n" pair becomes
    // two spaces.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    }
    return text;
}

}  // namespace

StarredMessagesPageModel::StarredMessagesPageModel(Sources sources, QObject* parent)
    : QObject(parent),
      _src(std::move(sources)),
      _rows(std::make_unique<models::IdListModelOf<StarredMessageRow>>(
          [](const StarredMessageRow& row) { return row.id; },
          std::vector<models::IdListModelOf<StarredMessageRow>::Role>{
              {"messageId", [](const StarredMessageRow& row) { return QVariant(row.id); }},
              {"content", [](const StarredMessageRow& row) { return QVariant(row.content); }},
              {"sender", [](const StarredMessageRow& row) { return QVariant(row.sender); }},
              {"time", [](const StarredMessageRow& row) { return QVariant(row.time); }},
          })) {
    // The times are words of the interface language ("09h05", "9:05 AM").
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { refresh(); });
    // Fills the rows during construction, so the source closures must already be callable when the
    // model is made.
    refresh();
    _changes.start();
}

StarredMessagesPageModel::~StarredMessagesPageModel() = default;

// Refresh calls this every time; the early return for an unchanged store keeps connections from
// piling up.
void StarredMessagesPageModel::followStore(const std::shared_ptr<StarredMessages>& stars) {
    if (stars == _stars) return;
    _stars = stars;
    // Replacing this context object destroys the old one, which disconnects the previous store's
    // signal. A late change there can no longer refresh the page.
    _storeListening = std::make_unique<QObject>();
    if (!_stars) return;
    const QString conversationId = _src.conversationId;
    connect(_stars.get(), &StarredMessages::changed, _storeListening.get(), [this, conversationId](const QString& id) {
        // An empty id is taken to concern every conversation, this one included.
        if (id.isEmpty() || id == conversationId) refresh();
    });
}

QString StarredMessagesPageModel::timeOf(const ChatMessage& message) const {
    // Without a clock the row is still listed, with an empty time.
    if (!_src.clock) return QString();
    const formatting::TrivaloDateTime dateTime(*_src.clock, _src.zone);
    return dateTime.time(message.createdAt().toDateTime(), localization::UiLanguage::instance().english(),
                         _src.use24Hours);
}

void StarredMessagesPageModel::refresh() {
    // Must come first, since everything below reads _stars.
    followStore(_src.stars ? _src.stars() : nullptr);
    std::vector<StarredMessageRow> rows;
    // Reset on every pass, so a failure text or extra row from an earlier state does not linger.
    _failureText.clear();
    _extra = Extra::None;
    if (!_stars || !_stars->isAvailable()) {
        // A failed store is checked before a locked one, so it offers a retry. A missing or locked
        // store is unavailable, and any other store that is not ready shows the spinner.
        _body = _stars && _stars->isFailed() ? Body::RetryStars
                : !_stars || _stars->isLocked() ? Body::Unavailable
                                                : Body::Spinner;
    } else {
        const StarredMessagesSnapshot snapshot = _src.messages ? _src.messages() : StarredMessagesSnapshot{};
        if (snapshot.kind == StarredMessagesSnapshot::Kind::loading) {
            _body = Body::Spinner;
        } else if (snapshot.kind == StarredMessagesSnapshot::Kind::failed) {
            _body = Body::Failure;
            _failureText = snapshot.failure;
        } else {
            // By identity, a later copy replacing an earlier one: the local attachment messages
            // first (only without the local history), then the loaded list.
            QList<ChatMessage> collected;
            // Maps an identity to its index in collected. A later copy takes over the earlier
            // one's place: attachments a, b followed by list b2, c give a, b2, c.
            QHash<QString, qsizetype> at;
            const auto collect = [&](const ChatMessage& message) {
                const QString identity = identityOf(message);
                if (const auto found = at.constFind(identity); found != at.constEnd()) {
                    collected[*found] = message;
                } else {
                    at.insert(identity, collected.size());
                    collected.append(message);
                }
            };
            if (_src.localAttachments) {
                for (const ChatMessage& message : _src.localAttachments()) collect(message);
            }
            if (snapshot.messages) {
                for (const ChatMessage& message : *snapshot.messages) collect(message);
            }
            QList<ChatMessage> starred;
            std::copy_if(collected.begin(), collected.end(), std::back_inserter(starred),
                         [&](const ChatMessage& message) { return _stars->isStarred(_src.conversationId, message); });
            // Oldest first; messages with equal times keep the order in which they were collected.
            std::stable_sort(starred.begin(), starred.end(), [](const ChatMessage& a, const ChatMessage& b) {
                return a.createdAt().microsecondsSinceEpoch() < b.createdAt().microsecondsSinceEpoch();
            });
            for (const ChatMessage& message : starred) {
                rows.push_back({identityOf(message), oneLine(message.displayPreview()), message.senderId(), timeOf(message)});
            }
            // The store knows more stars than were matched, for example 5 stored against 3 found,
            // so some messages are not loaded or no longer exist.
            const bool incomplete = qsizetype(_stars->forConversation(_src.conversationId).size()) > starred.size();
            // A failed load takes precedence over older pages, so the extra row offers the reload
            // first.
            if (incomplete && snapshot.lastLoadFailed) {
                _extra = Extra::Reload;
            } else if (incomplete && snapshot.hasOlder) {
                _extra = Extra::Older;
            }
            // With no rows but an extra row to offer, the body stays List; Empty would hide the
            // only way to load the missing messages.
            _body = rows.empty() && _extra == Extra::None ? Body::Empty : Body::List;
            // Only a complete list proves a message missing. While older pages remain or the last
            // load failed, an unmatched star may just not be loaded yet.
            if (!snapshot.hasOlder && !snapshot.lastLoadFailed) dropMissingAfterFrame(snapshot, collected);
        }
    }
    // Rows and state fields are all set before publishing, so listeners see them in agreement.
    _rows->setItems(std::move(rows));
    _changes.publish();
}

void StarredMessagesPageModel::dropMissingAfterFrame(const StarredMessagesSnapshot& built,
                                                     const QList<ChatMessage>& collected) {
    // Held weakly, so a pending callback does not keep a replaced store alive. Waiting for the
    // frame also keeps the store from being changed in the middle of refresh.
    const std::weak_ptr<StarredMessages> stars = _stars;
    async::scheduleFrameCallback(this, [this, built, collected, stars] {
        const std::shared_ptr<StarredMessages> store = stars.lock();
        // Stops if the store has gone or been swapped since, because the collected messages were
        // matched against the old one.
        if (!store || store != _stars || !_src.messages) return;
        const StarredMessagesSnapshot now = _src.messages();
        // Only for the very list the page was built from, and only once nothing more can load.
        if (now.controller != built.controller || now.messages != built.messages || now.hasOlder ||
            now.lastLoadFailed) {
            return;
        }
        // Passes every collected message, not just the starred ones.
        store->removeMissing(_src.conversationId, collected);
    });
}

void StarredMessagesPageModel::retryStars() {
    // Acts only while the retry body is showing, so a late tap after recovery does nothing.
    if (_stars && _body == Body::RetryStars) _stars->refresh();
}

// Follows the extra row as the last refresh left it; with none, the call has no effect.
void StarredMessagesPageModel::activateExtraRow() {
    if (_extra == Extra::Reload && _src.load) {
        _src.load();
    } else if (_extra == Extra::Older && _src.older) {
        _src.older();
    }
}

void StarredMessagesPageModel::choose(const QString& identity) {
    const std::vector<StarredMessageRow>& rows = _rows->items();
    // The rows may have changed since the tap, so an identity no longer listed is ignored.
    const bool listed =
        std::any_of(rows.begin(), rows.end(), [&](const StarredMessageRow& row) { return row.id == identity; });
    if (listed && _src.choose) _src.choose(identity);
}

}  // namespace trivalo::conversations

namespace trivalo::conversations {

void StarredMessagesPageModel::back() {
    // Leaving is up to the source; the model changes none of its own state here.
    if (_src.leave) _src.leave();
}

}  // namespace trivalo::conversations
