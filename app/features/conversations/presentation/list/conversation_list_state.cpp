/*
 * Keeps the rows, load phase, unread total, selection and local overlays of a conversation list,
 * and announces changes through one `changed` signal. Rows come from one of two sources, chosen
 * anew by source() at each call: the local history, whose rows are derived on demand and cached,
 * or the repository, whose rows are loaded, merged and stored here. Overlays hold changes made on
 * this page and are laid over both sources until the environment or the readable identity changes.
 * Results that arrive late are dropped by comparing counters: a generation for loads, a serial for
 * the published future and a revision for the cached history rows.
 */
#include "features/conversations/presentation/list/conversation_list_state.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "features/conversations/data/conversations_data_source.h"

#include <QDebug>

#include <algorithm>

namespace trivalo::conversations {

namespace {

using auth::AuthStatus;
using platform::AppLifecycleState;

// Only marked for translation here; inboxName() translates it at each call and reads it as UTF-8,
// which the accented letter needs.
const char* const ownConversationName = QT_TRANSLATE_NOOP("ConversationList", "Você");

// Whether two summaries are equal in every field, so that a row made from either is the same. A
// last message counts by its identity: one read again makes its row again.
bool sameSummary(const ConversationSummary& left, const ConversationSummary& right) {
    // Summaries sharing their fields are equal without a comparison, the usual case when a list is
    // published again with few changes. A field added to the summary must be added below too:
    // placeHistoryChanges() keeps the old row of a held summary that counts as the same.
    if (left.sharesFieldsWith(right)) return true;
    const ConversationSummary::Fields& a = left.fields();
    const ConversationSummary::Fields& b = right.fields();
    return a.lastMessageAt == b.lastMessageAt && a.lastMessage == b.lastMessage && a.unreadCount == b.unreadCount &&
           a.isPinned == b.isPinned && a.isMuted == b.isMuted && a.isArchived == b.isArchived &&
           a.isFavorite == b.isFavorite && a.inboxEligible == b.inboxEligible && a.type == b.type &&
           a.isSelf == b.isSelf && a.id == b.id && a.title == b.title && a.members == b.members &&
           a.description == b.description && a.avatarUrl == b.avatarUrl && a.createdByUserId == b.createdByUserId &&
           a.memberCount == b.memberCount && a.currentUserRole == b.currentUserRole && a.createdAt == b.createdAt &&
           a.muteExpiresAt == b.muteExpiresAt;
}

// Runs a task nobody waits for; its own failures are handled inside it.
void start(QCoro::Task<void> run) { async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr) {}); }

}  // namespace

// Names the place a list was loaded from, so that loadIsCurrent() can tell whether the environment
// changed while a load ran. Paths are normalised first: "/v1/./chat" and "/v1/chat" give the same
// scope and do not discard a load.
QString conversationListScope(const config::AppEnvironment& environment) {
    const auto normalised = [](const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments).toString(); };
    return QStringList{config::toWire(environment.mode), environment.useRemoteApi ? QStringLiteral("1") : QStringLiteral("0"),
                       normalised(environment.apiBaseUrl), normalised(environment.wsUrl)}
        .join(QChar(u'\n'));
}

// What happened to the displayed rows while a load ran, so that the older server copy does not
// undo it.
struct ConversationListState::DisplayReadChanges {
    // Rows that left the display; merge() skips them even when the server still lists them.
    QSet<QString> removedIds;
    // Rows that appeared during the load; merge() appends those that are still displayed and that
    // the server did not return.
    QSet<QString> addedIds;
    QSet<QString> activityChangedIds;
    QSet<QString> unreadChangedIds;
    QSet<QString> pinChangedIds;

    // Adds the differences between two displayed lists to the sets. It runs once for each
    // replacement of the rows during a load, so the sets accumulate over several calls. The
    // pointers in `old` refer into `before` and are valid only within the call.
    void observe(const QList<ConversationSummary>& before, const QList<ConversationSummary>& after) {
        QHash<QString, const ConversationSummary*> old;
        for (const ConversationSummary& s : before) old.insert(s.id(), &s);
        QSet<QString> kept;
        for (const ConversationSummary& s : after) kept.insert(s.id());
        for (const ConversationSummary& s : before) {
            if (!kept.contains(s.id())) removedIds.insert(s.id());
        }
        for (const ConversationSummary& s : after) {
            const ConversationSummary* o = old.value(s.id(), nullptr);
            if (!o) {
                addedIds.insert(s.id());
                // A row that left and came back within one load counts as present again, so
                // merge() must not skip it. Its earlier unread and pin changes belonged to the row
                // that left and are forgotten.
                removedIds.remove(s.id());
                unreadChangedIds.remove(s.id());
                pinChangedIds.remove(s.id());
                if (s.lastMessage()) activityChangedIds.insert(s.id());
                continue;
            }
            // A replaced message counts even with equal content: it is a newer event.
            if (o->lastMessage() != s.lastMessage() || o->lastMessageAt() != s.lastMessageAt()) {
                activityChangedIds.insert(s.id());
            }
            if (o->unreadCount() != s.unreadCount()) unreadChangedIds.insert(s.id());
            if (o->isPinned() != s.isPinned()) pinChangedIds.insert(s.id());
        }
    }
};

// The lifecycle is read before anything loads, because scheduleRetry() sets no timer unless
// `_foreground` is true. The summaries begin as a completed empty list, so there is a valid future
// to hand out from the start.
ConversationListState::ConversationListState(Sources sources, bool signedOut, QObject* parent)
    : QObject(parent), _src(std::move(sources)), _signedOut(signedOut), _ordering(_src.ordering),
      _summaries(async::Future<QList<ConversationSummary>>::ready({})) {
    if (_src.lifecycle) {
        _foreground = _src.lifecycle->state() == AppLifecycleState::resumed;
        connect(_src.lifecycle, &platform::AppLifecycle::stateChanged, this,
                [this](AppLifecycleState state) { onLifecycle(state); });
    }
    if (!usesLocalHistory()) {
        setSummaries(loadSummaries());
        listenToMessages();
    }
    refresh();
}

