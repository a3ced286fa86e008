/*
 * Turns snapshots from the injected sources into the chat pane's rows, mode and properties.
 * refresh() decides whether a binding may exist and then binds, updates or drops it; publish()
 * rebuilds the rows from that binding, makes or disposes of the live chat page and announces the
 * changes. Lifecycle events, draft changes and user input alter the shared _bound state and end in
 * publish() too. Reads and sends are coroutines that hold a QPointer and copies of what they
 * started under, and check these again after the await. _readCounter lives outside _bound, so a
 * read begun under an earlier binding cannot match a later one.
 */
#include "features/conversations/presentation/history_conversation_page_model.h"

#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/local_outbox_helpers.h"

#include <QCoreApplication>

#include <algorithm>

namespace trivalo::conversations {

namespace {

using auth::AuthStatus;
using platform::AppLifecycleState;

// Marked here for extraction only; runSend() translates it when the notice is shown, so the text
// follows the language in use at that moment. The context must stay equal to the one passed to
// translate().
const char* const enqueueFailedText = QT_TRANSLATE_NOOP("HistoryConversationPage",
                                                        "Não foi possível guardar a mensagem. Tente novamente.");

// An inactive window counts as foreground, so moving between resumed and inactive neither drops
// the messages nor reads them again.
bool inForeground(AppLifecycleState state) {
    return state == AppLifecycleState::resumed || state == AppLifecycleState::inactive;
}

// The session state still allows this history identity to be shown (any state while restoring).
bool authAllows(const auth::AuthState& auth, const auth::StoredAuthenticatedSession& identity) {
    // Being signed out, or a history that may no longer be retained, rules out the identity before
    // the user is compared.
    if (!auth.retainedHistoryAllowed() || auth.status() == AuthStatus::unauthenticated) return false;
    if (auth.status() != AuthStatus::authenticated) return true;
    // The generation must match as well as the user: a newer session of the same user does not
    // show a history opened under the older one.
    return auth.userId() == identity.userId && auth.generation() == identity.generation;
}

// Orders statuses so that a receipt can only raise a message's mark. Everything except delivered
// and read ranks 0, so a "sent" receipt never replaces a local status.
int statusRank(LocalMessageStatus status) {
    switch (status) {
    case LocalMessageStatus::delivered: return 1;
    case LocalMessageStatus::read: return 2;
    default: return 0;
    }
}

}  // namespace

// The row model has to exist before refresh(), because refresh() ends in publish(), which writes
// through _rows.
HistoryConversationPageModel::HistoryConversationPageModel(Conversation conversation, bool signedOut, Sources sources,
                                                           QObject* parent)
    : QObject(parent), _conversation(std::move(conversation)), _signedOut(signedOut), _src(std::move(sources)) {
    using Row = HistoryMessageRow;
    using Roles = std::vector<models::IdListModelOf<Row>::Role>;
    // Each role name is paired with a getter for one row field, and the names are what QML
    // delegates bind to. A field added to HistoryMessageRow reaches the view only when it gets a
    // role here.
    _rows = std::make_unique<models::IdListModelOf<Row>>(
        [](const Row& row) { return row.id; },
        Roles{{"messageId", [](const Row& r) { return QVariant(r.id); }},
              {"own", [](const Row& r) { return QVariant(r.own); }},
              {"continuation", [](const Row& r) { return QVariant(r.continuation); }},
              {"dayLabel", [](const Row& r) { return QVariant(r.dayLabel); }},
              {"senderName", [](const Row& r) { return QVariant(r.senderName); }},
              {"forwarded", [](const Row& r) { return QVariant(r.forwarded); }},
              {"quote", [](const Row& r) { return QVariant(r.quote); }},
              {"text", [](const Row& r) { return QVariant(r.text); }},
              {"deleted", [](const Row& r) { return QVariant(r.deleted); }},
              {"attachments", [](const Row& r) { return QVariant(r.attachments); }},
              {"reactions", [](const Row& r) { return QVariant(r.reactions); }},
              {"edited", [](const Row& r) { return QVariant(r.edited); }},
              {"time", [](const Row& r) { return QVariant(r.time); }},
              {"status", [](const Row& r) { return QVariant(r.status); }},
              {"outboxState", [](const Row& r) { return QVariant(r.outboxState); }},
              // live locations
              {"liveConversationId", [](const Row& r) { return QVariant(r.liveConversationId); }},
              {"liveSenderId", [](const Row& r) { return QVariant(r.liveSenderId); }},
              {"liveCreatedAt", [](const Row& r) { return QVariant(r.liveCreatedAt); }},
              {"liveExpiresAt", [](const Row& r) { return QVariant(r.liveExpiresAt); }},
              {"liveStoppedAt", [](const Row& r) { return QVariant(r.liveStoppedAt); }},
              // points

              {"pointContent", [](const Row& r) { return QVariant(r.pointContent); }}});
    // The lifecycle source is optional; without it a binding counts as in the foreground from the
    // start and stays so.
    if (_src.lifecycle) {
        connect(_src.lifecycle, &platform::AppLifecycle::stateChanged, this,
                [this](AppLifecycleState state) { onLifecycle(state); });
    }
    // The day and time labels are made here, so a change of language makes them again.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { publish(); });
    refresh();
    _changes.start();
}

HistoryConversationPageModel::~HistoryConversationPageModel() = default;

// A conversation that disappears from the history's summaries fails this test, which makes
// refresh() drop the binding and makes results still on their way count as stale.
bool HistoryConversationPageModel::listsConversation(const LocalHistoryViewState& state) const {
    return std::any_of(state.conversations.begin(), state.conversations.end(),
                       [&](const ConversationSummary& summary) { return summary.id() == _conversation.id; });
}

// Re-evaluates the binding from fresh snapshots. A key exists only when local history is enabled,
// the session allows the history's identity and the conversation is listed; a missing key drops
// the binding, a different key starts a new one, and the same key goes through update(), which
// keeps composer text and loaded messages where it can.
void HistoryConversationPageModel::refresh() {
    const bool enabled = _src.localHistoryEnabled && _src.localHistoryEnabled();
    std::optional<BoundKey> key;
    LocalHistoryViewState state;
    bool retained = false;
    if (enabled) {
        state = _src.history();
        const auth::AuthState auth = _src.auth();
        if (state.identity && authAllows(auth, *state.identity) && listsConversation(state)) {
            key = BoundKey{_src.historyController(), *state.identity};
            // Retained means this page draws its own screen: either the home runs signed out, or
            // the session is not authenticated yet. Otherwise the live chat is due.
            retained = _signedOut || auth.status() != AuthStatus::authenticated;
        }
    }
    if (!key) {
        // Raising the counter makes a read in flight stale even if the same key is bound again
        // before it returns.
        if (_bound) ++_readCounter;
        _bound.reset();
    } else if (!_bound || !(_bound->key == *key)) {
        ++_readCounter;
        bind(*key, state, retained);
    } else {
        // The drafts store can be replaced while the key stays equal. The listener has to move to
        // the new store, and a retained composer takes its text from there.
        if (_src.drafts && _src.drafts() != _bound->drafts) {
            attachDrafts();
            if (_bound->retained) _bound->composerText = draftText();
        }
        update(state, retained);
    }
    publish();
}

void HistoryConversationPageModel::bind(BoundKey key, const LocalHistoryViewState& state, bool retained) {
    // Replaces the whole previous binding, including its draft listener, search and sending flag,
    // so nothing carries over from another identity or controller.
    _bound.emplace();
    _bound->key = std::move(key);
    _bound->carried = state;
    _bound->retained = retained;
    attachDrafts();
    _bound->composerText = draftText();
    // Set before the read below, since current() refuses to read for a binding that is not in the
    // foreground.
    _bound->foreground = !_src.lifecycle || inForeground(_src.lifecycle->state());
    if (retained) read(false);
}

// Handles a new snapshot under an unchanged key. Two things matter: whether the history's revision
// moved, which invalidates the loaded messages and page token, and whether the pane switched
// between retained and live, which invalidates a running read but keeps the messages.
void HistoryConversationPageModel::update(const LocalHistoryViewState& state, bool retained) {
    Bound& b = *_bound;
    const std::int64_t oldRevision = b.carried.localRevision;
    const bool wasRetained = b.retained;
    b.carried = state;
    b.retained = retained;
    const bool revisionChanged = state.localRevision != oldRevision;
    // While the live chat had the pane, onDraftChanged() ignored the store, so the composer text
    // is fetched again on the way back.
    if (!wasRetained && retained) b.composerText = draftText();
    if (wasRetained && !retained) {
        // The live chat reads the same history: keep this screen until the history has finished
        // the read it is doing, so the pane does not flash empty while the session takes over.
        b.holding = !revisionChanged && state.reading && b.readRevision.has_value();
    } else if (b.holding && (revisionChanged || !state.reading || retained)) {
        // The hold ends as soon as the history reports a new revision or stops reading, or when
        // the pane becomes retained again; mode() then moves on to the live chat.
        b.holding = false;
    }
    // Without this return, each refresh with nothing new would cancel the running read and start
    // over from the first page.
    if (!revisionChanged && wasRetained == retained) return;
    ++_readCounter;
    b.reading = false;
    b.readFailed = false;
    if (revisionChanged) {
        b.messages.clear();
        b.readRevision.reset();
        b.nextPageToken.reset();
    }
    if (!retained) b.search.reset();
    if (retained) read(false);
}

// Acts only on a real change between foreground and background. Going to the background drops the
// messages, and a retained pane reads its first page again on return; composer text and search
// stay in the binding.
void HistoryConversationPageModel::onLifecycle(AppLifecycleState state) {
    if (!_bound) return;
    Bound& b = *_bound;
    const bool foreground = inForeground(state);
    if (foreground == b.foreground) return;
    b.foreground = foreground;
    if (b.retained || b.holding) {
        // Nothing of the conversation stays in memory behind a hidden window.
        ++_readCounter;
        // The counter was raised just before, so a read still running cannot put messages back
        // after they are dropped.
        dropMessages();
        if (foreground && b.retained) read(false);
    }
    publish();
}

void HistoryConversationPageModel::dropMessages() {
    Bound& b = *_bound;
    b.messages.clear();
    b.readRevision.reset();
    b.nextPageToken.reset();
    b.reading = false;
    b.readFailed = false;
}

// Replacing draftsListening destroys the old context object, and Qt then disconnects the previous
// store's signal. Without that, a store from before could still call onDraftChanged().
void HistoryConversationPageModel::attachDrafts() {
    Bound& b = *_bound;
    b.draftsListening = std::make_unique<QObject>();
    b.drafts = _src.drafts ? _src.drafts() : nullptr;
    b.draftKey = b.drafts && _src.draftKey ? _src.draftKey(b.key.identity, _conversation.id) : QString();
    if (!b.drafts) return;
    connect(b.drafts.get(), &ConversationDrafts::changed, b.draftsListening.get(),
            [this](const QString& conversationId) { onDraftChanged(conversationId); });
}

QString HistoryConversationPageModel::draftText() const {
    return _bound && _bound->drafts ? _bound->drafts->textFor(_bound->draftKey) : QString();
}

void HistoryConversationPageModel::onDraftChanged(const QString& conversationId) {
    if (!_bound || !_bound->retained || conversationId != _conversation.id) return;
    const QString stored = draftText();
    // Ends the echo of the page's own edits: setComposerText() stores the text in the binding
    // before it updates the drafts, so the notification that follows finds both equal.
    if (stored == _bound->composerText) return;
    _bound->composerText = stored;
    publish();
}

// Tells whether work for a revision may start, or its result be used. It asks the sources again
// instead of trusting the carried snapshot, because the session or history may have moved before
// the host called refresh().
bool HistoryConversationPageModel::current(std::int64_t revision) const {
    if (!_bound || !_bound->retained || !_bound->foreground) return false;
    if (_src.historyController() != _bound->key.controller) return false;
    const LocalHistoryViewState state = _src.history();
    return state.identity == _bound->key.identity && state.localRevision == revision && listsConversation(state)
           && authAllows(_src.auth(), _bound->key.identity);
}

// The check for a finished send. Unlike current(), it ignores revision, foreground and retained
// state, so a send still completes properly when the history advanced or the window was hidden
// meanwhile. It does require the same outbox controller and owner.
bool HistoryConversationPageModel::bindingHolds(const BoundKey& key, const QObject* outboxController) const {
    if (!_bound || !(_bound->key == key) || _src.historyController() != key.controller) return false;
    const LocalHistoryViewState state = _src.history();
    return state.identity == key.identity && listsConversation(state) && _src.outboxController() == outboxController
           && matchesOutbox(_src.outbox());
}

bool HistoryConversationPageModel::matchesOutbox(const LocalOutboxView& view) const {
    return _bound && view.owner == _bound->key.identity && localOutboxMatchesAuth(view, _src.auth());
}

// Starts one read at a time. A refused call leaves the counter alone, so a read already running
// stays valid. With `more` it needs a page token and continues from there; without it the first
// page is read.
void HistoryConversationPageModel::read(bool more) {
    Bound& b = *_bound;
    const std::int64_t revision = b.carried.localRevision;
    if (!current(revision) || b.reading || (more && !b.nextPageToken)) return;
    const std::uint64_t counter = ++_readCounter;
    // Set before the call because a QCoro task runs at once up to its first suspension and may
    // even finish inside it. Discarding the returned task does not cancel the coroutine.
    b.reading = true;
    b.readFailed = false;
    runRead(QPointer(this), counter, revision, more, more ? b.nextPageToken : std::nullopt);
}

QCoro::Task<void> HistoryConversationPageModel::runRead(QPointer<HistoryConversationPageModel> self,
                                                        std::uint64_t counter, std::int64_t revision, bool more,
                                                        std::optional<QString> token) {
    // Copied out of the model, which may be destroyed while the read is suspended.
    const QString conversationId = self->_conversation.id;
    std::optional<LocalHistoryPage<ChatMessage>> page;
    try {
        auto reading = self->_src.readMessages(conversationId, token);
        page = co_await std::move(reading);
    } catch (const std::exception&) {
        // Shown as the retry button below; the cause is the history's to report.
    }
    // A stale read leaves without touching `reading` or `readFailed`, since these may by now
    // belong to a newer read or another binding.
    if (!self || self->_readCounter != counter || !self->current(revision)) co_return;
    Bound& b = *self->_bound;
    b.reading = false;
    if (!page) {
        // The messages and page token stay as they were, so after a failed older page readMore()
        // can ask for that same page again.
        b.readFailed = true;
        self->publish();
        co_return;
    }
    // Older pages extend the list, while a first page replaces it. Messages already present are
    // updated in place and new ones go to the end, which keeps newest-first order: m5, m4, m3
    // followed by a page of m3, m2 gives m5, m4, m3, m2 with the page's copy of m3.
    QList<ChatMessage> next = more ? b.messages : QList<ChatMessage>();
    for (const ChatMessage& message : page->items) {
        if (message.conversationId() != conversationId) continue;
        const auto same = std::find_if(next.begin(), next.end(),
                                       [&](const ChatMessage& shown) { return shown.id() == message.id(); });
        if (same != next.end()) *same = message;
        else next.append(message);
    }
    b.messages = std::move(next);
    // Records that a read succeeded, even with no messages; timeline() uses this to tell an empty
    // conversation from one not read yet.
    b.readRevision = revision;
    b.nextPageToken = page->nextPageToken;
    self->publish();
}

void HistoryConversationPageModel::readMore() {
    if (!_bound) return;
    read(true);
    publish();
}

// Begins again at the first page, whichever page failed. The messages on screen stay until the new
// page arrives.
void HistoryConversationPageModel::retryRead() {
    if (!_bound) return;
    read(false);
    publish();
}

void HistoryConversationPageModel::setComposerText(const QString& text) {
    if (!_bound || _bound->composerText == text) return;
    _bound->composerText = text;
    // The draft is stored only while the binding is still current; otherwise the text stays in the
    // composer alone, so it cannot end up in the store of an owner who has been replaced.
    if (_bound->drafts && current(_bound->carried.localRevision)) _bound->drafts->update(_bound->draftKey, text);
    publish();
}

bool HistoryConversationPageModel::composerEnabled() const {
    if (!_bound || !_bound->retained) return false;
    const LocalOutboxView view = _src.outbox();
    return view.ready && matchesOutbox(view);
}

void HistoryConversationPageModel::send() {
    if (!_bound || _bound->sending) return;
    // The message goes out trimmed, but runSend() also gets the composer text exactly as typed.
    // For " olá " it sends "olá" and remembers " olá ", which is what the composer and the draft
    // are later compared with.
    const QString text = _bound->composerText.trimmed();
    const LocalOutboxView view = _src.outbox();
    if (text.isEmpty() || !view.ready || !matchesOutbox(view) || !current(_bound->carried.localRevision)) return;
    // Blocks a second send until this one ends, and is set before the coroutine starts because
    // that may finish at once.
    _bound->sending = true;
    runSend(QPointer(this), _bound->key, _src.outboxController(), text, _bound->composerText);
    publish();
}

QCoro::Task<void> HistoryConversationPageModel::runSend(QPointer<HistoryConversationPageModel> self, BoundKey key,
                                                        const QObject* outboxController, QString text,
                                                        QString remembered) {
    bool stored = false;
    try {
        auto enqueue = self->_src.enqueue(self->_conversation.id, text, remembered);
        co_await std::move(enqueue);
        stored = true;
    } catch (const std::exception&) {
        // The notice below is all the user can act on; the outbox keeps nothing of it.
    }
    // If the binding moved, neither the composer nor the sending flag now in place belongs to this
    // send, so it ends without a notice.
    if (!self || !self->bindingHolds(key, outboxController)) co_return;
    Bound& b = *self->_bound;
    if (stored) {
        // Text typed while the message was being stored is the user's next message: keep it.
        if (b.composerText == remembered) b.composerText.clear();
        // The draft is compared separately from the composer, because the store may hold newer
        // text; only the text that was sent is removed. After a failure both keep it for another
        // try.
        if (b.drafts && b.drafts->textFor(b.draftKey) == remembered) b.drafts->clear(b.draftKey);
    } else if (self->_src.showNotice) {
        self->_src.showNotice(QCoreApplication::translate("HistoryConversationPage", enqueueFailedText));
    }
    b.sending = false;
    self->publish();
}

void HistoryConversationPageModel::openSearch() {
    if (!_bound || _bound->search) return;
    // An engaged optional means the search is open. With an empty query the whole list stays
    // visible until something is typed.
    _bound->search = QString();
    publish();
}

void HistoryConversationPageModel::setSearchText(const QString& text) {
    if (!_bound || !_bound->search) return;
    _bound->search = text;
    publish();
}

void HistoryConversationPageModel::closeSearch() {
    if (!_bound) return;
    _bound->search.reset();
    publish();
}

// Disabled local history is decided before the binding: a signed-out home then shows nothing, a
// signed-in one goes to the live chat. With history enabled, a missing binding gives an empty
// pane, and `holding` keeps the retained screen during the handover.
HistoryConversationPageModel::Mode HistoryConversationPageModel::mode() const {
    const bool enabled = _src.localHistoryEnabled && _src.localHistoryEnabled();
    if (!enabled) return _signedOut ? Mode::Nothing : Mode::LiveChat;
    if (!_bound) return Mode::Nothing;
    if (!_bound->retained && !_bound->holding) return Mode::LiveChat;
    return _bound->foreground ? Mode::Retained : Mode::Background;
}

QList<ChatMessage> HistoryConversationPageModel::shownMessages() const {
    if (!_bound) return {};
    const Bound& b = *_bound;
    QList<ChatMessage> shown;
    const LocalOutboxView view = _src.outbox();
    if (matchesOutbox(view)) {
        // The outbox merge works on oldest-first lists while this page keeps newest first, hence
        // the reversal before and after it.
        QList<ChatMessage> chronological(b.messages.rbegin(), b.messages.rend());
        const QList<ChatMessage> merged = mergeLocalOutbox(view, _conversation.id, chronological);
        shown = QList<ChatMessage>(merged.rbegin(), merged.rend());
    } else {
        shown = b.messages;
    }
    // The filter ignores case and surrounding spaces and covers the pages read so far plus the
    // outbox messages; it does not load older pages.
    const QString query = b.search ? b.search->trimmed().toLower() : QString();
    if (query.isEmpty()) return shown;
    QList<ChatMessage> found;
    for (const ChatMessage& message : shown) {
        if (message.deletedAt()) continue;
        // A shared point is found by the label its preview shows, not by its coordinates.
        const bool byLabel = message.mapPoint().has_value()
                             && QCoreApplication::translate("HistoryConversationPage", "Localização").toLower().contains(query);
        if (message.content().toLower().contains(query) || byLabel) found.append(message);
    }
    return found;
}

HistoryConversationPageModel::Timeline HistoryConversationPageModel::timeline() const {
    if (!_bound) return Timeline::Blank;
    // Rows come first, so a failed read of an older page leaves the list on screen; Retry appears
    // only when there is nothing to show. This relies on publish() having filled _rows.
    if (_rows->count() > 0) return Timeline::List;
    if (_bound->readFailed) return Timeline::Retry;
    if (!_bound->readRevision) return Timeline::Blank;
    return _bound->search && !_bound->search->trimmed().isEmpty() ? Timeline::NotFound : Timeline::Empty;
}

models::IdListModel* HistoryConversationPageModel::messages() const { return _rows.get(); }

const std::vector<HistoryMessageRow>& HistoryConversationPageModel::rows() const { return _rows->items(); }

QString HistoryConversationPageModel::title() const {
    const std::optional<QString> userId = _bound ? std::optional(_bound->key.identity.userId) : std::nullopt;
    // The header is worked out for the bound user; where it yields none, the conversation's own
    // title is used.
    return _conversation.personalHeaderFor(userId).value_or(_conversation.title);
}

QString HistoryConversationPageModel::subtitle() const {
    if (!_conversation.isGroup() || !_conversation.memberCount) return {};
    return QString::number(*_conversation.memberCount);
}

// Rebuilds all rows from the current state. Unless the pane is retained or holding, and in the
// foreground, the list stays empty and replaces the previous rows.
void HistoryConversationPageModel::publish() {
    std::vector<HistoryMessageRow> rows;
    if (_bound && (_bound->retained || _bound->holding) && _bound->foreground) {
        const QList<ChatMessage> shown = shownMessages();
        const QString& userId = _bound->key.identity.userId;
        const LocalOutboxView view = _src.outbox();
        std::optional<formatting::TrivaloDateTime> dateTime;
        std::optional<formatting::ChatDateLabels> labels;
        const localization::AppCopyLocale language{localization::UiLanguage::instance().english()
                                                       ? QLocale(QLocale::English)
                                                       : QLocale(QLocale::Portuguese, QLocale::Brazil)};
        // Without a clock the rows carry neither day labels nor times.
        if (_src.clock) {
            dateTime.emplace(*_src.clock);
            labels.emplace(*dateTime, &language, true);
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const ChatMessage& m = shown[i];
            // The list is newest first, so the next index holds the older neighbour. During a
            // search this is the neighbour among the matches, so continuation and day labels fit
            // what is visible.
            const ChatMessage* older = i + 1 < shown.size() ? &shown[i + 1] : nullptr;
            const QDateTime at = m.createdAt().toDateTime().toLocalTime();
            HistoryMessageRow row;
            row.id = m.id();
            row.own = m.senderId() == userId;
            row.continuation = older && older->senderId() == m.senderId();
            // The label goes on the oldest row of each local day. With rows from Tuesday, Tuesday
            // and Monday, the second gets Tuesday's label and the third, having no older row, gets
            // Monday's.
            if (labels && (!older || older->createdAt().toDateTime().toLocalTime().date() != at.date())) {
                row.dayLabel = labels->messageDay(at);
            }
            // Names are filled in only for other people's messages in groups; a sender who is not
            // in the member list leaves the name empty.
            if (!row.own && _conversation.isGroup()) {
                for (const Contact& member : _conversation.members) {
                    if (member.id == m.senderId()) row.senderName = member.name;
                }
            }
            row.deleted = m.deletedAt().has_value();
            row.forwarded = m.forwardedFrom().has_value() && !row.deleted;
            if (m.replyTo() && !row.deleted) row.quote = m.replyTo()->senderName + QStringLiteral(": ") + m.replyTo()->previewText;
            row.text = m.content();
            // live locations
            if (m.liveLocationExpiresAt() && !row.deleted && !m.id().isEmpty()) {
                // An expiry time is what marks a live location. liveStoppedAt stays empty until
                // the sharing has been stopped.
                row.liveConversationId = m.conversationId();
                row.liveSenderId = m.senderId();
                row.liveCreatedAt = m.createdAt().toUtcIso8601();
                row.liveExpiresAt = m.liveLocationExpiresAt()->toUtcIso8601();
                if (m.liveLocationStoppedAt()) row.liveStoppedAt = m.liveLocationStoppedAt()->toUtcIso8601();
            }
            if (!row.deleted) {
                if (const std::optional<ChatMapPoint> point = m.mapPoint()) row.pointContent = point->content();
                for (const Attachment& attachment : m.attachments()) {
                    if (!m.isSticker()) row.attachments.append(attachment.fileName);
                }
                for (const MessageReaction& reaction : m.reactions()) {
                    row.reactions.append(reaction.emoji() + QLatin1Char(' ') + QString::number(reaction.userIds().size()));
                }
            }
            row.edited = m.editedAt().has_value() && !row.deleted;
            if (labels) row.time = labels->messageTime(at);
            if (row.own) {
                LocalMessageStatus status = m.localStatus();
                // Pending and failed describe this device's own attempt and are never overridden
                // by a receipt. Otherwise the higher rank wins: local "sent" with a "read" receipt
                // shows read, while local "read" with a "delivered" receipt stays read.
                if (status != LocalMessageStatus::pending && status != LocalMessageStatus::failed) {
                    const LocalMessageStatus receipt =
                        _conversation.outgoingReceipt(m, userId).value_or(LocalMessageStatus::sent);
                    if (statusRank(receipt) > statusRank(status)) status = receipt;
                }
                row.status = toWire(status);
            }
            if (const std::optional<history::OutboxRecord> record = localOutboxRecordForMessage(view, m)) {
                row.outboxState = history::toWire(record->state());
            }
            rows.push_back(std::move(row));
        }
    }
    // The order matters: timeline() depends on the row count and liveChat() on the pointer, so
    // both are settled before the property changes are published.
    _rows->setItems(std::move(rows));
    followLiveChat();
    _changes.publish();
}

void HistoryConversationPageModel::setRoute(QPointer<navigation::Navigator> navigator, navigation::Route route) {
    // Copied before the lambda below moves `route` away. A navigator that no longer exists counts
    // as being on the current route.
    _route = route;
    setRouteCheck([navigator, route = std::move(route)] { return !navigator || navigator->isCurrent(route); });
    if (_liveChat) _liveChat->rebuild();
}

// Brings the live chat page in line with mode(). If the factory returns none, _liveChat stays null
// and the next publish() tries again.
void HistoryConversationPageModel::followLiveChat() {
    const bool live = mode() == Mode::LiveChat;
    if (live && !_liveChat && _src.makeLiveChat) {
        ChatPageParameters parameters;
        parameters.conversation = _conversation;
        parameters.onClose = [self = QPointer(this)] {
            if (self) emit self->liveChatCloseRequested();
        };
        std::unique_ptr<ChatPageModel> made =
            _src.makeLiveChat(
                std::move(parameters),
                [self = QPointer(this)] { return !self || !self->_routeIsCurrent || self->_routeIsCurrent(); },
                [self = QPointer(this)] { return self ? self->_route : std::nullopt; });
        if (made) {
            // Ownership passes from the unique_ptr to the QObject parent, so the page is deleted
            // with this model at the latest.
            made->setParent(this);
            _liveChat = made.release();
        }
    } else if (!live && _liveChat) {
        ChatPageModel* old = _liveChat.data();
        // Cleared before dispose(), so whatever runs during the disposal already sees no live chat
        // through liveChat().
        _liveChat.clear();
        old->dispose();
        old->deleteLater();
    }
}

}  // namespace trivalo::conversations
