/*
 * Backs an info page drawn from locally kept history and tied to the owner, history identity and
 * history controller it was opened with. evaluate() checks that binding again and rebuilds the
 * summary and contact from the history; once the binding has failed, the page stays closed.
 * Actions that need the conversation go through current(), which re-evaluates at the tap instead
 * of relying on what was last drawn. The route is left through finish(), which passes on only the
 * first result.
 */
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_model.h"

#include "base/instant.h"
#include "core/async/clock.h"

#include <QDebug>

namespace trivalo::conversations {

namespace {

// `inactive` counts as shown, so moving between it and `resumed` changes nothing on the page; any
// other state hides it.
bool shownState(platform::AppLifecycleState state) {
    return state == platform::AppLifecycleState::resumed || state == platform::AppLifecycleState::inactive;
}

}  // namespace

bool retainedInfoSameOwner(const auth::AuthState& auth, const auth::StoredAuthenticatedSession& owner) {
    if (!auth.retainedHistoryAllowed() || auth.status() == auth::AuthStatus::unauthenticated) return false;
    // While the session is loading, user and generation are not compared, so the page stays up
    // until they can be. After that both must match: the same user at generation 5 does not match
    // an owner at generation 4.
    if (auth.status() == auth::AuthStatus::loading) return true;
    return auth.userId() == owner.userId && auth.generation() == owner.generation;
}

QString retainedDirectConversationInfoRouteName(const QString& conversationId) {
    return QStringLiteral("/conversations/") + conversationId + QStringLiteral("/local-info");
}

RetainedDirectConversationInfoPageModel::RetainedDirectConversationInfoPageModel(RetainedDirectInfoBinding binding,
                                                                                 Sources sources, QObject* parent)
    : QObject(parent), _binding(std::move(binding)), _sources(std::move(sources)) {
    if (_sources.lifecycle) {
        // The signal reports only later changes, so the starting state is read here.
        _visible = shownState(_sources.lifecycle->state());
        connect(_sources.lifecycle, &platform::AppLifecycle::stateChanged, this,
                &RetainedDirectConversationInfoPageModel::onLifecycle);
    }
    evaluate();
    _changes.start();
}

RetainedDirectConversationInfoPageModel::~RetainedDirectConversationInfoPageModel() = default;

// Each source must be present and agree with the binding; a missing callback counts as a mismatch.
// A different history controller breaks the binding even when the owner is the same.
bool RetainedDirectConversationInfoPageModel::bindingHolds() const {
    try {
        if (!_sources.localHistoryEnabled || !_sources.localHistoryEnabled()) return false;
        if (!_sources.auth || !retainedInfoSameOwner(_sources.auth(), _binding.owner)) return false;
        if (!_sources.history || _sources.history().identity != _binding.owner) return false;
        return _sources.historyController && _sources.historyController() == _binding.historyController;
    } catch (const std::exception& e) {
        // An input that cannot be read cannot vouch for the binding.
        qWarning() << "info: the retained page's binding could not be read:" << e.what();
        return false;
    }
}

void RetainedDirectConversationInfoPageModel::evaluate() {
    // Closing is one-way: once set, the binding is not read again, so a session that later matches
    // does not bring the page back.
    if (!_closed && !bindingHolds()) _closed = true;
    // Cleared before any early return, so a closed page or a vanished conversation leaves no old
    // values behind.
    _summary.reset();
    _contact.reset();
    const QString& other = _binding.otherUserId;
    if (_closed || other.isEmpty() || other == _binding.owner.userId) return;
    // Reached only after bindingHolds() returned true, which proves the history callback is set.
    // The loop runs over this one local state.
    const LocalHistoryViewState history = _sources.history();
    for (const ConversationSummary& summary : history.conversations) {
        if (summary.id() != _binding.conversationId || summary.type() != ConversationType::direct) continue;
        for (const Contact& member : summary.members()) {
            if (member.id == other) {
                // Summary and contact are set together, so either both are present or neither is.
                _summary = summary;
                _contact = member;
                return;
            }
        }
        // Only the first summary with this id counts.
        return;
    }
}

// Publishes even when it returns none, so a tap that finds the binding broken also updates what
// the page shows. While hidden it returns none but keeps the summary.
std::optional<ConversationSummary> RetainedDirectConversationInfoPageModel::current() {
    evaluate();
    _changes.publish();
    if (!_visible || _closed) return std::nullopt;
    return _summary;
}

void RetainedDirectConversationInfoPageModel::refresh() {
    evaluate();
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::onLifecycle(platform::AppLifecycleState state) {
    const bool visible = shownState(state);
    if (visible == _visible) return;
    _visible = visible;
    refresh();
}

QString RetainedDirectConversationInfoPageModel::email() const {
    return _contact ? _contact->email.value_or(QString()).trimmed() : QString();
}

bool RetainedDirectConversationInfoPageModel::muted() const {
    if (!_summary || !_summary->isMuted()) return false;
    const std::optional<formatting::Instant>& expiry = _summary->muteExpiresAt();
    // A mute without an expiry has no end. Otherwise the expiry must lie strictly after now: one
    // of 12:00 read at exactly 12:00 is already over.
    if (!expiry) return true;
    const QDateTime now = _sources.clock ? _sources.clock->now() : QDateTime::currentDateTimeUtc();
    return *expiry > formatting::Instant::fromDateTime(now.toUTC());
}

void RetainedDirectConversationInfoPageModel::finish(std::optional<DirectConversationInfoResult> result) {
    // A route completes once: a second tap while the page slides out must not pop the chat.
    if (_finished) return;
    // Set before the callback, so a call that re-enters from it is ignored as well.
    _finished = true;
    if (_sources.finish) _sources.finish(result);
}

// Leaves without a result, as back() does, but only while the conversation is still current and
// the page can close.
void RetainedDirectConversationInfoPageModel::message() {
    if (current() && canClose()) finish(std::nullopt);
}

void RetainedDirectConversationInfoPageModel::search() {
    if (current()) finish(DirectConversationInfoResult::search);
}

// Skips current() on purpose of control flow: a page whose binding has failed can still be left.
void RetainedDirectConversationInfoPageModel::back() { finish(std::nullopt); }

void RetainedDirectConversationInfoPageModel::showConnectionUnavailable() {
    if (current() && _sources.showOffline) _sources.showOffline();
}

void RetainedDirectConversationInfoPageModel::openWallpaper() {
    // The wallpaper is opened for the owner's user id, not the peer's.
    if (current() && _sources.openWallpaper) _sources.openWallpaper(_binding.owner.userId);
}

void RetainedDirectConversationInfoPageModel::showEncryptionInfo() {
    // Opening needs a current conversation, but closing does not, so a note left open can be
    // dismissed after the conversation is gone. The other two panels follow the same rule.
    if (!current()) return;
    _encryptionNoteOpen = true;
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::closeEncryptionInfo() {
    _encryptionNoteOpen = false;
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::showTemporaryMessages() {
    if (!current()) return;
    _temporaryMessagesOpen = true;
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::closeTemporaryMessages() {
    _temporaryMessagesOpen = false;
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::showMoreActions() {
    if (!current()) return;
    _moreActionsOpen = true;
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::closeMoreActions() {
    _moreActionsOpen = false;
    _changes.publish();
}

void RetainedDirectConversationInfoPageModel::chooseMoreAction(const QString& id) {
    static const QStringList rows{QStringLiteral("pin"), QStringLiteral("archive"), QStringLiteral("clear"),
                                  QStringLiteral("remove"), QStringLiteral("block")};
    // An id outside the list, or a tap after the sheet has closed, is ignored.
    if (!_moreActionsOpen || !rows.contains(id)) return;
    // The sheet closes with its answer; none of its rows changes anything without the server.
    _moreActionsOpen = false;
    _changes.publish();
    // This checks current() itself, so the sheet closes in any case but the notice appears only
    // while the conversation is still there.
    showConnectionUnavailable();
}

}  // namespace trivalo::conversations