ConversationListState::~ConversationListState() { dispose(); }

// Can be called before destruction and again by the destructor; the second call does nothing.
// Raising the generation makes a running load out of date, so its rows are not stored when it
// ends. Callbacks test `_disposed` besides their QPointer, because the object may live on after
// this call.
void ConversationListState::dispose() {
    if (_disposed) return;
    _disposed = true;
    if (_src.lifecycle) disconnect(_src.lifecycle, nullptr, this, nullptr);
    _retryTimer.reset();
    ++_loadGeneration;
    _messageListener = {};
}

// ---- inputs -------------------------------------------------------------------------------------

void ConversationListState::setSignedOut(bool signedOut) {
    if (signedOut == _signedOut) return;
    _signedOut = signedOut;
    // Signing out changes which settings historyItems() applies, so the cached rows must be made
    // again.
    ++_rowsRevision;
    // Cleared without a signal of its own, since refresh() announces the change.
    if (signedOut) _selectedIds.clear();
    refresh();
}

// The overlay scope is settled before the signal, so that a listener reading the rows does not
// meet overlays that belong to another identity or environment.
void ConversationListState::refresh() {
    if (_disposed) return;
    resetOverlayScope(_src.history ? _src.history() : LocalHistoryViewState{});
    notifyChanged();
}

// Listeners hear of the change at once, while the unread total waits for the frame callback, so a
// burst of changes reports one total.
void ConversationListState::notifyChanged() {
    emit changed();
    reportUnreadCountAfterFrame();
}

// ---- source and rows ----------------------------------------------------------------------------

ConversationListState::Source ConversationListState::source() const {
    // A signed-out page reads the local history even when the history is not enabled. The answer
    // is not stored, so methods that act on one source test it again each time they run.
    const bool enabled = _src.localHistoryEnabled && _src.localHistoryEnabled();
    return _signedOut || enabled ? Source::localHistory : Source::repository;
}

// Decides whether the history may be shown to the present session. While authentication is loading
// there is no comparison of users, and `retainedHistoryAllowed` decides alone. Afterwards both
// user and generation must match: a history of generation 3 is not shown to the same user at
// generation 4.
bool ConversationListState::canReadHistory(const LocalHistoryViewState& view) const {
    if (!view.identity) return false;
    const auth::AuthState auth = _src.auth ? _src.auth() : auth::AuthState::signedOut();
    if (!auth.retainedHistoryAllowed() || auth.status() == AuthStatus::unauthenticated) return false;
    if (auth.status() == AuthStatus::loading) return true;
    return auth.userId() == view.identity->userId && auth.generation() == view.identity->generation;
}

QList<ConversationSummary> ConversationListState::ordered(QList<ConversationSummary> items) const {
    return _ordering ? _ordering.sort(items) : items;
}

// The two sources take up a new order differently: the raised revision makes historyItems() build
// its rows again at the next read, while the stored repository rows are sorted here.
void ConversationListState::setOrdering(Ordering ordering) {
    _ordering = std::move(ordering);
    ++_rowsRevision;
    if (_disposed) return;
    if (!usesLocalHistory()) {
        _storedItems = ordered(std::move(_storedItems));
        setSummaries(async::Future<QList<ConversationSummary>>::ready(_storedItems));
        if (_src.rememberDisplayedList) _src.rememberDisplayedList(_storedItems);
    }
    notifyChanged();
}

// The revision stays as it is, because the arrangement is applied to the finished rows in
// displayedRows() and is no part of the cached ones.
void ConversationListState::setArrangement(Arrangement arrangement) {
    _arrangement = std::move(arrangement);
    if (!_disposed) notifyChanged();
}

QList<ConversationSummary> ConversationListState::displayedRows() {
    QList<ConversationSummary> rows = items();
    return _arrangement ? _arrangement(rows) : rows;
}

QList<ConversationSummary> ConversationListState::items() {
    if (usesLocalHistory()) return historyItems();
    return _storedItems;
}

// Takes the cheapest of three ways: the cached rows when nothing changed, the cached rows with a
// few moved by placeHistoryChanges(), or a full build and sort.
QList<ConversationSummary> ConversationListState::historyItems() {
    const LocalHistoryViewState view = _src.history ? _src.history() : LocalHistoryViewState{};
    // Must come before the revision is compared below: a change of scope clears the overlays and
    // raises the revision, and rows made with the old overlays would otherwise be returned.
    resetOverlayScope(view);
    if (!canReadHistory(view)) return {};
    std::optional<GroupArchiveSettings> settings;
    // Without settings, historyRow() falls back on the pin and archive overlays.
    if (!_signedOut && _src.apiServices && _src.apiServices() && _src.archiveSettings) settings = _src.archiveSettings();

    // The revision stands for the overlays, the ordering and the sign-in state. The settings come
    // from outside and are compared by value.
    const bool sameRule = _historyRows && _historyRows->revision == _rowsRevision && _historyRows->settings == settings;
    // Compares the lists' storage, not their contents, so the check costs the same for ten rows or
    // ten thousand. The cache holds its own reference to the list, which keeps that storage from
    // being reused for another one.
    if (sameRule && _historyRows->conversations.isSharedWith(view.conversations)) return _historyRows->rows;

    QList<ConversationSummary> held = heldRows(view, settings);
    // `held` is passed as a copy, because the full build below still needs it when the rows cannot
    // be placed.
    if (sameRule && _ordering.order && placeHistoryChanges(*_historyRows, view, held)) return _historyRows->rows;

    // The history's conversations go first and the held ones after them. A sort that keeps the
    // order of equal rows then gives the history's rows precedence.
    QList<ConversationSummary> inbox = view.inboxConversations();
    inbox.append(held);
    QList<ConversationSummary> rows;
    rows.reserve(inbox.size());
    for (const ConversationSummary& summary : inbox) rows.append(historyRow(summary, settings));
    rows = ordered(std::move(rows));
    // A full build records no change, so rowsChange() has nothing to offer for these rows until a
    // later placement succeeds.
    _historyRows = HistoryRows{view.conversations, std::move(settings), _rowsRevision, std::move(held), rows, {}, {}};
    return rows;
}

// The server pins and archives groups: those beyond the history's window still have their place in
// the pinned rows and the archived section.
QList<ConversationSummary> ConversationListState::heldRows(const LocalHistoryViewState& view,
                                                           const std::optional<GroupArchiveSettings>& settings) const {
    QList<ConversationSummary> held;
    if (!settings || !_src.heldConversation) return held;
    if (settings->pinnedGroups.isEmpty() && settings->archivedGroups.isEmpty()) return held;
    // Starts with the conversations the history already shows and grows with each one added, so a
    // group named both as pinned and as archived is held once.
    QSet<QString> listed;
    for (const ConversationSummary& summary : view.conversations) {
        if (summary.inboxEligible()) listed.insert(summary.id());
    }
    for (const QSet<QString>* named : {&settings->pinnedGroups, &settings->archivedGroups}) {
        // The result follows the iteration order of the sets, which is not a sorted one;
        // placeHistoryChanges() therefore checks the ids position by position.
        for (const QString& id : *named) {
            if (listed.contains(id)) continue;
            const std::optional<ConversationSummary> found = _src.heldConversation(id);
            if (!found || !found->inboxEligible()) continue;
            listed.insert(id);
            held.append(*found);
        }
    }
    return held;
}

// Lays local and server state over one summary; a field left unset in `changes` keeps the
// summary's value. The result depends only on the summary, the settings and the overlays, and
// placeHistoryChanges() relies on that when it makes an old row again to find its place.
ConversationSummary ConversationListState::historyRow(const ConversationSummary& summary,
                                                      const std::optional<GroupArchiveSettings>& settings) const {
    ConversationSummary::Changes changes;
    if (auto it = _favoriteOverlay.constFind(summary.id()); it != _favoriteOverlay.constEnd()) changes.isFavorite = *it;
    // A direct conversation's pin, mute and archive state is the history's own: it changes
    // through the server and comes back with the next synchronisation.
    if (summary.isGroup()) {
        const QString& id = summary.id();
        if (settings) {
            // Archived wins over pinned: a group named in both sets becomes archived and not
            // pinned.
            changes.isPinned = !settings->archivedGroups.contains(id) && settings->pinnedGroups.contains(id);
            changes.isArchived = settings->archivedGroups.contains(id);
        } else {
            if (auto it = _pinnedOverlay.constFind(id); it != _pinnedOverlay.constEnd()) changes.isPinned = *it;
            if (auto it = _archivedOverlay.constFind(id); it != _archivedOverlay.constEnd()) changes.isArchived = *it;
        }
        // The settings carry no mute state here, so this overlay applies to groups whether or not
        // there are settings.
        if (auto it = _mutedOverlay.constFind(id); it != _mutedOverlay.constEnd()) changes.isMuted = *it;
    }
    return summary.copyWith(changes);
}

// A pass publishes the history again for every few conversations it imports. Sorting thousands of
// rows for each of those publications kept the GUI thread busy for most of a first
// synchronisation; here the rows that changed leave their places and are put back by the order,
// and the others stay where they are. That holds only while the rows that stayed keep the order
// they had among themselves and no row that changed is equal under the order to one that stayed
// (the whole sort breaks such ties by the history's order, which is not kept here): otherwise
// the caller sorts the whole list. False leaves `made` as it was.
bool ConversationListState::placeHistoryChanges(HistoryRows& made, const LocalHistoryViewState& view,
                                                QList<ConversationSummary> held) const {
    const ConversationOrder& order = *_ordering.order;
    const auto before = [&order](const ConversationSummary& a, const ConversationSummary& b) { return order.before(a, b); };
    // The limit grows with the list: for 3200 rows a sixteenth is 200, and the larger of that and
    // the constant counts. Beyond it the caller sorts the whole list.
    const qsizetype most = std::max<qsizetype>(kMostConversationsChangedInPlace, made.rows.size() / 16);
    std::optional<ConversationListChange> change;
    // The history's own account of the change is used only if it starts from the very list these
    // rows were made from; its positions would point at other conversations in any other list.
    if (view.change && view.change->from.isSharedWith(made.conversations) && view.change->fits(view.conversations)) {
        // The history names what it changed since the list these rows were made from.
        if (qsizetype(view.change->before.size()) > most || qsizetype(view.change->after.size()) > most) return false;
        change = ConversationListChange{view.change->before, view.change->after};
    } else {
        // Otherwise the two lists are compared here, and no result means that the change cannot be
        // placed.
        change = conversationListChange(made.conversations, view.conversations, most, sameSummary);
        if (!change || !conversationListKeepsOrder(made.conversations, view.conversations, *change)) return false;
    }
    if (held.size() != made.held.size()) return false;

    std::vector<ConversationSummary> leaving;
    std::vector<ConversationSummary> arriving;
    // `before` holds positions in the old list and `after` positions in the new one. A
    // conversation that stops being eligible for the inbox leaves without arriving, and one that
    // becomes eligible arrives without leaving.
    for (const int at : change->before) {
        // Makes the row exactly as it was made before, which the caller ensures by checking that
        // revision and settings are unchanged. A row with another pin state could sort elsewhere,
        // and the search below would miss it.
        if (made.conversations.at(at).inboxEligible()) leaving.push_back(historyRow(made.conversations.at(at), made.settings));
    }
    for (const int at : change->after) {
        if (view.conversations.at(at).inboxEligible()) arriving.push_back(historyRow(view.conversations.at(at), made.settings));
    }
    // Held conversations come after the history's own in the list the sort is given.
    for (qsizetype at = 0; at < held.size(); ++at) {
        // Held rows are paired by position, so another id at the same place means a different set
        // or order and calls for the full sort.
        if (held.at(at).id() != made.held.at(at).id()) return false;
        if (sameSummary(held.at(at), made.held.at(at))) continue;
        leaving.push_back(historyRow(made.held.at(at), made.settings));
        arriving.push_back(historyRow(held.at(at), made.settings));
    }

    // Where a row made from the same summary stands in `rows`, or -1.
    const auto find = [&](const QList<ConversationSummary>& rows, const ConversationSummary& row) -> qsizetype {
        // The binary search finds the first row equal under the order, and the loop walks that run
        // of equals until the id matches. This needs `rows` to be sorted by the same order.
        for (auto it = std::lower_bound(rows.begin(), rows.end(), row, before); it != rows.end() && !before(row, *it); ++it) {
            if (it->id() == row.id()) return it - rows.begin();
        }
        return -1;
    };
    ConversationListChange rowsChange;
    for (const ConversationSummary& row : leaving) {
        const qsizetype at = find(made.rows, row);
        if (at < 0) return false;
        rowsChange.before.push_back(int(at));
    }
    std::sort(rowsChange.before.begin(), rowsChange.before.end());
    // Two leaving rows found at one place would make the copy below skip too few rows, so such a
    // change is not placed.
    if (std::adjacent_find(rowsChange.before.begin(), rowsChange.before.end()) != rowsChange.before.end()) return false;

    // One copy of the rows that stay, with room for the ones that come back: the rows are shared
    // with the page, so taking rows out of them in place would copy them all first.
    QList<ConversationSummary> rows;
    rows.reserve(made.rows.size() - qsizetype(rowsChange.before.size()) + qsizetype(arriving.size()));
    std::size_t left = 0;
    for (qsizetype at = 0; at < made.rows.size(); ++at) {
        // The leaving positions are sorted, so one index into them is enough to skip them in a
        // single pass.
        if (left < rowsChange.before.size() && rowsChange.before[left] == at) {
            ++left;
            continue;
        }
        rows.append(made.rows.at(at));
    }
    QSet<QString> placed;
    for (const ConversationSummary& row : arriving) {
        auto at = std::lower_bound(rows.begin(), rows.end(), row, before);
        // An equal row that stayed would make the order a tie, and the result is given up. An
        // equal row placed in this loop is passed over, so arriving rows that tie with each other
        // keep the order in which they arrive.
        for (; at != rows.end() && !before(row, *at); ++at) {
            if (!placed.contains(at->id())) return false;
        }
        placed.insert(row.id());
        rows.insert(at - rows.begin(), row);
    }
    // Positions are looked up only after the last insertion, because a later one shifts earlier
    // ones: a row placed at 3 stands at 4 once another is inserted at 1.
    for (const ConversationSummary& row : arriving) rowsChange.after.push_back(int(find(rows, row)));
    std::sort(rowsChange.after.begin(), rowsChange.after.end());

    // Nothing in `made` is written before this point, which is what lets each earlier return leave
    // it untouched. The former rows are kept so that rowsChange() can recognise the list a caller
    // still holds.
    made.rowsBefore = std::exchange(made.rows, std::move(rows));
    made.conversations = view.conversations;
    made.held = std::move(held);
    made.change = std::move(rowsChange);
    return true;
}

// Tells a caller which positions differ between two lists, but only for the exact pair of the last
// placement. Both are recognised by shared storage, so a list that was rebuilt or written to
// yields nothing, and the caller has to treat it as new.
std::optional<ConversationListChange> ConversationListState::rowsChange(const QList<ConversationSummary>& before,
                                                                        const QList<ConversationSummary>& after) const {
    if (!_historyRows || !_historyRows->change) return std::nullopt;
    if (!before.isSharedWith(_historyRows->rowsBefore) || !after.isSharedWith(_historyRows->rows)) return std::nullopt;
    return _historyRows->change;
}

// Replaces the repository rows; under the local history it does nothing, since those rows are
// derived. A running load's record must see both lists, so observe() comes before the assignment.
void ConversationListState::setItems(QList<ConversationSummary> items) {
    if (usesLocalHistory()) return;
    if (_displayChanges) _displayChanges->observe(_storedItems, items);
    _storedItems = std::move(items);
}

void ConversationListState::showItems(QList<ConversationSummary> items) {
    setItems(ordered(std::move(items)));
    // Publishes what items() returns, not the argument: under the local history the rows passed in
    // were ignored above, and the derived ones count.
    setSummaries(async::Future<QList<ConversationSummary>>::ready(this->items()));
}

QString ConversationListState::inboxName(const ConversationSummary& summary) const {
    const std::optional<QString> userId = _src.auth ? _src.auth().userId() : std::nullopt;
    // The flag alone is not enough: the conversation must also be one with oneself for the user
    // signed in now, otherwise the ordinary title is shown.
    if (summary.isSelf() && summary.toConversation().isSelfFor(userId)) {
        return localization::translate(QString::fromUtf8(ownConversationName));
    }
    return summary.title();
}

// Publishes a future and derives the phase from it. Each call takes a new serial, so the callbacks
// of a future that was replaced find another number and change nothing. For a completed future no
// signal is sent, and the caller announces the change; for a pending one the callbacks do so when
// it ends.
void ConversationListState::setSummaries(async::Future<QList<ConversationSummary>> future) {
    _summaries = future;
    const std::uint64_t serial = ++_summariesSerial;
    if (future.isCompleted()) {
        _phase = future.hasError() ? Phase::failed : Phase::ready;
        _failure = nullptr;
        if (future.hasError()) {
            // The error is read through `then`; the phase is known now.
            future.then({}, [self = QPointer(this), serial](std::exception_ptr error) {
                if (self && self->_summariesSerial == serial) self->_failure = error;
            });
        }
        return;
    }
    _phase = Phase::waiting;
    _failure = nullptr;
    QPointer self(this);
    future.then(
        [self, serial](const QList<ConversationSummary>&) {
            if (!self || self->_disposed || self->_summariesSerial != serial) return;
            self->_phase = Phase::ready;
            self->notifyChanged();
        },
        [self, serial](std::exception_ptr error) {
            if (!self || self->_disposed || self->_summariesSerial != serial) return;
            self->_phase = Phase::failed;
            self->_failure = error;
            self->notifyChanged();
        });
}

async::Future<QList<ConversationSummary>> ConversationListState::loadSummaries() {
    if (usesLocalHistory()) return async::Future<QList<ConversationSummary>>::ready(items());
    QPointer self(this);
    // The load is given a QPointer rather than `this`, because it may still be running when the
    // object is destroyed.
    return _inFlight.run([self] { return performLoad(self); });
}

// A load may store its result only while the object is active, the repository is still the source,
// no newer load has begun or dispose() run, and the environment still gives the scope noted at the
// start.
bool ConversationListState::loadIsCurrent(std::uint64_t generation, const QString& listScope) const {
    return !_disposed && !usesLocalHistory() && generation == _loadGeneration &&
           conversationListScope(_src.environment ? _src.environment() : config::AppEnvironment{}) == listScope;
}

// Reads the list from the server and brings it together with what changed on the display
// meanwhile. It takes no `this`: the object can disappear at the `co_await`, so after it `self` is
// tested, directly or through `isCurrent`, before use.
QCoro::Task<QList<ConversationSummary>> ConversationListState::performLoad(QPointer<ConversationListState> self) {
    if (!self || !self->_src.listSummaries) co_return QList<ConversationSummary>{};
    const std::uint64_t generation = ++self->_loadGeneration;
    const QString listScope =
        conversationListScope(self->_src.environment ? self->_src.environment() : config::AppEnvironment{});
    // From here on setItems() notes each replacement of the rows in this record. The shared
    // pointer also serves as its identity: a load that ends late clears `_displayChanges` only if
    // the record is still its own.
    auto record = std::make_shared<DisplayReadChanges>();
    self->_displayChanges = record;
    self->_lastFailureRetryable = false;
    const network::IsCurrent isCurrent = [self, generation, listScope] {
        return self && self->loadIsCurrent(generation, listScope);
    };

    QList<ConversationSummary> fetched;
    std::exception_ptr failure;
    try {
        auto task = self->_src.listSummaries(isCurrent);
        fetched = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        if (isCurrent()) {
            bool retryable = false;
            try {
                std::rethrow_exception(failure);
            } catch (const ConversationsException& e) {
                // Only an error that declares itself retryable leads to an automatic retry; any
                // other exception waits for retry() to be called.
                retryable = e.retryable();
            } catch (...) {
            }
            self->_lastFailureRetryable = retryable;
            self->scheduleRetry();
        }
        if (self && self->_displayChanges == record) self->_displayChanges.reset();
        // Passed on so that the future given to setSummaries() fails, which moves the phase to
        // failed and stores the error.
        std::rethrow_exception(failure);
    }
    if (!isCurrent()) {
        if (self && self->_displayChanges == record) self->_displayChanges.reset();
        // The empty list only completes the task; the stored rows stay as they are.
        co_return QList<ConversationSummary>{};
    }
    // Merged against the rows displayed now, not those at the start of the load, so that messages
    // and pins received in between are taken into account.
    QList<ConversationSummary> merged = self->merge(fetched, *record);
    self->_displayChanges.reset();
    self->_storedItems = self->ordered(std::move(merged));
    self->_retryAttempt = 0;
    // The new serial retires the callbacks of the pending future this task belongs to, so its
    // completion does not announce the same rows again.
    self->setSummaries(async::Future<QList<ConversationSummary>>::ready(self->_storedItems));
    self->notifyChanged();
    // A copy: the task's promise moves whatever it is handed.
    QList<ConversationSummary> shown = self->_storedItems;
    co_return shown;
}

// Starts from the server's rows and puts back what the display knows better: changes recorded
// during the load, then the overlays, which come last and so win over both. The result is not
// sorted; performLoad() does that.
QList<ConversationSummary> ConversationListState::merge(const QList<ConversationSummary>& fetched,
                                                        const DisplayReadChanges& changes) const {
    QHash<QString, const ConversationSummary*> displayed;
    QSet<QString> pinned;
    for (const ConversationSummary& s : _storedItems) {
        displayed.insert(s.id(), &s);
        if (s.isPinned()) pinned.insert(s.id());
    }
    QList<ConversationSummary> result;
    QSet<QString> fetchedIds;
    for (const ConversationSummary& s : fetched) {
        fetchedIds.insert(s.id());
        if (changes.removedIds.contains(s.id())) continue;
        const ConversationSummary* e = displayed.value(s.id(), nullptr);
        ConversationSummary::Fields f = s.fields();
        // The displayed message is kept unless the server's is newer. With 10:05 on display, a
        // server copy from 10:03 gives way and one from 10:07 wins; at equal times the displayed
        // one stays. A row whose message vanished during the load stays without one.
        if (e && changes.activityChangedIds.contains(s.id()) && (!e->lastMessage() || !(e->lastMessageAt() < s.lastMessageAt()))) {
            f.lastMessage = e->lastMessage();
            f.lastMessageAt = e->lastMessageAt();
        }
        // If a message raised the count from 2 to 3 during the load, the 2 read by the server
        // earlier must not replace it.
        if (e && changes.unreadChangedIds.contains(s.id())) f.unreadCount = e->unreadCount();
        // A pin changed during the load keeps its displayed value, even when that is unpinned.
        // Without such a change the row is pinned if either the server or the display says so.
        if (e && changes.pinChangedIds.contains(s.id())) {
            f.isPinned = e->isPinned();
        } else {
            f.isPinned = s.isPinned() || pinned.contains(s.id());
        }
        if (auto it = _mutedOverlay.constFind(s.id()); it != _mutedOverlay.constEnd()) {
            f.isMuted = *it;
            // An expiry time has no meaning on a row that is not muted.
            if (!f.isMuted) f.muteExpiresAt.reset();
        }
        if (auto it = _archivedOverlay.constFind(s.id()); it != _archivedOverlay.constEnd()) {
            f.isArchived = *it;
            // Archiving on this page unpinned the row.
            if (f.isArchived) f.isPinned = false;
        }
        if (auto it = _favoriteOverlay.constFind(s.id()); it != _favoriteOverlay.constEnd()) f.isFavorite = *it;
        try {
            result.append(ConversationSummary(std::move(f)));
        } catch (const formatting::ArgumentError&) {
            // A pin kept from the display cannot stand on a direct conversation the server now
            // lists as archived: the server's row wins.
            result.append(s);
        }
    }
    for (const ConversationSummary& s : _storedItems) {
        // Only rows that appeared during the load are carried over. One displayed before it and
        // absent from the server's answer is dropped.
        if (changes.addedIds.contains(s.id()) && !fetchedIds.contains(s.id())) result.append(s);
    }
    return result;
}

// A retry asked for from outside. For the repository it cancels the waiting timer, so that no
// automatic attempt follows on top of it, and gives the automatic retries their full number again.
void ConversationListState::retry() {
    if (_disposed) return;
    if (usesLocalHistory()) {
        if (_src.retryHistory) _src.retryHistory();
        return;
    }
    _retryTimer.reset();
    _retryAttempt = 0;
    setSummaries(loadSummaries());
    notifyChanged();
}

// Sets at most one timer, and only in the foreground after a retryable failure. Each refusal is
// silent, so callers need not check the conditions themselves.
void ConversationListState::scheduleRetry() {
    if (_disposed || usesLocalHistory() || !_foreground || !_lastFailureRetryable || _retryTimer ||
        _retryAttempt >= maxAutomaticRetries || !_src.clock) {
        return;
    }
    // `_retryAttempt` selects the delay: 0 waits one second, 1 three and 2 eight. The count rises
    // when the timer fires and returns to 0 after a successful load, a retry from outside or a
    // return to the foreground.
    static constexpr std::chrono::milliseconds delays[maxAutomaticRetries] = {
        std::chrono::seconds(1), std::chrono::seconds(3), std::chrono::seconds(8)};
    QPointer self(this);
    _retryTimer = _src.clock->createTimer(delays[_retryAttempt], [self] {
        if (self) self->onRetryTimer();
    });
}

void ConversationListState::onRetryTimer() {
    // Released first, because scheduleRetry() refuses while a timer exists and the load started
    // below may need to set the next one.
    _retryTimer.reset();
    // A load already running will report its own result, so the timer adds no second one.
    if (_disposed || !_foreground || _inFlight.isRunning()) return;
    ++_retryAttempt;
    setSummaries(loadSummaries());
    notifyChanged();
}

void ConversationListState::onLifecycle(AppLifecycleState state) {
    if (_disposed) return;
    _foreground = state == AppLifecycleState::resumed;
    notifyChanged();
    const bool apiServices = _src.apiServices && _src.apiServices();
    // The archive settings may have changed elsewhere while the application was in the background,
    // so those held are given up on return.
    if (_foreground && !_signedOut && apiServices && _src.invalidateArchiveSettings) _src.invalidateArchiveSettings();
    if (_signedOut) return;
    if (!_foreground) {
        // No retry runs in the background. The failure stays recorded, and returning to the
        // foreground sets a timer for it again.
        _retryTimer.reset();
        return;
    }
    _retryAttempt = 0;
    if (usesLocalHistory()) {
        if (_src.retryHistory) _src.retryHistory();
    } else {
        scheduleRetry();
    }
}

// ---- realtime of the repository source ----------------------------------------------------------

void ConversationListState::listenToMessages() {
    if (!_src.messages) return;
    QPointer self(this);
    _messageListener = _src.messages->listen([self](const formatting::Json& payload) {
        if (!self || self->_disposed) return;
        try {
            self->onMessageReceived(ChatMessage::fromJson(payload));
        } catch (...) {
            // A payload that is not a message is dropped without a word.
        }
    });
}

void ConversationListState::onMessageReceived(const ChatMessage& message) {
    // The listener stays registered while the source can change, so the source is tested for each
    // message.
    if (_disposed || usesLocalHistory()) return;
    try {
        const QList<ConversationSummary> current = items();
        const auto found = std::find_if(current.begin(), current.end(), [&](const ConversationSummary& s) {
            return s.id() == message.conversationId();
        });
        if (found == current.end()) {
            // The message alone is not enough to make a row of, so the list is loaded again.
            start(refreshForNewConversation(message.conversationId()));
            return;
        }
        // The user's own messages and those of the conversation on screen are read already.
        const std::optional<QString> userId = _src.auth ? _src.auth().userId() : std::nullopt;
        const std::optional<QString> active = _src.activeConversationId ? _src.activeConversationId() : std::nullopt;
        const bool read = (userId && message.senderId() == *userId) || (active && *active == message.conversationId());
        ConversationSummary::Changes changes;
        changes.lastMessage = std::make_shared<const ChatMessage>(message);
        changes.lastMessageAt = message.createdAt();
        // With two unread messages, one from somebody else makes three, while the user's own
        // message or one in the open conversation leaves two.
        changes.unreadCount = found->unreadCount() + (read ? 0 : 1);
        QList<ConversationSummary> next = current;
        // The row is replaced in place, and showItems() then sorts the list, which moves it if the
        // order depends on the new activity.
        next[found - current.begin()] = found->copyWith(changes);
        showItems(std::move(next));
        if (_src.rememberDisplayedList) _src.rememberDisplayedList(_storedItems);
        notifyChanged();
    } catch (const std::exception& e) {
        qWarning() << "conversation list: message not applied:" << e.what();
    } catch (...) {
        qWarning() << "conversation list: message not applied";
    }
}

QCoro::Task<void> ConversationListState::refreshForNewConversation(QString conversationId) {
    // The coroutine gets a QPointer instead of using `this`, since nobody waits for it and it may
    // outlive the object.
    return runRefreshForNewConversation(QPointer(this), std::move(conversationId));
}

QCoro::Task<void> ConversationListState::runRefreshForNewConversation(QPointer<ConversationListState> self,
                                                                       QString conversationId) {
    if (!self || self->_disposed) co_return;
    try {
        // Read before loadSummaries(), after which a load would be running in either case. A load
        // already under way may have read the server before the conversation existed, so its
        // result cannot be relied on to contain it.
        const bool joined = self->_inFlight.isRunning();
        // Noted before waiting: a second load makes sense only if the same session still looks at
        // the same environment afterwards.
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            self->_src.auth ? self->_src.auth().sessionIdentity() : std::nullopt;
        const config::AppEnvironment environment =
            self->_src.environment ? self->_src.environment() : config::AppEnvironment{};
        async::Future<QList<ConversationSummary>> load = self->loadSummaries();
        self->setSummaries(load);
        self->notifyChanged();
        const QList<ConversationSummary> rows = co_await load;
        // A load started by this call is recent enough, so only one that was joined can call for
        // another.
        if (!joined || !self || self->_disposed || self->usesLocalHistory()) co_return;
        if ((self->_src.auth ? self->_src.auth().sessionIdentity() : std::nullopt) != identity) co_return;
        if ((self->_src.environment ? self->_src.environment() : config::AppEnvironment{}) != environment) co_return;
        const bool listed = std::any_of(rows.begin(), rows.end(),
                                        [&](const ConversationSummary& s) { return s.id() == conversationId; });
        if (listed) co_return;
        // performLoad() stores and announces the rows itself, so this future is only awaited and
        // not published.
        async::Future<QList<ConversationSummary>> again = self->loadSummaries();
        co_await again;
    } catch (...) {
        // A failed load shows itself through the summaries.
    }
}

// Activity in a listed conversation needs nothing here; an unknown one causes a load, in the same
// way as a message would.
void ConversationListState::onConfirmedActivity(const QString& conversationId) {
    if (_disposed || usesLocalHistory()) return;
    const QList<ConversationSummary> current = items();
    const bool listed = std::any_of(current.begin(), current.end(),
                                    [&](const ConversationSummary& s) { return s.id() == conversationId; });
    if (!listed) {
        start(refreshForNewConversation(conversationId));
    }
}

// Takes the given conversations as the full set of groups: groups missing from it lose their row,
// direct conversations keep theirs, and of several entries with one id the first counts. As the
// rows pass through setItems(), a load running meanwhile does not bring a removed group back.
void ConversationListState::onConversationState(const QList<Conversation>& conversations) {
    if (_disposed || usesLocalHistory()) return;
    QList<Conversation> groups;
    QSet<QString> groupIds;
    for (const Conversation& c : conversations) {
        if (c.isGroup() && !groupIds.contains(c.id)) {
            groups.append(c);
            groupIds.insert(c.id);
        }
    }
    const QList<ConversationSummary> current = items();
    bool listsGroups = false;
    for (const ConversationSummary& s : current) listsGroups = listsGroups || s.isGroup();
    // An empty set of groups still has work to do when groups are displayed, since their rows must
    // go.
    if (groups.isEmpty() && !listsGroups) return;

    QList<ConversationSummary> next;
    for (const ConversationSummary& s : current) {
        if (!s.isGroup() || groupIds.contains(s.id())) next.append(s);
    }
    for (const Conversation& group : groups) {
        ConversationSummary row = ConversationSummary::fromConversation(group);
        const auto old = std::find_if(current.begin(), current.end(),
                                      [&](const ConversationSummary& s) { return s.id() == group.id; });
        if (old != current.end()) {
            ConversationSummary::Changes kept;
            // These values are taken from the displayed row, because the row built from the
            // conversation would otherwise replace the state this list has gathered for the user.
            kept.unreadCount = old->unreadCount();
            kept.isPinned = old->isPinned();
            kept.isMuted = old->isMuted();
            kept.isArchived = old->isArchived();
            kept.isFavorite = old->isFavorite();
            row = row.copyWith(kept);
        }
        const auto slot = std::find_if(next.begin(), next.end(),
                                       [&](const ConversationSummary& s) { return s.id() == group.id; });
        // A group already listed is replaced where it stands and a new one goes to the end;
        // showItems() sorts afterwards.
        if (slot != next.end()) {
            *slot = row;
        } else {
            next.append(row);
        }
    }
    showItems(std::move(next));
    if (_src.rememberDisplayedList) _src.rememberDisplayedList(_storedItems);
    notifyChanged();
}

// ---- unread total -------------------------------------------------------------------------------

ConversationListState::UnreadTotal ConversationListState::unreadTotal() {
    UnreadTotal total;
    // Sums over items() and not displayedRows(), so an arrangement that hides rows does not change
    // the total.
    for (const ConversationSummary& s : items()) {
        if (s.unreadCount() >= 1) total.count += s.unreadCount();
    }
    if (!usesLocalHistory()) {
        total.complete = true;
    } else {
        const LocalHistoryViewState view = _src.history ? _src.history() : LocalHistoryViewState{};
        // A history total is final only when no further page is due, no read is running and no
        // issue is reported. Until then the number covers just the conversations read so far.
        total.complete = canReadHistory(view) && !view.nextPageToken && !view.reading && !view.issue;
    }
    return total;
}

void ConversationListState::reportUnreadCountAfterFrame() {
    if (_disposed || _reportScheduled || !_src.onUnreadCountChanged) return;
    // Further changes before the callback find this set and add nothing, so several of them lead
    // to one report. The total is computed in the callback and thus includes the last of them.
    _reportScheduled = true;
    async::scheduleFrameCallback(this, [this] {
        // Cleared before the report, so that a change caused by the receiver can schedule another
        // one.
        _reportScheduled = false;
        if (_disposed) return;
        _src.onUnreadCountChanged(unreadTotal());
    });
}

// ---- overlays, pending actions, selection -------------------------------------------------------

const QHash<QString, bool>& ConversationListState::overlay(Overlay which) const {
    switch (which) {
    case Overlay::pinned: return _pinnedOverlay;
    case Overlay::muted: return _mutedOverlay;
    case Overlay::archived: return _archivedOverlay;
    case Overlay::favorite: break;
    }
    return _favoriteOverlay;
}

QHash<QString, bool>& ConversationListState::overlayMap(Overlay which) {
    // Whoever asks for a map to write changes the rows made from it.
    ++_rowsRevision;
    // Keeps the choice of map in overlay() alone. The cast is valid because this method runs on an
    // object that is not const.
    return const_cast<QHash<QString, bool>&>(overlay(which));
}

void ConversationListState::applyLocalChange(const LocalChange& change) {
    if (_disposed) return;
    QList<ConversationSummary> current = items();
    const auto found = std::find_if(current.begin(), current.end(),
                                    [&](const ConversationSummary& s) { return s.id() == change.conversationId; });
    if (found == current.end()) return;
    // Made before the overlays are written: if the domain refuses the change, the exception leaves
    // them as they were.
    const ConversationSummary changed = found->copyWith(change.changes);
    // Under the local history showItems() ignores the edited rows, so the change becomes visible
    // only through the overlays that historyRow() applies.
    for (const auto& [which, value] : change.overlays) {
        overlayMap(which).insert(change.conversationId, value);
    }
    *found = changed;
    showItems(std::move(current));
    notifyChanged();
}

void ConversationListState::applyLocalChanges(const std::vector<LocalChange>& changes, bool endSelection) {
    if (_disposed) return;
    QList<ConversationSummary> current = items();
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < current.size(); ++i) at.insert(current[i].id(), i);
    // Every row first, so that a row the domain refuses leaves overlays and rows as they were.
    std::vector<std::pair<qsizetype, ConversationSummary>> rows;
    for (const LocalChange& change : changes) {
        const auto found = at.constFind(change.conversationId);
        // Conversations no longer listed are passed over here and again below, so no overlay is
        // written for a row that is not shown.
        if (found == at.cend()) continue;
        rows.emplace_back(*found, current[*found].copyWith(change.changes));
    }
    for (const LocalChange& change : changes) {
        if (!at.contains(change.conversationId)) continue;
        for (const auto& [which, value] : change.overlays) overlayMap(which).insert(change.conversationId, value);
    }
    for (auto& [index, row] : rows) current[index] = std::move(row);
    showItems(std::move(current));
    if (!usesLocalHistory() && _src.rememberDisplayedList) _src.rememberDisplayedList(_storedItems);
    // Goes out with the same signal as the rows, so listeners do not see the changed rows with the
    // old selection.
    if (endSelection) _selectedIds.clear();
    notifyChanged();
}

// Ties overlays, pending actions and selection to one environment and one readable identity, and
// clears them together when either changes. historyItems() calls this at each read, so an
// unchanged key must do nothing; a changed one can emit the signal in the middle of a read.
void ConversationListState::resetOverlayScope(const LocalHistoryViewState& view) {
    // An identity whose history may not be read counts as none, so losing access clears the
    // overlays just as a change of user does.
    ScopeKey key{_src.environment ? _src.environment() : config::AppEnvironment{},
                 canReadHistory(view) ? view.identity : std::nullopt};
    if (_overlayScope == key) return;
    _overlayScope = std::move(key);
    ++_overlayScopeGeneration;
    ++_rowsRevision;
    _pinnedOverlay.clear();
    _mutedOverlay.clear();
    _archivedOverlay.clear();
    _favoriteOverlay.clear();
    _pendingActionIds.clear();
    _selectedIds.clear();
    emit overlayScopeReset();
}

// False means that an action for this conversation is already pending, which lets a caller refuse
// to start a second one. The id stays until removePending() or a reset of the overlay scope.
bool ConversationListState::addPending(const QString& conversationId) {
    if (_pendingActionIds.contains(conversationId)) return false;
    _pendingActionIds.insert(conversationId);
    notifyChanged();
    return true;
}

void ConversationListState::removePending(const QString& conversationId) {
    if (_pendingActionIds.remove(conversationId)) notifyChanged();
}

void ConversationListState::toggleSelection(const QString& conversationId) {
    // `remove` tells whether the id was selected; only if it was not is it inserted.
    if (!_selectedIds.remove(conversationId)) _selectedIds.insert(conversationId);
    notifyChanged();
}

void ConversationListState::select(const QString& conversationId) {
    if (_selectedIds.contains(conversationId)) return;
    _selectedIds.insert(conversationId);
    notifyChanged();
}

void ConversationListState::deselect(const QSet<QString>& conversationIds) {
    const qsizetype before = _selectedIds.size();
    _selectedIds.subtract(conversationIds);
    // Taking ids out can only shrink the set, so an equal size proves that nothing changed and no
    // signal is needed.
    if (_selectedIds.size() != before) notifyChanged();
}

// Drops selected ids that are not among the visible ones; an empty set of visible ids clears the
// selection.
void ConversationListState::retainSelection(const QSet<QString>& visibleIds) {
    const qsizetype before = _selectedIds.size();
    _selectedIds.intersect(visibleIds);
    if (_selectedIds.size() != before) notifyChanged();
}

void ConversationListState::clearSelection() {
    if (_selectedIds.isEmpty()) return;
    _selectedIds.clear();
    notifyChanged();
}

}  // namespace trivalo::conversations
