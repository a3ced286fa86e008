/*
 * Builds what one chat page draws and carries out what the user does there. The outside world is
 * reached through the callbacks in _src; when one of them reports a change, rebuild() runs
 * buildOnce(), which reads the sources in a fixed order into fields, hands the rows, the tiles and
 * the flags to their own models, and ends in publish(). Smaller changes go through rebuildRows()
 * and publish() alone. Actions read the session or the connection again when they act, because the
 * fields date from the last build. Work that waits for a frame or a coroutine checks afterwards
 * that the page still stands. dispose() ends it: _disposed is set first, and the entry points test
 * it.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/app_locale.h"
#include "core/localization/assistant_strings.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/local_outbox_helpers.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/application/pinned_messages.h"
#include "features/conversations/application/starred_messages.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/rows/chat_reaction_action.h"
#include "features/conversations/presentation/chat/header/chat_header_rules.h"
// message selection and forwarding
#include "features/conversations/presentation/chat/selection/message_selection_rules.h"

#include <QDebug>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <numeric>

namespace trivalo::conversations {

namespace {

using auth::AuthenticatedSessionIdentity;
using auth::AuthState;
using auth::AuthStatus;
using Kind = ChatMessagesSnapshot::Kind;

// Asked afresh on each call and not cached, so a text built after a language switch comes out in
// the new language; the constructor ties UiLanguage::changed to rebuild() for that.
bool english() { return localization::UiLanguage::instance().english(); }

// The page's own pairs for texts built with a number: the language decides, not the table.
QString ptEn(const QString& portuguese, const QString& english_) { return english() ? english_ : portuguese; }

}  // namespace

// Makes the parts in the order they need each other and runs the first build once they exist. Many
// parts get lambdas that capture the page and read its fields when called, so a part may be named
// in a lambda before it is made, but not used directly.
ChatPageModel::ChatPageModel(ChatPageParameters parameters, Sources sources, ChatScrollSeam scroll, QObject* parent)
    : QObject(parent), _params(std::move(parameters)), _src(std::move(sources)), _scroll(std::move(scroll)) {
    // polls and structured messages
    _pollCards = std::make_unique<ChatPollCards>();
    // The host's values are given by position, so their order must stay that of
    // AttachmentTilesHost.
    _attachmentTiles = std::make_unique<ChatAttachmentTiles>(AttachmentTilesHost{
        _src.attachmentDownloads, _src.showNotice, _src.openImagePreview, _src.receivedMedia, _src.videoSaveButton,
        [] { return english(); }});
    _structured = std::make_unique<ChatStructuredMessages>(structuredHost());
    _rows = makeChatMessageRows();
    // The feed writes into the model made on the line before, so the two cannot change places.
    _feed = std::make_unique<ChatMessageRowsFeed>(*_rows);
    // The search and the scroller refer to each other. Each does so inside callbacks that test the
    // other's pointer first, so it does no harm that the scroller does not exist yet while the
    // search is made.
    makeSearch();  // in-chat search
    makeScroller();
    // The first lambda gives the key that identifies a tile between builds. buildOnce() derives it
    // from the batch id, so a progress step gives a tile with the same key and other values, not a
    // new tile.
    _uploads = std::make_unique<models::IdListModelOf<ChatUploadTile>>(
        [](const ChatUploadTile& tile) { return tile.key; },
        std::vector<models::IdListModelOf<ChatUploadTile>::Role>{
            {"tileKey", [](const ChatUploadTile& t) { return QVariant(t.key); }},
            {"batchId", [](const ChatUploadTile& t) { return QVariant(t.batchId); }},
            {"progress", [](const ChatUploadTile& t) { return QVariant(t.progress); }},
            {"uploading", [](const ChatUploadTile& t) { return QVariant(t.uploading); }},
            {"failed", [](const ChatUploadTile& t) { return QVariant(t.failed); }},
            {"title", [](const ChatUploadTile& t) { return QVariant(t.title); }},
            {"error", [](const ChatUploadTile& t) { return QVariant(t.error); }}});

    _header = std::make_unique<ChatHeaderModel>();
    _availability = std::make_unique<DirectConnectionAvailabilityModel>(_src.showNotice);
    _pinnedBar = std::make_unique<PinnedMessagesBarModel>([](const ChatMessage& m) { return chatMessageContent(m); });
    // Connects signals of the header, the availability and the pinned bar, so it must follow the
    // three lines that make them.
    connectHeader();
    // contact cards
    _contactCards = makeContactCards();
    // live locations
    if (_src.liveLocations) _liveLocations = _src.liveLocations();
    makeHeaderMenu();  // chat header menu

    // The same reading of the session serves the draft scope, the page identity and the binding
    // below. It is also kept in _lastAuth, so the first authChanged() has something to compare
    // with.
    const AuthState auth = _src.auth ? _src.auth() : AuthState::initial();
    _lastAuth = auth;
    // The draft belongs to whoever owned the history when the page opened; with nobody signed in,
    // to the history still shown, so a draft typed while a sign-in restores lands in the right place.
    const bool historyInUse = _src.localHistoryEnabled && _src.localHistoryEnabled();
    const ChatDraftScope scope =
        chatDraftScope(historyInUse, environment(), auth, shownHistoryIdentity(), _params.conversation.id);
    _draftOwner = scope.owner;
    _draftKey = scope.key;
    // Two copies that part ways when the session changes: _pageIdentity keeps who opened the page,
    // while _liveIdentity is moved on by authChanged() and buildOnce(). Once they differ, a direct
    // chat with the local history in use is masked, recording is off and status previews are not
    // shown.
    _pageIdentity = auth.sessionIdentity();
    _liveIdentity = _pageIdentity;
    // Bound before the composer is made, because the composer's callbacks look up the controller
    // in _boundController.
    bindMessageController(_src.controller ? _src.controller() : nullptr, _liveIdentity);
    // Stays empty outside API mode, and uploadCompleted() returns at once while it is empty.
    if (_src.apiMode && _src.apiMode()) _uploadIdentity = _liveIdentity;
    // The composer reads its draft through _drafts, and gets an empty text while there is no
    // store, so the store is attached first. That is also why attachDrafts() tests _composer: on
    // this call there is none yet.
    attachDrafts();
    _composer = std::make_unique<ChatComposerModel>(
        ChatComposerModel::Setup{_params.conversation.id, _draftOwner, _draftKey}, composerSources());
    makeVoiceCompose();
    // The page's flags hold back while a send runs: they follow the composer's.
    connect(_composer.get(), &ChatComposerModel::sendingChanged, this, [this] {
        // A send changes what the controls may do, not what the list holds, so the flags and the
        // published values are renewed without a build.
        if (!attached()) return;
        syncComposer();
        publish();
    });
    // message deletion
    makeMessageDeletion();
    // message selection and forwarding
    makeSelectionActions();
    // polls and structured messages
    connect(_composer.get(), &ChatComposerModel::pollRequested, this, [this] { openPollEditor(); });
    // voice-note recording: the composer's microphone starts a hands-free take
    connect(_composer.get(), &ChatComposerModel::recordRequested, this, [this] {
        // _voiceComposer is empty while there is no recorder or upload queue, and
        // syncVoiceComposer() may replace it, so the pointer is read at the moment of the request.
        if (attached() && _voiceComposer) _voiceComposer->start();
    });
    connect(_composer.get(), &ChatComposerModel::locationRequested, this,
            [this] { createStructuredMessage(int(ChatAttachmentAction::location)); });
    connect(_composer.get(), &ChatComposerModel::contactRequested, this,
            [this] { createStructuredMessage(int(ChatAttachmentAction::contact)); });
    // attachments
    makeAttachments();
    if (group()) {
        // The group is asked for after the frame, so the page is fully made and built once with
        // what the sources already hold before any answer can come in.
        async::scheduleFrameCallback(this, [this] {
            if (!attached()) return;
            if (_src.loadGroupHeader) _src.loadGroupHeader();
            if (_src.loadGroupMembers) _src.loadGroupMembers();
        });
    }
    // message actions
    _messageActions = std::make_unique<MessageActionSheetModel>(
        messageActionSources(), _src.makeReactionPicker ? _src.makeReactionPicker(this) : nullptr);
    // voice notes and status quotes
    makeVoice();
    // voice transcripts
    if (_src.voiceTranscriptAccount) _transcriptAccount = _src.voiceTranscriptAccount();
    // The transcripts get a bare pointer; the member set on the line before keeps the account
    // alive for them.
    _transcripts = std::make_unique<ChatVoiceTranscripts>(_transcriptAccount.get());
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { rebuild(); });
    // buildOnce() uses the composer, the voice playback, the search, the pinned bar, the deletion
    // and the status quotes without testing their pointers, so this first build has to stay below
    // the calls that make them.
    rebuild();
    _changes.start();
}

// Covers a page destroyed without an earlier dispose(); after one, the call returns at its first
// test.
ChatPageModel::~ChatPageModel() { dispose(); }

// Replaces the whole seam, including the callbacks makeScroller() filled in. A callback that is
// empty in the new seam then counts as absent: scroll requests do nothing and isNearLatest()
// answers true.
void ChatPageModel::setScrollSeam(ChatScrollSeam scroll) { _scroll = std::move(scroll); }

// ---- identities ------------------------------------------------------------------------------------

std::optional<QString> ChatPageModel::userId() const { return _userId; }

// The first member with an id that is not the user's own. With members "u1", "" and "u2" and the
// user "u1" the answer is "u2"; with no user known it would be "u1". A masked page has had its
// members cleared, so it has no peer and offers no calls.
std::optional<QString> ChatPageModel::peerId() const {
    const std::optional<QString> self = userId();
    for (const Contact& member : _displayed.members) {
        if (!member.id.isEmpty() && (!self || member.id != *self)) return member.id;
    }
    return std::nullopt;
}

// ---- drafts ----------------------------------------------------------------------------------------

bool ChatPageModel::draftScopeCurrent() const {
    // Asks whether the draft scope taken when the page opened still fits the present history,
    // environment and session. The session is read only while the history is in use; otherwise the
    // initial state stands in for it.
    const bool historyInUse = _src.localHistoryEnabled && _src.localHistoryEnabled();
    const AuthState auth = historyInUse && _src.auth ? _src.auth() : AuthState::initial();
    // The namespace has to be written out: inside the class the bare name would find this member
    // function.
    return conversations::draftScopeCurrent(historyInUse, ChatDraftScope{_draftOwner, _draftKey}, environment(), auth,
                                            shownHistoryIdentity(), _params.conversation.id);
}

// The owner of the history as it is shown, which need not be the signed-in user: it can still be
// there while a sign-in restores. Nothing is returned while the history is off or has no source.
std::optional<auth::StoredAuthenticatedSession> ChatPageModel::shownHistoryIdentity() const {
    if (!(_src.localHistoryEnabled && _src.localHistoryEnabled()) || !_src.history) return std::nullopt;
    return _src.history().identity;
}

config::AppEnvironment ChatPageModel::environment() const {
    return _src.environment ? _src.environment() : config::AppEnvironment{};
}

// Called by the constructor and by each build, so it does nothing while the store is the same
// object. On another store the old connection goes first; otherwise changes of the old one would
// still reach the composer.
void ChatPageModel::attachDrafts() {
    std::shared_ptr<ConversationDrafts> drafts = _src.drafts ? _src.drafts() : nullptr;
    if (drafts == _drafts) return;
    disconnect(_draftsConnection);
    _drafts = std::move(drafts);
    if (_drafts) {
        _draftsConnection = connect(_drafts.get(), &ConversationDrafts::changed, this, [this] { onDraftsChanged(); });
    }
    // A new store (another owner) holds other drafts: the composer shows this store's.
    if (_composer) _composer->onDraftsChanged();
}

void ChatPageModel::onDraftsChanged() {
    // A durable draft that finishes loading after the page opened reaches the composer here; the
    // composer keeps it out while an edit owns the field or the draft is another session's.
    if (!attached() || !_drafts) return;
    _composer->onDraftsChanged();
    publish();
}

// ---- the controller binding ------------------------------------------------------------------------

void ChatPageModel::bindMessageController(QObject* controller, std::optional<AuthenticatedSessionIdentity> identity) {
    // A binding is the pair of controller and session: the same controller under another session
    // counts as a new one. In that case it is switched off here and may be switched on again after
    // the frame. Builds call this each time, so an unchanged pair must return at once.
    if (controller == _boundController.data() && identity == _boundIdentity) return;
    // Null once the previous controller has been destroyed; then there is nothing to switch off.
    if (QObject* previous = _boundController.data()) {
        if (_src.setChatActive) _src.setChatActive(previous, false);
    }
    _boundController = controller;
    _boundIdentity = identity;
    QPointer<QObject> bound(controller);
    // The new controller is not marked active until the frame is over, and only if it is still the
    // bound one. When a second binding replaces this one within the frame, the callback of the
    // first finds another controller or identity and stops. A null controller passes the tests but
    // is turned away in setControllerActive().
    async::scheduleFrameCallback(this, [this, bound, identity] {
        if (!attached() || bound.data() != _boundController.data() || identity != _boundIdentity) return;
        if (_liveIdentity != identity) return;
        syncChatVisibility();
    });
}

// The chat counts as watched when the app is resumed and the page's route is the current one. A
// source that is not there, or a lifecycle not known yet, counts as a yes.
void ChatPageModel::syncChatVisibility() {
    if (!attached()) return;
    const std::optional<platform::AppLifecycleState> state = _src.lifecycle ? _src.lifecycle() : std::nullopt;
    const bool resumed = !state || *state == platform::AppLifecycleState::resumed;
    const bool routeCurrent = !_src.routeIsCurrent || _src.routeIsCurrent();
    setControllerActive(_boundController.data(), resumed && routeCurrent);
}

// When the host can tell the present state, an equal one is not set again, so repeated calls have
// no effect on the controller. Without chatActive the value is passed on each time.
void ChatPageModel::setControllerActive(QObject* controller, bool active) {
    if (!controller || !_src.setChatActive) return;
    if (_src.chatActive && _src.chatActive(controller) == active) return;
    _src.setChatActive(controller, active);
}

void ChatPageModel::lifecycleChanged(platform::AppLifecycleState state) {
    // voice notes and status quotes
    _voice->lifecycleChanged(state);
    // voice-note recording
    if (_voiceComposer) _voiceComposer->lifecycleChanged(state);
    // Route changes alone never get here: only a (re)binding and the app's lifecycle decide.
    syncChatVisibility();
}

// ---- the auth listener -----------------------------------------------------------------------------

void ChatPageModel::authChanged(const AuthState& next) {
    // Takes a new session state: drops what belonged to the old session, resets the scrolling,
    // closes a group on sign-out and builds again. The work with the parts depends on the identity
    // having changed, so a new state of the same session comes down to little more than the
    // rebuild.
    if (_disposed) return;
    const std::optional<AuthState> previous = _lastAuth;
    // The old identity comes from the last state seen here, not from _liveIdentity. A build that
    // ran in between has already moved _liveIdentity to the new session, and comparing with that
    // would miss the change.
    const std::optional<AuthenticatedSessionIdentity> before = previous ? previous->sessionIdentity() : _liveIdentity;
    _lastAuth = next;
    _liveIdentity = next.sessionIdentity();
    // What the user had begun under the old session ends here: the suggestion, the selection, the
    // search and an info page being opened. The two generation counters are raised along with the
    // flags they belong to.
    if (before != _liveIdentity) {
        _suggestionDone = true;
        _selecting = false;
        _selectedKeys.clear();
        ++_searchGeneration;
        _searching = false;
        _search->reset();  // in-chat search
        ++_infoGeneration;
        _openingInfo = false;
        // message deletion
        _deletion->sessionChanged();
        // message selection and forwarding
        _selectionActions->sessionChanged();
        if (_headerMenu) _headerMenu->sessionChanged();  // chat header menu
        // A send in flight no longer counts, and the text belongs to the draft of the session
        // that wrote it: it must not stay on screen for the next one.
        _composer->onSessionIdentityChanged();
        // voice notes and status quotes
        _voice->sessionChanged();
    }
    // The scrolling starts over when the user or the status changed and at least one of the two
    // states is signed in. Signing in or out resets it; a step between two signed-out states
    // leaves it alone.
    if (previous && (previous->userId() != next.userId() || previous->status() != next.status()) &&
        (previous->isAuthenticated() || next.isAuthenticated())) {
        if (_scroll.resetMessageScrollState) _scroll.resetMessageScrollState();
    }
    // A group chat shows what only members may see: it closes on sign-out. A direct chat stays,
    // with everything that writes disabled.
    if (group() && previous && previous->isAuthenticated() && !next.isAuthenticated()) {
        // Without onClose the page is popped at once. With it, the owner is told after the frame,
        // so the rebuild() below still runs on a page its owner has not been asked to take away
        // yet.
        if (!_params.onClose) {
            if (_src.popToFirstRoute) _src.popToFirstRoute();
        } else {
            async::scheduleFrameCallback(this, [this] {
                if (attached() && _params.onClose) _params.onClose();
            });
        }
    }
    rebuild();
}

// ---- the build -------------------------------------------------------------------------------------

bool ChatPageModel::groupRemoved() const { return _groupHeader && _groupHeader->removed; }

// An empty _callState counts as busy here, while callButtonsEnabled() treats it as free. It is
// empty when the call source answers nothing; with no source at all buildOnce() stores a default
// state instead.
bool ChatPageModel::callIdle() const { return _callState && _callState->idle(); }

// Asks for the connection now, where _available holds what the last build drew. Actions go by this
// one. A group, or a page outside API mode, has no direct connection to check and counts as
// available.
bool ChatPageModel::readAvailable() const {
    if (group() || !(_src.apiMode && _src.apiMode())) return true;
    return _src.directConnectionAvailable ? _src.directConnectionAvailable()
                                          : _availability->isDirectConnectionAvailable();
}

// The entry to a full build. A call that arrives while one is running only leaves a mark, and the
// running build makes another pass. If a source reports once during pass one, pass two follows
// and, with nothing new, ends the work. After a fourth pass that was again disturbed, the page
// keeps what that pass built and logs a warning.
void ChatPageModel::rebuild() {
    if (_disposed) return;
    if (_building) {
        // A source changed after this build read it: build once more when this one ends.
        _rebuildAgain = true;
        return;
    }
    _building = true;
    // A scope guard, because the loop also leaves by return; with _building left set, later calls
    // would do nothing but leave their mark.
    const auto built = qScopeGuard([this] { _building = false; });
    // What a build sets (the availability's context, the header's inputs) reports changes of its own;
    // those settle on the next pass, so a source that keeps reporting cannot hold the page in a loop.
    constexpr int maximumPasses = 4;
    for (int pass = 0; pass < maximumPasses && !_disposed; ++pass) {
        // Cleared before the pass, so that afterwards it tells whether something changed during
        // this very pass.
        _rebuildAgain = false;
        buildOnce();
        // Another pass follows a source that changed meanwhile: its rows are built afresh.
        _listOnly = false;
        if (!_rebuildAgain) return;
    }
    if (_rebuildAgain) qWarning() << "chat: the page's sources kept changing while it was built";
    _rebuildAgain = false;
}

// For a new message list and nothing else. It goes through the same build, but with _listOnly set,
// so rebuildRows() may apply a single added, replaced or removed message instead of making the
// rows again.
void ChatPageModel::messagesChanged() {
    // A build already running reads the list again in its next pass, which builds every row.
    if (_building) {
        // With a build running this does not build; it sets the mark for one more pass.
        rebuild();
        return;
    }
    _listOnly = true;
    // Resets the mark also when rebuild() returns early, as it does on a disposed page, so a later
    // build from another cause does not take itself for a list change.
    const auto done = qScopeGuard([this] { _listOnly = false; });
    rebuild();
}

// One pass over the sources. The order carries meaning: the masking decides the conversation
// shown, that one decides the peer and the header, the controller is bound before its messages are
// read, and the stores are attached before the rows ask them for marks. The composer's flags and
// publish() come last because they read the fields set on the way. It may run several times in one
// rebuild(), so a step must bear being repeated.
void ChatPageModel::buildOnce() {
    followRoute();
    const AuthState auth = _src.auth ? _src.auth() : AuthState::initial();
    const bool historyInUse = _src.localHistoryEnabled && _src.localHistoryEnabled();
    _apiMode = _src.apiMode && _src.apiMode();
    attachDrafts();
    attachPins();

    // Groups.
    _groupHeader = group() && _src.groupHeader ? _src.groupHeader() : std::nullopt;
    if (group() && _src.groupMembers) _groupMembers = _src.groupMembers();

    // Masking: a direct chat whose local copy or owner no longer matches the live session shows
    // nothing that names the person.
    std::optional<Conversation> localCopy;
    if (!group() && _src.localCopy) localCopy = _src.localCopy();
    _masked = false;
    if (historyInUse && !group()) {
        // Remembers for the life of the page that a local copy once existed. From then on its
        // absence masks the chat, while before that a copy not found may simply never have been
        // stored.
        if (localCopy) _localConversationSeen = true;
        const LocalHistoryViewState history = _src.history ? _src.history() : LocalHistoryViewState{};
        const bool busy = history.reading || history.issue.has_value();
        // Kept as an optional, so that no owner and no signed-in user compare as equal and a page
        // with neither is not masked for that reason.
        const std::optional<QString> ownerUser =
            history.identity ? std::optional(history.identity->userId) : std::nullopt;
        const bool ownerGenerationDiffers = history.identity && history.identity->generation != auth.generation();
        // One reason is enough. Without a local copy it depends on the past: if the history is
        // idle and no copy was seen before, the given conversation is shown; if the history is
        // reading or has an issue, or a copy was there earlier, the chat is masked.
        _masked = _liveIdentity != _pageIdentity || ownerUser != auth.userId() || ownerGenerationDiffers ||
                  (!localCopy && (_localConversationSeen || busy));
    }

    // The conversation shown in the header.
    const Conversation& given = _params.displayConversation ? *_params.displayConversation : _params.conversation;
    // The first that applies wins: the group's own record, the placeholder, the local copy, then
    // what the opener passed in. A group cannot reach the second branch, since _masked is set for
    // direct chats only.
    if (_groupHeader && _groupHeader->conversation) {
        _displayed = *_groupHeader->conversation;
    } else if (_masked) {
        // Starts from the given conversation and overwrites just the title, the members and the
        // avatar, so the id stays usable. With the members gone peerId() finds nobody, which also
        // takes the call buttons away.
        _displayed = given;
        _displayed.title = localization::translate(QStringLiteral("Conversa"));
        _displayed.members.clear();
        _displayed.avatarUrl.reset();
    } else if (localCopy) {
        _displayed = *localCopy;
    } else {
        _displayed = given;
    }
    // The header goes on saying removed in later builds; the flag lets the notice and the leaving
    // be started once.
    if (groupRemoved() && !_groupRemovedHandled) handleGroupRemoval();

    // The messages and the controller binding.
    _liveIdentity = auth.sessionIdentity();
    _userId = auth.userId();
    QObject* controller = _src.controller ? _src.controller() : nullptr;
    // Binding first makes _snapshot and currentSnapshot(), which reads through _boundController,
    // speak of the same controller. Without one the snapshot is a default one.
    bindMessageController(controller, _liveIdentity);
    _snapshot = controller && _src.messages ? _src.messages(controller) : ChatMessagesSnapshot{};

    // The outbox and the composer.
    const LocalOutboxView outbox = historyInUse && _src.outbox ? _src.outbox() : LocalOutboxView{};
    // An edit does not wait for the outbox, nor does a page without local history. In the
    // remaining case the outbox must be ready, belong to this session, and the draft scope must
    // still hold.
    _composerReady = editing() || !historyInUse ||
                     (outbox.ready && localOutboxMatchesAuth(outbox, auth) && draftScopeCurrent());
    // Every message that reaches the history makes the bound outbox read its records again. A
    // voice note does not go through the outbox, so that moment must not drop the take being
    // recorded.
    _outboxReloading = historyInUse && !outbox.ready && localOutboxMatchesAuth(outbox, auth) && draftScopeCurrent();

    // The header's values.
    _callState = _src.callState ? _src.callState() : std::optional<ChatCallState>(ChatCallState{});
    _hasCallController = _src.hasCallController && _src.hasCallController();
    _hasRecorder = _apiMode && _src.hasVoiceRecorder && _src.hasVoiceRecorder();
    // Drawn from the availability as last published; the actions read it again when they act.
    _availability->setContext({_apiMode, _params.conversation, _userId,
                               _src.sessionGuard ? _src.sessionGuard() : auth::SessionGuard{}});
    if (group() || !_apiMode) {
        _available = true;
    } else {
        _available = _src.directConnectionAvailable ? _src.directConnectionAvailable() : _availability->available();
    }
    {
        chat_header::PersonalTitleInputs personal;
        personal.liveIsPageIdentity = _liveIdentity == _pageIdentity;
        personal.displayed = _displayed;
        personal.given = given;
        personal.currentUserId = auth.userId();
        if (const std::optional<ChatOwnProfile> profile = _src.profile ? _src.profile() : std::nullopt) {
            // The profile may still be that of an earlier session. Its names are taken over only
            // when both the user and the session generation match.
            if (personal.currentUserId && profile->userId == *personal.currentUserId &&
                profile->generation == auth.generation()) {
                personal.displayName = profile->displayName;
                personal.username = profile->username;
            }
        }
        _personalTitle = chat_header::personalTitle(personal);
    }
    // Has to come after the fields it decides by: _available, _masked, _displayed, _userId,
    // _apiMode and _liveIdentity are all set by now.
    _savedName = readSavedName();

    // The body.
    _historyInUse = historyInUse;
    // Kept together with _historyInUse and _auth for outboxRecordOf(). Rows drawn and taps handled
    // until the next build therefore judge a message by the same outbox as this build did.
    _outboxView = outbox;
    _auth = auth;
    VisibleMessagesSources visibleSources;
    visibleSources.conversationId = _params.conversation.id;
    followLocalAttachments();
    if (_localAttachments) visibleSources.localAttachmentMessages = _localAttachments->messagesFor(_params.conversation.id);
    visibleSources.localHistoryInUse = historyInUse;
    // An outbox of another session is left out; its queued messages would otherwise show up in
    // this user's list.
    if (historyInUse && localOutboxMatchesAuth(outbox, auth)) visibleSources.outbox = outbox;
    // voice notes and status quotes: own notes reported sent that the list does not carry yet
    QList<ChatMessage> listed = _snapshot.messages;
    // The playback is given the loaded messages so that it can tell which of its notes the list
    // already carries. The flag beside them is false once the removal from the group was handled,
    // the connection is gone or the session is not the one that opened the page.
    listed.append(_voice->acknowledgedToShow(_snapshot.messages,
                                             !_groupRemovedHandled && _available && _liveIdentity == _pageIdentity));
    // Three lists follow one another: visible is what the chat holds, withPending adds own voice
    // notes still uploading, and presented is what the search leaves of that. The pinned bar and
    // the count of new messages work from visible, so typing a search query does not look like
    // messages coming and going. The rows work from presented.
    const QList<ChatMessage> visible = visibleChatMessages(listed, visibleSources);
    // voice notes and status quotes: own notes still in the upload queue, while the search is closed
    const QList<ChatMessage> withPending =
        _apiMode && !_searching && _liveIdentity == _pageIdentity && _src.voiceUploadBatches
            ? presentPendingVoiceNotes(_src.voiceUploadBatches(), _params.conversation.id, _voice->openedAt(), visible,
                                       _userId)
            : visible;
    const QList<ChatMessage> presented = _search->present(withPending);  // in-chat search
    // The pinned bar counts only what the list shows.
    const std::shared_ptr<PinnedMessages> pins = _pins;
    const QString pinsConversation = _params.conversation.id;
    _pinnedBar->setMessages(visible, [&pins, &pinsConversation](const ChatMessage& message) {
        return pins && pins->isPinned(pinsConversation, message);
    });
    // Stored messages win over a controller that is loading or has failed: with three messages
    // from the local history the list is shown, with none the page shows its loading or error
    // body.
    const bool asList = _snapshot.kind == Kind::data || (historyInUse && !visible.isEmpty());
    if (!asList) {
        _body = _snapshot.kind == Kind::loading ? (_params.historyTimeline ? Body::HistoryTimeline : Body::Loading)
                                                : Body::Error;
    } else if (presented.isEmpty() && _snapshot.lastLoadFailed && _params.historyTimeline) {
        // Nothing to show because the last load failed, so the timeline is shown instead of the
        // empty body, which would read as a conversation without messages.
        _body = Body::HistoryTimeline;
    } else {
        // Observed only when there is a list to show. If a page still loading spent its first
        // observation on an empty list, the history arriving next would be counted as new from the
        // first message to the last.
        observeMessages(visible, auth.userId());
        // An empty list that is still fetching older messages stays a list, so the empty body does
        // not flash up before they arrive.
        _body = presented.isEmpty() && !_snapshot.loadingOlder ? Body::Empty : Body::List;
    }
    // Field by field: writing every message out to compare would cost each build of a long window
    // more than the build itself.
    const bool presentedMoved = presented.size() != _presented.size() ||
                                !std::equal(presented.begin(), presented.end(), _presented.begin(),
                                            [](const ChatMessage& a, const ChatMessage& b) { return a.fields() == b.fields(); });
    // Assigned only now, because the comparison above needs the list of the previous build. Its
    // size test must come first: std::equal with three iterators would read past the end of a
    // shorter _presented. Pointers handed out by presentedMessage() are invalid from here on.
    _presented = presented;
    _wallpaper = _src.wallpaper ? _src.wallpaper() : std::nullopt;
    // Before the rows, which ask the starred store for their marks.
    attachStores();
    rebuildRows(_listOnly);
    // Only loaded data can tell that a message is gone. Judged by the short list of a loading or
    // failed controller, stars and pins of messages that still exist would look orphaned.
    if (_snapshot.kind == Kind::data) cleanReferences(controller);
    // message selection and forwarding
    removeInvalidSelectedMessages();
    if (group() && _src.groupMembersProgress) {
        if (const std::optional<GroupMembersProgress> progress = _src.groupMembersProgress()) {
            // The helper may call back later, when the page is already gone or closed, so the
            // callback tests its handle before using the page.
            Self self(this);
            loadRemainingGroupMembers(this, *progress, [self] {
                if (self && self->attached() && self->_src.loadGroupMembers) self->_src.loadGroupMembers();
            });
        }
    }

    // The upload tiles: one per batch of this conversation, except queued voice notes, which show
    // as pending bubbles in the list instead.
    std::vector<ChatUploadTile> tiles;
    if (_apiMode && _src.uploads) {
        for (const ChatUploadBatch& batch : _src.uploads()) {
            if (batch.conversationId != _params.conversation.id || batch.queuedVoiceNote) continue;
            ChatUploadTile tile;
            tile.key = QStringLiteral("attachment-upload-") + batch.id;
            tile.batchId = batch.id;
            // The mean of the items: 1.0, 0.5 and 0.0 give 1.5 / 3 = 0.5. A batch without items
            // shows 0, which also avoids dividing by zero. The start value must be a double,
            // because std::accumulate sums in the type it is given and an integer 0 would cut off
            // the fractions.
            tile.progress = batch.itemProgress.empty()
                                ? 0.0
                                : std::accumulate(batch.itemProgress.begin(), batch.itemProgress.end(), 0.0) /
                                      double(batch.itemProgress.size());
            tile.uploading = batch.status == ChatUploadBatch::Status::uploading;
            tile.failed = batch.status == ChatUploadBatch::Status::failed;
            tile.title = localization::translate(tile.failed ? QStringLiteral("Falha ao enviar anexos")
                                                             : QStringLiteral("Enviando anexos"));
            if (tile.failed) tile.error = batch.error;
            tiles.push_back(std::move(tile));
        }
    }
    _uploads->setItems(std::move(tiles));

    // The flags are derived from what this pass has set, such as _available and _composerReady.
    // Moved further up, the composer would get those of the build before.
    syncComposer();
    _composer->refresh();
    // voice notes and status quotes
    if (_apiMode) _voice->pageBuilt();
    publish();
    // Sent last, so a listener that looks at the rows, the body or the header finds them already
    // matching the new list.
    if (presentedMoved) emit presentedMessagesChanged();
}

void ChatPageModel::handleGroupRemoval() {
    // Set at once and not in the callback: the controls that test it go off within this build,
    // while the notice and the leaving wait for the end of the frame.
    _groupRemovedHandled = true;
    async::scheduleFrameCallback(this, [this] {
        if (!attached()) return;
        // The coordinator lets one page per group id tell the user and leave; any other page of
        // that group only keeps its controls off.
        if (!_src.claimRemoval || !_src.claimRemoval(_params.conversation.id)) return;
        if (_src.showNotice) _src.showNotice(localization::translate(QStringLiteral("Já não faz parte deste grupo.")));
        leaveChat();
    });
}

// Leads back to the conversation list, unless the opener passed its own way to close. close(),
// behind the header's back button, pops to the first route instead.
void ChatPageModel::leaveChat() {
    if (_params.onClose) {
        _params.onClose();
    } else if (_src.navigateToConversationList) {
        _src.navigateToConversationList();
    }
}

// ---- the new-message observation -------------------------------------------------------------------

bool ChatPageModel::isNearLatest() const { return !_scroll.isNearLatestMessage || _scroll.isNearLatestMessage(); }

// Does nothing while the seam has no such callback. isNearLatest() answers true in the same
// situation, so incoming messages are not counted as unseen on a page that cannot scroll.
void ChatPageModel::scheduleScrollToLatest(bool animate) {
    if (_scroll.scheduleScrollToLatest) _scroll.scheduleScrollToLatest(animate);
}

// Finds out which messages are new since the last build, by identity and position. With a, b, c
// known and c the last, the list a, b, c, d, e makes d and e new. An older page loaded in front,
// as in x, a, b, c, adds nothing, since x stands before c. New messages from others then either
// scroll the list or raise the unseen count.
void ChatPageModel::observeMessages(const QList<ChatMessage>& messages, const std::optional<QString>& user) {
    QList<QString> keys;
    keys.reserve(messages.size());
    for (const ChatMessage& message : messages) keys.append(chatMessageIdentity(message));
    const std::optional<QString> last = keys.isEmpty() ? std::nullopt : std::optional(keys.last());

    if (!_observedOnce) {
        // Opening a loaded conversation lands on its end, and nothing there is new.
        _observedOnce = true;
        _observedKeys = QSet<QString>(keys.begin(), keys.end());
        _observedLastKey = last;
        if (!messages.isEmpty()) scheduleScrollToLatest(false);
        return;
    }

    std::vector<qsizetype> fresh;
    if (!_observedLastKey) {
        // The list was empty the last time, so there is no last message to look behind: everything
        // that has come in since is new.
        if (_observedKeys.isEmpty()) {
            for (qsizetype i = 0; i < keys.size(); ++i) {
                if (!_observedKeys.contains(keys[i])) fresh.push_back(i);
            }
        }
    } else {
        // When the message that was last is gone (deleted for me, say), there is no telling what
        // came after it: nothing counts as new.
        const qsizetype at = keys.indexOf(*_observedLastKey);
        if (at >= 0) {
            for (qsizetype i = at + 1; i < keys.size(); ++i) {
                // Position alone is not enough: a message already known may now stand behind the
                // former last one, and that does not make it new.
                if (!_observedKeys.contains(keys[i])) fresh.push_back(i);
            }
        }
    }
    _observedKeys = QSet<QString>(keys.begin(), keys.end());
    _observedLastKey = last;

    if (!messages.isEmpty()) {
        int incoming = 0;
        for (qsizetype i : fresh) {
            // Own messages are skipped. If d is the user's own and e is from somebody else,
            // incoming is 1; if both are own, nothing below happens.
            if (!isOwnChatMessage(messages[i], user)) ++incoming;
        }
        if (incoming == 0) return;
        // Whoever stands at the end is taken along to the new message, with animation, and nothing
        // is counted as unseen.
        if (isNearLatest()) {
            scheduleScrollToLatest(true);
            return;
        }
        const QString conversation = _params.conversation.id;
        // This runs inside a build, so the count is raised after the frame and published
        // separately. By then the reader may have reached the end or the page may show another
        // conversation, and both are asked again. With 2 unseen and 3 incoming the count becomes
        // 5.
        async::scheduleFrameCallback(this, [this, incoming, conversation] {
            if (!attached() || conversation != _params.conversation.id || isNearLatest()) return;
            _unseenCount += incoming;
            publish();
        });
    } else if (_unseenCount > 0) {
        // A list that has become empty has nothing left to scroll to, so the count goes back to
        // zero, also after the frame. The second test spares a publish() when clearUnseen() got
        // there first.
        async::scheduleFrameCallback(this, [this] {
            if (!attached() || _unseenCount == 0) return;
            _unseenCount = 0;
            publish();
        });
    }
}

// The scroller calls this through the clearUnseen callback set in makeScroller(). With nothing
// counted it returns without publishing, so frequent calls cost next to nothing.
void ChatPageModel::clearUnseen() {
    if (_unseenCount == 0) return;
    _unseenCount = 0;
    publish();
}

void ChatPageModel::scrollToLatest() { scheduleScrollToLatest(true); }

// Keeps the end of the list in view when the space for it changes. A reader further up is not
// moved, and there is no animation.
void ChatPageModel::metricsChanged() {
    if (attached() && isNearLatest()) scheduleScrollToLatest(false);
}

// ---- parameters and disposal -----------------------------------------------------------------------

void ChatPageModel::setParameters(ChatPageParameters parameters) {
    if (_disposed) return;
    // Compared before the assignment below, which overwrites the old id.
    const bool otherConversation = parameters.conversation.id != _params.conversation.id;
    _params = std::move(parameters);
    // The draft key and the page's identity stay: openers that switch conversations in one place
    // make a new page for each.
    if (otherConversation) {
        _suggestionDone = true;
        _composer->setConversationId(_params.conversation.id);
        // voice notes and status quotes
        _voice->conversationChanged();
    }
    rebuild();
}

// Closes the page for good and may be called more than once. _disposed is set before the parts are
// told, so whatever they call back finds the page closed. The pointers tested here belong to parts
// made late in the constructor or replaced while running.
void ChatPageModel::dispose() {
    if (_disposed) return;
    _disposed = true;
    // voice notes and status quotes
    if (_voice) _voice->dispose();
    // voice transcripts: a closing chat fetches nothing more
    if (_transcripts) _transcripts->close();
    // voice-note recording
    if (_voiceComposer) _voiceComposer->dispose();
    disconnect(_draftsConnection);
    disconnect(_pinsConnection);
    if (_route && _src.routeMarks) _src.routeMarks->clear(*_route, _params.conversation.id);
    _route.reset();
    // message deletion
    if (_deletion) _deletion->dispose();
    // message selection and forwarding
    if (_selectionActions) _selectionActions->dispose();
    // The binding is taken out before the host is called, so code reached from setChatActive
    // already finds no controller. The call goes straight to the host and not through
    // setControllerActive(), which would skip it when the chat is reported as inactive.
    QObject* controller = _boundController.data();
    _boundController.clear();
    _boundIdentity.reset();
    if (controller && _src.setChatActive) _src.setChatActive(controller, false);
    // attachments
    if (_attachments) _attachments->dispose();
}

// Marks the page's route with its conversation. Routes are compared by id, and no route counts as
// id 0: going from none to a route sets the mark, and the next build with the same route returns
// before touching anything.
void ChatPageModel::followRoute() {
    std::optional<navigation::Route> route = _src.route ? _src.route() : std::nullopt;
    const auto idOf = [](const std::optional<navigation::Route>& r) { return r ? r->id() : navigation::Route::Id{0}; };
    if (idOf(route) == idOf(_route)) return;
    _route = std::move(route);
    if (_route && _src.routeMarks) _src.routeMarks->set(*_route, _params.conversation.id);
}

// ---- derived values --------------------------------------------------------------------------------

QString ChatPageModel::selectionTitle() const {
    // With two keys selected the text is "2 mensagens selecionadas", or "2 selected messages" in
    // English. Outside selection mode it is empty.
    if (!_selecting) return {};
    return QString::number(_selectedKeys.size()) + ptEn(QStringLiteral(" mensagens selecionadas"),
                                                        QStringLiteral(" selected messages"));
}

QString ChatPageModel::selectionCountText() const {
    if (!_selecting) return {};
    return QString::number(_selectedKeys.size()) + ptEn(QStringLiteral(" selecionadas"), QStringLiteral(" selected"));
}

// Offered means the buttons belong in this chat; callButtonsEnabled() also wants a call controller
// and no call or call operation under way. During a call they can therefore be there but disabled.
bool ChatPageModel::callButtonsOffered() const { return !group() && _available && peerId().has_value(); }

bool ChatPageModel::callButtonsEnabled() const {
    // Unlike the media controls, a missing call state does not hold the buttons back.
    const bool free = !_callState || (!_callState->inCall && !_callState->operation);
    return !group() && _available && peerId().has_value() && _hasCallController && free;
}

QString ChatPageModel::newMessagesText() const {
    // None gives an empty text, one gives the translated "Nova mensagem", and three give "3 novas
    // mensagens" or "3 new messages".
    if (_unseenCount <= 0) return {};
    if (_unseenCount == 1) return localization::translate(QStringLiteral("Nova mensagem"));
    return QString::number(_unseenCount) + ptEn(QStringLiteral(" novas mensagens"), QStringLiteral(" new messages"));
}

// A search, an edit or a reply hides the tile for the time being; it comes back afterwards.
// _suggestionDone takes it away for the rest of the page's life.
bool ChatPageModel::suggestionVisible() const {
    return !_suggestionDone && !_searching && !editing() && !replying() &&
           (_params.suggestPhotoReview || !_params.suggestedText.isEmpty());
}

QString ChatPageModel::suggestionTitle() const {
    const localization::AssistantStrings strings(_params.assistantLanguageCode);
    return _params.suggestPhotoReview ? strings.chooseForReview() : strings.insertDraft();
}

QString ChatPageModel::suggestionSubtitle() const {
    return _params.suggestPhotoReview ? QString() : _params.suggestedText;
}

QString ChatPageModel::suggestionDismissText() const {
    return localization::AssistantStrings(_params.assistantLanguageCode).dismissSuggestion();
}

bool ChatPageModel::suggestionEnabled() const { return _composerReady && _available && !_uploading && !sending(); }

// Both tests for the removal are needed. groupRemoved() goes by the header read in the last build
// and turns false when the source stops answering, while _groupRemovedHandled stays set once the
// removal was acted on.
bool ChatPageModel::structuredAllowed() const {
    return _available && _composerReady && userId().has_value() && !_uploading && !sending() && !editing() &&
           !replying() && !groupRemoved() && !_groupRemovedHandled;
}

// Stricter than structuredAllowed(): media also needs API mode, a live session and no call in
// progress. Both turn false while an upload or a send runs, or an edit or a reply is open.
bool ChatPageModel::mediaAllowed() const {
    return _apiMode && _liveIdentity.has_value() && _available && _composerReady && !_uploading && !replying() &&
           !sending() && !editing() && !groupRemoved() && !_groupRemovedHandled && callIdle();
}

bool ChatPageModel::stickersAllowed() const {
    return !_uploading && !replying() && !groupRemoved() && !_groupRemovedHandled;
}

bool ChatPageModel::stickerActionAvailable() const { return _apiMode && _liveIdentity.has_value() && stickersAllowed(); }

// Decides from the fields of the last build whether the microphone may be used. _outboxReloading
// stands in for _composerReady while the outbox reads its records again, so a recording is not cut
// off by a message that happens to arrive.
bool ChatPageModel::voiceEnabled() const {
    const bool voiceUploads = _hasRecorder && _liveIdentity.has_value();
    return voiceUploads && _liveIdentity == _pageIdentity && _available && (_composerReady || _outboxReloading) &&
           draftScopeCurrent() &&
           !sending() && !_uploading && !editing() && !replying() && !groupRemoved() && !_groupRemovedHandled &&
           callIdle();
}

// The check made at the moment of recording or sending. It resembles voiceEnabled() but asks the
// session, the recorder, the connection, the group and the call again, since any of them may have
// changed since the last build.
bool ChatPageModel::canRecord() const {
    if (!attached()) return false;
    if (_src.routeIsCurrent && !_src.routeIsCurrent()) return false;
    if (_searching) return false;
    const AuthState auth = _src.auth ? _src.auth() : AuthState::initial();
    // Catches a session that has moved on before the page was built for it: the identity the page
    // knows must exist and still be the present one.
    if (!_liveIdentity || _liveIdentity != auth.sessionIdentity()) return false;
    if (!(_apiMode && _src.hasVoiceRecorder && _src.hasVoiceRecorder())) return false;
    if (!draftScopeCurrent() || !readAvailable()) return false;
    if (_groupRemovedHandled) return false;
    if (group()) {
        const std::optional<ChatGroupHeaderState> header = _src.groupHeader ? _src.groupHeader() : std::nullopt;
        if (header && header->removed) return false;
    }
    const std::optional<ChatCallState> call = _src.callState ? _src.callState() : std::optional(ChatCallState{});
    // A call source that answers nothing refuses the recording; no source at all counts as no
    // call.
    if (!call || !call->idle()) return false;
    return !editing() && !replying() && !sending() && !_uploading;
}

models::IdListModel* ChatPageModel::rows() const { return _rows.get(); }
models::IdListModel* ChatPageModel::uploads() const { return _uploads.get(); }
const std::vector<ChatUploadTile>& ChatPageModel::uploadTiles() const { return _uploads->items(); }

// ---- actions ---------------------------------------------------------------------------------------

void ChatPageModel::applySuggestion() {
    if (!suggestionVisible() || !suggestionEnabled()) return;
    // The photo path does not mark the suggestion as done here. The attachments model reports that
    // itself through page.suggestionDone, so the tile stays until then.
    if (_params.suggestPhotoReview) {
        // attachments
        _attachments->reviewSuggestedPhoto();
        return;
    }
    // Out of the draft's scope the composer takes nothing, and the tile stays for a later try.
    if (!_composer->applySuggestion(_params.suggestedText)) return;
    _suggestionDone = true;
    publish();
}

void ChatPageModel::dismissSuggestion() {
    if (_suggestionDone) return;
    _suggestionDone = true;
    publish();
}

// The header's signal cannot wait for a result, so the call runs on by itself and a failure ends
// in the log. callButtonsEnabled() is asked again, as the request may come from a header drawn
// before the last change.
void ChatPageModel::startVideoCall() {
    if (const std::optional<QString> peer = peerId(); peer && callButtonsEnabled()) {
        async::toFuture(runCall(Self(this), true, *peer)).then([] {}, [](std::exception_ptr error) {
            // The call controller records its own failures in the call state; nothing to show here.
            qWarning() << "chat: a video call did not start:" << exceptionText(error);
        });
    }
}

void ChatPageModel::startVoiceCall() {
    if (const std::optional<QString> peer = peerId(); peer && callButtonsEnabled()) {
        async::toFuture(runCall(Self(this), false, *peer)).then([] {}, [](std::exception_ptr error) {
            qWarning() << "chat: a voice call did not start:" << exceptionText(error);
        });
    }
}

namespace {
// A free coroutine with parameters by value: the function and the peer id live in its own frame
// for as long as the call start is awaited, whatever happens to the page or to the lambda that
// began it.
QCoro::Task<void> callThrough(std::function<QCoro::Task<void>(bool, QString)> start, bool video, QString peer) {
    auto task = start(video, std::move(peer));
    co_await task;
}
}  // namespace

QCoro::Task<void> ChatPageModel::runCall(Self self, bool video, QString peer) {
    if (!self->_src.startCall) co_return;
    // Copied out of the page, so that the action given to startCall() does not have to go through
    // the page again to reach the function.
    auto start = self->_src.startCall;
    auto task = self->startCall([start, video, peer] { return callThrough(start, video, peer); });
    co_await task;
}

// Silences the voice playback, checks that the page is still the one where the button was pressed,
// and then runs the action. The page may be destroyed at either co_await, so from the first one on
// it is reached through self alone, never through a member directly.
QCoro::Task<void> ChatPageModel::startCall(std::function<QCoro::Task<void>()> action) {
    // A second tap while the first is still waiting for the playback to stop is dropped, so one
    // press cannot become two calls.
    if (_callStarting) co_return;
    Self self(this);
    const QString conversationId = _params.conversation.id;
    const std::optional<AuthenticatedSessionIdentity> identity = _liveIdentity;
    _callStarting = true;
    std::exception_ptr failure;
    try {
        if (_src.interruptVoice) {
            auto interrupted = _src.interruptVoice();
            co_await interrupted;
        }
        // A page pushed over the chat, another session or a lost connection meanwhile: no call.
        if (self && !self->_disposed && self->_params.conversation.id == conversationId &&
            self->_liveIdentity == identity && self->readAvailable() &&
            (!self->_src.routeIsCurrent || self->_src.routeIsCurrent())) {
            auto started = action();
            co_await started;
        }
    } catch (...) {
        // Held back instead of being passed on at once, so _callStarting is cleared on this way
        // out too. Left set, it would block further calls on this page. The exception is thrown
        // again at the end for the caller's log.
        failure = std::current_exception();
    }
    if (self) self->_callStarting = false;
    if (failure) std::rethrow_exception(failure);
}

// The header's back action. An onClose passed by the opener wins; otherwise the page pops to the
// first route.
void ChatPageModel::close() {
    if (_disposed) return;
    if (_params.onClose) {
        _params.onClose();
    } else if (_src.popToFirstRoute) {
        _src.popToFirstRoute();
    }
}

void ChatPageModel::cancelUpload(const QString& batchId) {
    if (!_disposed && _src.cancelUpload) _src.cancelUpload(batchId);
}

void ChatPageModel::retryUpload(const QString& batchId) {
    if (_disposed || !_src.retryUpload) return;
    // The retried batch's message joins the list even when its announcement came before the page
    // followed the manager; merging it twice changes nothing.
    async::toFuture(_src.retryUpload(batchId))
        .then(
            [self = Self(this)](const std::optional<ChatMessage>& message) {
                if (self && message) self->uploadCompleted(*message);
            },
            [](std::exception_ptr error) { qWarning() << "chat: an upload retry failed:" << exceptionText(error); });
}

void ChatPageModel::cancelReply() {
    if (!_disposed) _composer->cancelReply();
}

void ChatPageModel::cancelEdit() {
    if (!_disposed) _composer->cancelEdit();
}

void ChatPageModel::openSearch() {
    // in-chat search: the personal conversation has no search button, but its menu opens the
    // search, so the page takes the request in every conversation.
    if (_disposed) return;
    // Set before the search is told, because its openSearch() rebuilds the page and that build
    // already reads _searching. closeSearch() keeps to the same order and also clears the query
    // first.
    _searching = true;
    ++_searchGeneration;
    _search->openSearch();  // in-chat search: rebuilds the page
}

void ChatPageModel::closeSearch() {
    if (!_searching) return;
    _searching = false;
    _searchQuery.clear();
    ++_searchGeneration;
    _search->closeSearch();  // in-chat search: rebuilds the page
}

// The one place that switches selection mode as a whole. Ending it drops the keys whatever was
// passed in, so no stale keys wait for the next selection. The messages have not changed, so the
// rows and the published values suffice.
void ChatPageModel::setSelection(bool selecting, QSet<QString> selectedKeys) {
    _selecting = selecting;
    _selectedKeys = selecting ? std::move(selectedKeys) : QSet<QString>{};
    rebuildRows();
    publish();
}

QCoro::Task<void> ChatPageModel::sendRecordedNote(QString path, std::int64_t size, std::int64_t durationMs) {
    // A refusal is thrown, not returned, so the recorder's side learns that the note was not
    // taken. canRecord() asks the live sources, as the session or the connection may have changed
    // while the note was being recorded.
    if (!canRecord() || !_src.stageVoiceNote) throw Exception(messages_texts::conversationUnavailable);
    Self self(this);
    const QString conversationId = _params.conversation.id;
    const std::optional<AuthenticatedSessionIdentity> identity = _liveIdentity;
    ChatRecordedVoiceNote note{std::move(path), QStringLiteral("Mensagem de voz.m4a"), QStringLiteral("audio/mp4"), size,
                               durationMs};
    auto staged = _src.stageVoiceNote(conversationId, std::move(note));
    co_await staged;
    // After the wait the page may be gone, closed, on another conversation or under another
    // session. The note has been staged by then in any case; what is skipped is the scrolling.
    if (!self || self->_disposed || self->_params.conversation.id != conversationId || self->_liveIdentity != identity)
        co_return;
    self->scheduleScrollToLatest(true);
}

void ChatPageModel::uploadCompleted(const ChatMessage& message) {
    // Takes a finished upload's message into the list. Three things must agree: the page was
    // opened in API mode with a session, that session is still the present one, and the message
    // belongs to this conversation.
    if (_disposed || !_uploadIdentity) return;
    const AuthState auth = _src.auth ? _src.auth() : AuthState::initial();
    if (auth.sessionIdentity() != _uploadIdentity || message.conversationId() != _params.conversation.id) return;
    if (QObject* controller = _boundController.data(); controller && _src.received) _src.received(controller, message);
    // voice notes and status quotes
    _voice->uploadCompleted(message);
}

// ---- the message list ------------------------------------------------------------------------------

void ChatPageModel::makeScroller() {
    // Its last argument makes the page its parent, which deletes it. The error handler goes
    // through a Self handle because a resend can fail after the page is gone.
    _retries = new MessageStatusRetries(
        [self = Self(this)](std::exception_ptr error) {
            const QString text = exceptionText(error);
            qWarning() << "chat: a message was not sent again:" << text;
            // The failed mark comes back by itself; the reason goes to the page's one snack bar.
            if (self && self->_src.showNotice && !text.isEmpty()) self->_src.showNotice(text);
        },
        this);
    connect(_retries, &MessageStatusRetries::retryingChanged, this, [this] { rebuildRows(); });
    if (_src.makeOutboxActions) _outboxActions = _src.makeOutboxActions(this);
    // Without a clock there is no scroller, and the gaps in the seam stay empty. The retries and
    // the outbox actions do not need the clock and are therefore made above this return.
    if (!_src.clock) return;
    ChatMessageScroller::Sources s;
    s.clock = _src.clock;
    // in-chat search: open with a query, it moves the list by itself.
    s.searchActive = [this] { return _search && _search->active(); };
    s.conversationId = [this] { return _params.conversation.id; };
    s.mounted = [this] { return attached(); };
    // Gets s to fill in, so it must run before s is moved into the scroller below. The controller
    // is passed as a lookup and not as a pointer, because builds may bind another one.
    if (_src.bindOlderPages) _src.bindOlderPages(s, [this]() -> QObject* { return _boundController.data(); });
    s.unseenCount = [this] { return _unseenCount; };
    s.clearUnseen = [this] { clearUnseen(); };
    // Translates between two kinds of identity: the scroller works with the chat identity of a
    // row, the search with its own. A message that is not in the presented list has no
    // translation.
    s.searchIdentityFor = [this](const QString& chatIdentity) -> std::optional<QString> {
        const ChatMessage* message = presentedMessage(chatIdentity);
        if (!message) return std::nullopt;
        return inChatSearchIdentity(*message);
    };
    _scroller = std::make_unique<ChatMessageScroller>(std::move(s));
    connect(_scroller.get(), &ChatMessageScroller::highlightedKeyChanged, this, [this] { rebuildRows(); });
    // Whatever the host left out of the seam, the page's own scroller does.
    ChatMessageScroller* scroller = _scroller.get();
    // These defaults hold a bare pointer to the scroller. That works because the page owns it and
    // makes it once; a scroller replaced later would leave them pointing at the old one.
    if (!_scroll.isNearLatestMessage) _scroll.isNearLatestMessage = [scroller] { return scroller->isNearLatestMessage(); };
    if (!_scroll.scheduleScrollToLatest) {
        _scroll.scheduleScrollToLatest = [scroller](bool animate) { scroller->scheduleScrollToLatest(animate); };
    }
    if (!_scroll.resetMessageScrollState) _scroll.resetMessageScrollState = [scroller] { scroller->resetMessageScrollState(); };
    if (!_scroll.scrollToMessage) {
        _scroll.scrollToMessage = [scroller](QString chatIdentity, bool highlight) {
            ChatMessageScroller::JumpOptions options;
            options.highlight = highlight;
            scroller->scrollToMessage(chatIdentity, std::move(options));
        };
    }
}

void ChatPageModel::attachStores() {
    // An empty conversation id in `changed` means every conversation's marks may have moved.
    const auto follow = [this](const QString& conversationId) {
        if (conversationId.isEmpty() || conversationId == _params.conversation.id) rebuildRows();
    };
    std::shared_ptr<StarredMessages> starred = _src.starredMessages ? _src.starredMessages() : nullptr;
    if (starred != _starred) {
        // Stars show on the rows and nowhere else on the page, so a change of the store rebuilds
        // the rows alone. attachPins() asks for a full build, because pins also fill the bar above
        // the list.
        disconnect(_starredConnection);
        _starred = std::move(starred);
        if (_starred) _starredConnection = connect(_starred.get(), &StarredMessages::changed, this, follow);
    }
}

void ChatPageModel::followLocalAttachments() {
    // Local attachments exist only outside API mode. When the page goes into API mode the lookup
    // gives null, which drops the store and its connection here.
    std::shared_ptr<LocalMessageAttachments> local =
        !_apiMode && _src.localAttachments ? _src.localAttachments() : nullptr;
    if (local == _localAttachments) return;
    disconnect(_localAttachmentsConnection);
    _localAttachments = std::move(local);
    if (!_localAttachments) return;
    // Its messages are part of the list, so a change rebuilds the page, not only the rows.
    _localAttachmentsConnection =
        connect(_localAttachments.get(), &LocalMessageAttachments::changed, this, [this](const QString& conversationId) {
            if (conversationId == _params.conversation.id) rebuild();
        });
}

std::optional<LocalAttachment> ChatPageModel::localAttachmentOf(const ChatMessage& message) const {
    if (!_localAttachments) return std::nullopt;
    return _localAttachments->forMessage(_params.conversation.id, message);
}

// Judges by the outbox and the session stored in the last build, not by the present ones, so the
// answer agrees with the rows on screen.
std::optional<history::OutboxRecord> ChatPageModel::outboxRecordOf(const ChatMessage& message) const {
    return localOutboxRecordInChat(_historyInUse, _outboxView, _auth, message);
}

// Finds a shown message by its chat identity. The pointer leads into _presented and is good until
// the next build replaces that list, so callers that start a coroutine or change the controller
// copy the message first.
const ChatMessage* ChatPageModel::presentedMessage(const QString& chatIdentity) const {
    if (chatIdentity.isEmpty()) return nullptr;
    for (const ChatMessage& message : _presented) {
        if (chatMessageIdentity(message) == chatIdentity) return &message;
    }
    return nullptr;
}

// Collects what the rows depend on and hands it to the feed, either as a full rebuild or as one
// changed message. Most values are those of the last build, so a changed highlight, star or
// selection can be drawn without a page build. Only a caller that passes listOnly may get the
// short way.
void ChatPageModel::rebuildRows(bool listOnly) {
    if (_disposed) return;
    ChatRowsInput in;
    in.messages = _presented;
    in.loadingOlder = _snapshot.loadingOlder;
    in.conversation = _displayed;
    in.userId = _userId;
    QObject* controller = _boundController.data();
    if (controller && _src.controllerUserId) in.controllerUserId = _src.controllerUserId(controller);
    in.available = _available;
    in.selecting = _selecting;
    in.selectedKeys = _selectedKeys;
    if (_scroller && !_scroller->highlightedKey().isEmpty()) in.highlightedKey = _scroller->highlightedKey();
    // in-chat search
    in.searchOlderFirst = _search->olderFirst();
    in.searchMarkQuery = _search->markQuery();
    if (group() && _src.groupMembers) in.groupMembers = _src.groupMembers();
    in.profileAvatarRevision = _src.profileAvatarRevision ? _src.profileAvatarRevision() : 0;
    in.savedName = _savedName;
    in.groupRemovedHandled = _groupRemovedHandled;
    in.groupRemoved = groupRemoved();
    // voice notes and status quotes
    in.voicePlayerAvailable = _voice->offeredToRows();
    in.statusPreviewEnabled = _liveIdentity == _pageIdentity;
    in.statusQuoteFor = [quotes = _statusQuotes.get()](const ChatStatusQuoteInputs& quote) {
        return quotes->quoteFor(quote);
    };
    if (_src.voiceSenderProfile) in.ownProfile = _src.voiceSenderProfile();
    in.isPendingVoiceNote = [](const ChatMessage& m) { return isPendingVoiceMessage(m); };
    if (_src.voiceUploadBatches) {
        // The batches are fetched once, when the lambda is made, so the rows of this pass search
        // one and the same list. A batch id not found gives nothing.
        in.pendingVoiceBatch = [batches = _src.voiceUploadBatches()](const QString& batchId) {
            const auto found = std::find_if(batches.begin(), batches.end(),
                                            [&](const ChatVoiceUploadBatch& b) { return b.id == batchId; });
            return found == batches.end() ? std::nullopt : std::optional(*found);
        };
    }
    const QString conversationId = _params.conversation.id;
    if (_starred) {
        in.isStarred = [starred = _starred.get(), conversationId](const ChatMessage& m) {
            return starred->isStarred(conversationId, m);
        };
    }
    if (_pins) {
        in.isPinned = [pinned = _pins.get(), conversationId](const ChatMessage& m) {
            return pinned->isPinned(conversationId, m);
        };
    }
    in.outboxStateFor = [this](const ChatMessage& m) -> std::optional<QString> {
        if (const std::optional<history::OutboxRecord> record = outboxRecordOf(m)) return history::toWire(record->state());
        return std::nullopt;
    };
    in.isRetrying = [this](const QString& identity) { return _retries->isRetrying(identity); };
    if (_localAttachments) {
        in.localAttachmentFor = [this](const ChatMessage& m) -> std::optional<ChatLocalAttachment> {
            const std::optional<LocalAttachment> local = localAttachmentOf(m);
            if (!local) return std::nullopt;
            return ChatLocalAttachment{.name = local->name,
                                       .sizeText = local->sizeLabel.value_or(QString()),
                                       .id = local->id,
                                       .image = local->kind == LocalAttachmentType::image,
                                       .colour = local->color};
        };
    }
    in.canRetry = [this](const ChatMessage& m) { return _src.canRetry && _src.canRetry(m); };
    // message deletion
    in.canDeleteMessage = [this](const ChatMessage& m) { return canDeleteMessage(m); };

    std::optional<formatting::TrivaloDateTime> dateTime;
    std::optional<formatting::ChatDateLabels> labels;
    const localization::AppCopyLocale language{english() ? QLocale(QLocale::English)
                                                         : QLocale(QLocale::Portuguese, QLocale::Brazil)};
    if (_src.clock) {
        dateTime.emplace(*_src.clock);
        // Takes the address of language, and in.dateLabels below takes the address of labels, so
        // these locals must outlive the calls to the feed.
        labels.emplace(*dateTime, &language);
        in.dateLabels = &*labels;
    }
    // What the rows depend on besides the settings compared in sameSettings(). The date is among
    // them for the separators: the first message after midnight finds another day here and leads
    // to a full rebuild, which moves "today" along. Without a clock the date is invalid and equal
    // each time.
    const RowsBasis basis{_src.clock ? _src.clock->now().toLocalTime().date() : QDate(),
                          english(),
                          _historyInUse,
                          localOutboxMatchesAuth(_outboxView, _auth),
                          _outboxView,
                          _starred.get(),
                          _pins.get(),
                          controller};
    // Only a new list from the controller, with everything else as the rows were last built, can
    // be applied as the one message it changed: the marks of the other rows (stars, retries,
    // quotes, today's separator) come from sources that report their own changes.
    std::optional<ChatMessageChange> change;
    // The short way needs four things: a list-only call, rows built before, an unchanged basis and
    // unchanged settings. If the two lists differ by more than one message, change stays empty and
    // the rows are built in full.
    if (listOnly && _rowsInput && basis == _rowsBasis && ChatMessageRowsFeed::sameSettings(*_rowsInput, in)) {
        change = singleChatMessageChange(_rowsInput->messages, in.messages);
    }
    // polls and structured messages: a poll's card exists before its row, and only a full build
    // makes the cards.
    const auto poll = [](const ChatMessage& m) { return m.poll().has_value(); };
    if (change && change->kind != ChatMessageChange::Kind::same) {
        const QList<ChatMessage>& before = _rowsInput->messages;
        const bool removed = change->kind == ChatMessageChange::Kind::removed;
        // An index belongs to the list that holds the message: inserted and replaced ones are
        // looked up in the new list, replaced and removed ones in the old. A poll on either side
        // sends the change to the full rebuild.
        if ((!removed && poll(in.messages[change->index])) ||
            (change->kind != ChatMessageChange::Kind::inserted && poll(before[change->index]))) {
            change.reset();
        }
    }
    // The tiles come first: a row that comes in finds its message's tiles made.
    _attachmentTiles->sync(in.messages, [&in](const ChatMessage& m) {
        return in.localAttachmentFor && in.localAttachmentFor(m).has_value();
    });
    // A change of kind same matches none of the branches: the rows stay as they are and only the
    // remembered input is renewed below.
    if (!change) {
        _feed->rebuild(in, [this](const std::vector<ChatMessageRow>& rows) { syncPollCards(rows); });
    } else if (change->kind == ChatMessageChange::Kind::inserted) {
        _feed->inserted(in, change->index);
    } else if (change->kind == ChatMessageChange::Kind::replaced) {
        _feed->replaced(in, change->index, _rowsInput->messages[change->index]);
    } else if (change->kind == ChatMessageChange::Kind::removed) {
        // The removed message no longer exists in the new list, so it is passed along from the old
        // one. The replaced branch does this too, to give the feed both states.
        _feed->removed(in, change->index, _rowsInput->messages[change->index]);
    }
    // The date labels live only through this build.
    in.dateLabels = nullptr;
    // Comes after the feed calls, which still read the previous list from _rowsInput. From here on
    // it is what the next list change is compared with.
    _rowsInput = std::move(in);
    _rowsBasis = basis;
}

void ChatPageModel::cleanReferences(QObject* controller) {
    if (!controller || !_src.referencesSnapshot) return;
    const QString conversationId = _params.conversation.id;
    ChatMessageReferenceStores stores;
    if (_pins) {
        // The callbacks hold the store through its shared pointer, not the page's member, so a
        // cleaning that runs later works on the store it was meant for even if the page has
        // attached another by then.
        stores.removeMissingPins = [pinned = _pins, conversationId](const QList<ChatMessage>& displayed) {
            pinned->removeMissing(conversationId, displayed);
        };
    }
    if (_starred) {
        stores.removeMissingStars = [starred = _starred, conversationId](const QList<ChatMessage>& displayed) {
            starred->removeMissing(conversationId, displayed);
        };
    }
    stores.removeMissingOverrides = _src.removeMissingOverrides;
    QPointer<QObject> bound(controller);
    cleanMessageReferences(this, _src.referencesSnapshot(controller),
                           [read = _src.referencesSnapshot, bound] {
                               // The snapshot may be read again later. If the controller has been
                               // destroyed by then, an empty snapshot is returned instead of
                               // calling into it.
                               return bound ? read(bound.data()) : ChatReferencesSnapshot{};
                           },
                           _presented, std::move(stores));
}

const std::vector<ChatMessageRow>& ChatPageModel::messageRows() const { return _rows->items(); }

QString ChatPageModel::wallpaperStyle() const {
    return theme::wallpaperStyleName(_wallpaper ? _wallpaper->style : theme::WallpaperStyle::theme);
}

QString ChatPageModel::wallpaperImageFile() const {
    return _wallpaper && _wallpaper->imageFile ? *_wallpaper->imageFile : QString();
}

void ChatPageModel::requestMessageActions(const QString& identity) {
    if (_disposed) return;
    const ChatMessage* message = presentedMessage(identity);
    if (!message) return;
    if (outboxRecordOf(*message)) {
        // The server has nothing to act on yet: the outbox sheet stands in for the actions.
        if (_outboxActions && _outboxView.owner) {
            // The message and the owner are handed over by value, so the sheet can stay open while
            // builds replace the list and the outbox view.
            async::toFuture(runOutboxActions(Self(this), *message, *_outboxView.owner)).then([] {}, [](std::exception_ptr error) {
                qWarning() << "chat: the outbox sheet failed:" << exceptionText(error);
            });
        }
        return;
    }
    emit messageActionsRequested(identity);
    // message actions
    async::toFuture(runMessageActions(Self(this), *message)).then([] {}, [](std::exception_ptr error) {
        qWarning() << "chat: a message action failed:" << exceptionText(error);
    });
}

QCoro::Task<void> ChatPageModel::runOutboxActions(Self self, ChatMessage message, auth::StoredAuthenticatedSession owner) {
    QPointer<LocalOutboxActionsModel> sheet = self->_outboxActions.get();
    auto task = sheet->showLocalOutboxMessageActions(std::move(message), std::move(owner));
    co_await task;
}

void ChatPageModel::toggleSelection(const QString& searchIdentity) {
    if (_disposed || !_selecting || searchIdentity.isEmpty()) return;
    // message selection and forwarding: deleted and outbox copies never join, and an emptied
    // selection ends selection mode.
    const auto row = std::find_if(_presented.cbegin(), _presented.cend(),
                                  [&](const ChatMessage& m) { return inChatSearchIdentity(m) == searchIdentity; });
    if (row == _presented.cend() || !selectableChatMessage(*row, false, outboxRecordOf(*row).has_value())) return;
    // Remove-or-insert in one step: remove() returns false when the key was not there, and then it
    // is added. With only "a" selected, a tap on "a" empties the set, and the next line ends
    // selection mode. The keys are search identities, not the chat identities the rows use.
    if (!_selectedKeys.remove(searchIdentity)) _selectedKeys.insert(searchIdentity);
    if (_selectedKeys.isEmpty()) _selecting = false;
    rebuildRows();
    publish();
}

void ChatPageModel::activateReplyQuote(const QString& targetIdentity) {
    if (_disposed || targetIdentity.isEmpty() || !_scroll.scrollToMessage) return;
    // The target is highlighted on arrival, unlike the jumps from the pinned bar and the header
    // menu, which pass false.
    _scroll.scrollToMessage(targetIdentity, true);
}

void ChatPageModel::activateReaction(const QString& identity, const QString& emoji) {
    if (_disposed) return;
    const ChatMessage* message = presentedMessage(identity);
    if (!message) return;
    QObject* controller = _boundController.data();
    std::optional<QString> user = _userId;
    // With no signed-in user the controller's own user id is used, so one's own reactions are
    // still recognised as such.
    if (!user && controller && _src.controllerUserId) user = _src.controllerUserId(controller);
    // A copy, because the calls below change the controller, and a build that follows would
    // replace the list the pointer leads into.
    const ChatMessage target = *message;
    // A tap comes straight from QML: whatever the controller throws stops here.
    try {
        switch (chatReactionAction(outboxRecordOf(target).has_value(), _selecting, user, target.reactions(), emoji)) {
        case ChatReactionAction::none: return;
        case ChatReactionAction::toggleSelection: toggleSelection(inChatSearchIdentity(target)); return;
        case ChatReactionAction::removeOwn:
            if (controller && _src.removeCurrentUserReaction) _src.removeCurrentUserReaction(controller, identity);
            return;
        case ChatReactionAction::addOrReplace:
            if (controller && _src.addOrReplaceReaction) _src.addOrReplaceReaction(controller, emoji, identity);
            return;
        }
    } catch (const std::exception& e) {
        qWarning() << "chat: a reaction was not applied:" << e.what();
    }
}

void ChatPageModel::retryMessage(const QString& identity) {
    if (_disposed) return;
    const ChatMessage* message = presentedMessage(identity);
    // The button only shows where a retry really resends; a press that reaches here otherwise
    // (a stale row) must not pretend to.
    if (!message || !_src.canRetry || !_src.canRetry(*message) || !_src.retryMessage) return;
    const QString clientId = message->clientId();
    if (clientId.isEmpty()) return;
    // The resend goes by the client id, but the retry is registered under the shown identity,
    // since that is what the rows ask isRetrying() for. The client id is copied into the callback,
    // which therefore does not need the message any more.
    _retries->retry(identity, [self = Self(this), clientId] { return runRetry(self, clientId); });
}

QCoro::Task<void> ChatPageModel::runRetry(Self self, QString clientId) {
    if (!self || self->_disposed) co_return;
    QObject* controller = self->_boundController.data();
    if (!controller) co_return;
    // A refused resend leaves the message failed: its mark says so, nothing else has to.
    auto task = self->_src.retryMessage(controller, std::move(clientId));
    co_await task;
}

// Hands the present fields to the parts that draw from them and then reports the page's own
// changed properties. It reads no message list, so it is the cheap way after changes such as a
// count or a flag. _changes goes last, so that whoever reacts to the page finds its parts already
// up to date.
void ChatPageModel::publish() {
    if (!_disposed) {
        _header->setInputs(headerInputs());
        // The typing mark lives in the controller's details: look again on every build.
        _header->refreshTyping();
        _pinnedBar->setSearching(_searching);
        // contact cards
        if (_contactCards) _contactCards->refresh();
        if (_liveLocations) _liveLocations->refresh();  // live locations
        if (_headerMenu) _headerMenu->refresh();  // chat header menu
    }
    _changes.publish();
}

// ---- the header, the availability and the pinned bar -----------------------------------------------

void ChatPageModel::connectHeader() {
    _header->setTypingSource([this] { return _snapshot.remoteTyping; });
    ChatHeaderModel* header = _header.get();
    connect(header, &ChatHeaderModel::backRequested, this, [this] { close(); });
    connect(header, &ChatHeaderModel::videoCallRequested, this, [this] { startVideoCall(); });
    connect(header, &ChatHeaderModel::voiceCallRequested, this, [this] { startVoiceCall(); });
    connect(header, &ChatHeaderModel::searchRequested, this, [this] { openSearch(); });
    connect(header, &ChatHeaderModel::closeSearchRequested, this, [this] { closeSearch(); });
    connect(header, &ChatHeaderModel::searchEdited, this, [this](const QString& query) {
        // An edit that arrives after the search was closed is ignored. The query is stored before
        // the search is told, because that rebuilds the page and headerInputs() reads
        // _searchQuery.
        if (_disposed || !_searching) return;
        _searchQuery = query;
        ++_searchGeneration;
        _search->edit(query);  // in-chat search: rebuilds the page
    });
    connect(header, &ChatHeaderModel::searchSubmitted, this, [this] {
        if (_disposed || !_searching) return;
        _search->submit();  // in-chat search
        emit searchSubmitted();
    });
    connect(header, &ChatHeaderModel::cancelSelectionRequested, this, [this] { setSelection(false, {}); });
    connect(header, &ChatHeaderModel::forwardSelectionRequested, this, [this] {
        if (!_disposed) emit forwardSelectionRequested();
        // message selection and forwarding
        if (!_disposed) {
            // _disposed is tested a second time because a listener of the signal just sent may
            // have closed the page. The copy action below follows the same pattern.
            async::toFuture(chooseForwardDestinations()).then([] {}, [](std::exception_ptr error) {
                qWarning() << "chat: the forward stopped:" << exceptionText(error);
            });
        }
    });
    connect(header, &ChatHeaderModel::copySelectionRequested, this, [this] {
        if (!_disposed) emit copySelectionRequested();
        // message selection and forwarding
        if (!_disposed) copySelectedMessages();
    });
    // The header's signal has two receivers: this one passes it on to whoever watches the page,
    // and the one connected in makeHeaderMenu() opens the menu.
    connect(header, &ChatHeaderModel::menuRequested, this, [this] {
        if (!_disposed) emit menuRequested();
    });
    connect(header, &ChatHeaderModel::titleTapped, this, [this](const QString& key) {
        if (!_disposed) emit titleTapped(key);
    });
    // The repository's block statuses move the drawn availability: the composer, the calls and
    // the notice follow at once.
    connect(_availability.get(), &DirectConnectionAvailabilityModel::availableChanged, this, [this] { rebuild(); });
    connect(_pinnedBar.get(), &PinnedMessagesBarModel::jumpRequested, this, [this](const QString& identity) {
        if (!_disposed && _scroll.scrollToMessage) _scroll.scrollToMessage(identity, false);
    });
}

void ChatPageModel::attachPins() {
    std::shared_ptr<PinnedMessages> pins = _src.pinnedMessages ? _src.pinnedMessages() : nullptr;
    if (pins == _pins) return;
    disconnect(_pinsConnection);
    _pins = std::move(pins);
    if (_pins) {
        _pinsConnection = connect(_pins.get(), &PinnedMessages::changed, this, [this](const QString& conversationId) {
            // A full build, not just the rows, because the pinned bar gets its messages in
            // buildOnce().
            if (conversationId.isEmpty() || conversationId == _params.conversation.id) rebuild();
        });
    }
}

std::optional<QString> ChatPageModel::readSavedName() {
    // The private details are the user's own notes: read only for a chat that shows its peer,
    // under a live session, while the server is in use and can be reached.
    if (group() || !_apiMode || !_available || _masked || !_liveIdentity || !_src.savedName) return std::nullopt;
    const std::optional<Contact> peer = chat_header::peerContact(_displayed.members, _userId);
    if (!peer) return std::nullopt;
    // Returns what is known now; the callback serves an answer that comes later and builds again
    // to show it. If it is called during this very build, rebuild() merely asks for another pass.
    // The Self handle covers an answer that comes after the page is gone.
    return _src.savedName(peer->id, [self = Self(this)] {
        if (self) self->rebuild();
    });
}

ChatHeaderInputs ChatPageModel::headerInputs() const {
    ChatHeaderInputs in;
    // Selecting goes before searching: messages selected within an open search show the selection
    // header, and the search header returns when the selection ends.
    in.mode = _selecting   ? ChatHeaderInputs::Mode::selecting
              : _searching ? ChatHeaderInputs::Mode::searching
                           : ChatHeaderInputs::Mode::normal;
    in.group = group();
    in.masked = _masked;
    in.displayed = _displayed;
    in.currentUserId = _userId;
    in.personalTitle = _personalTitle;
    in.savedName = _savedName;
    in.available = _available;
    in.hasBackAction = static_cast<bool>(_params.onClose);
    in.callButtonsOffered = callButtonsOffered();
    in.callButtonsEnabled = callButtonsEnabled();
    in.selectionTitle = selectionTitle();
    in.selectionCountText = selectionCountText();
    in.selectionNonEmpty = !_selectedKeys.isEmpty();
    in.searchQuery = _searchQuery;
    return in;
}

// ---- composer and banners --------------------------------------------------------------------------

namespace {
// A finished answer of false for the composer when there is no controller or no callback. The
// caller awaits a task in either case and needs no special path for a refusal.
QCoro::Task<bool> refusedTask() { co_return false; }
}  // namespace

// Asks the controller now, whereas _snapshot is what the last build read. The composer and the
// attachments use this to see a reply or an edit that was chosen a moment ago.
ChatMessagesSnapshot ChatPageModel::currentSnapshot() const {
    QObject* controller = _boundController.data();
    return controller && _src.messages ? _src.messages(controller) : ChatMessagesSnapshot{};
}

ChatComposerFlags ChatPageModel::composerFlags() const {
    ChatComposerFlags flags;
    flags.enabled = composerEnabled();
    // attachments
    flags.attachmentsShown = true;
    flags.stickerShown = stickerActionAvailable();
    flags.structuredShown = structuredAllowed();
    // polls and structured messages: the contact card only with the remote services, and each
    // entry only with the page that composes it
    flags.contactShown = structuredAllowed() && _apiMode && _structured->offers(ChatAttachmentAction::contact);
    flags.locationShown = structuredAllowed() && _structured->offers(ChatAttachmentAction::location);
    // Showing the microphone and allowing it are separate: the recorder and a session are enough
    // to show it, while voiceAllowed also drops during a call, a send or an upload. The control
    // then stays in place and is refused.
    flags.recordShown = _hasRecorder && _liveIdentity.has_value();
    flags.stickersAllowed = stickersAllowed();
    flags.mediaAllowed = mediaAllowed();
    flags.voiceAllowed = voiceEnabled();
    return flags;
}

void ChatPageModel::syncComposer() {
    _composer->setFlags(composerFlags());
    // attachments
    syncAttachments();
    // voice-note recording
    syncVoiceComposer();
}

// The composer reads through the page: the same controller binding, the same drafts store and
// the same availability, so the page and its composer never disagree on where a text goes.
ChatComposerModel::Sources ChatPageModel::composerSources() {
    ChatComposerModel::Sources s;
    s.localHistoryEnabled = [this] { return _src.localHistoryEnabled && _src.localHistoryEnabled(); };
    s.auth = [this] { return _src.auth ? _src.auth() : AuthState::initial(); };
    s.historyIdentity = [this] { return shownHistoryIdentity(); };
    s.environment = [this] { return environment(); };
    s.isDirectConnectionAvailable = [this] { return readAvailable(); };
    s.draftText = [this](const QString& key) { return _drafts ? _drafts->textFor(key) : QString(); };
    s.updateDraft = [this](const QString& key, const QString& text) {
        if (_drafts) _drafts->update(key, text);
    };
    s.clearDraft = [this](const QString& key) {
        if (_drafts) _drafts->clear(key);
    };
    s.controller = [this]() -> const QObject* { return _boundController.data(); };
    s.replyTarget = [this] { return currentSnapshot().replyTarget; };
    s.editTarget = [this] { return currentSnapshot().editTarget; };
    s.savePendingEdit = [this](QString text) {
        QObject* controller = _boundController.data();
        if (!controller || !_src.saveEdit) return refusedTask();
        return _src.saveEdit(controller, std::move(text));
    };
    s.send = [this](QString clientId, QString text, QString senderId) {
        QObject* controller = _boundController.data();
        if (!controller || !_src.sendDirect) return refusedTask();
        return _src.sendDirect(controller, std::move(clientId), std::move(text), std::move(senderId));
    };
    s.onComposerChanged = [this](const QString& text) {
        if (QObject* controller = _boundController.data(); controller && _src.composerChanged) {
            _src.composerChanged(controller, text);
        }
    };
    // The page's own values (the suggestion tile, the flags) follow a cancelled banner at once.
    s.cancelReply = [this] {
        if (QObject* controller = _boundController.data(); controller && _src.cancelReply) _src.cancelReply(controller);
        rebuild();
    };
    s.cancelEdit = [this] {
        if (QObject* controller = _boundController.data(); controller && _src.cancelEdit) _src.cancelEdit(controller);
        rebuild();
    };
    s.outbox = [this] {
        const bool historyInUse = _src.localHistoryEnabled && _src.localHistoryEnabled();
        return historyInUse && _src.outbox ? _src.outbox() : LocalOutboxView{};
    };
    s.outboxController = [this]() -> const QObject* {
        return _src.outboxController ? _src.outboxController() : nullptr;
    };
    s.enqueue = _src.enqueue;
    s.senderName = [this](const QString& senderId) {
        // Names are tried from the most specific source down: the group's member list, the members
        // of the shown conversation, and in the end the sender id itself. A member with an empty
        // name is passed over, so the result is empty only for an empty id.
        if (_src.groupMembers) {
            const QHash<QString, GroupMember> members = _src.groupMembers();
            if (const auto it = members.constFind(senderId); it != members.cend() && !it->displayName.isEmpty()) {
                return it->displayName;
            }
        }
        for (const Contact& member : _displayed.members) {
            if (member.id == senderId && !member.name.isEmpty()) return member.name;
        }
        return senderId;
    };
    s.scrollToLatest = [this](bool animate) { scheduleScrollToLatest(animate); };
    s.showNotice = [this](const QString& text) {
        if (_src.showNotice) _src.showNotice(text);
    };
    // A UUID in lower case without braces, 36 characters with its hyphens.
    s.newClientId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
    return s;
}


// ---- in-chat search ---------------------------------------------------------------------------------

void ChatPageModel::makeSearch() {
    // Ties the search to the page by callbacks that read its state when they are called, so a new
    // controller, session or conversation needs no new search model.
    ChatSearchModel::Hooks h;
    h.mounted = [this] { return attached(); };
    h.controller = [this]() -> QObject* { return _boundController.data(); };
    h.cursor = [this](QObject* controller) -> std::optional<InChatSearchCursor> {
        return _src.searchCursor ? _src.searchCursor(controller) : std::nullopt;
    };
    // Without a reader every scan fails, and the bar says so.
    h.readPage = _src.readSearchPage;
    h.sessionIdentity = [this] { return _src.auth ? _src.auth().sessionIdentity() : std::nullopt; };
    h.conversationId = [this] { return _params.conversation.id; };
    h.matches = [this](const ChatMessage& message, const QString& query) {
        InChatSearchMatchContext context{_params.conversation.id, _src.searchOverrideText, _src.searchLocalFile};
        // The page's own local files serve only when the host gave no lookup. The context is made
        // for each match, so it carries the present conversation id and the store attached at that
        // time.
        if (!context.localFile && _localAttachments) {
            context.localFile = [this](const ChatMessage& m) -> std::optional<InChatSearchLocalFile> {
                const std::optional<LocalAttachment> local = localAttachmentOf(m);
                if (!local) return std::nullopt;
                return InChatSearchLocalFile{local->name, local->kind == LocalAttachmentType::image};
            };
        }
        return inChatSearchMatches(message, query, context);
    };
    h.rebuild = [this] { rebuild(); };
    h.scrollTo = [this](QString searchIdentity, std::function<bool()> stillCurrent) {
        if (!_scroller) return;
        ChatMessageScroller::JumpOptions options;
        // The search passes its own kind of identity and asks for an exact match. stillCurrent
        // travels along, so the scroller can ask whether the hit is still the one wanted.
        options.exact = true;
        options.highlight = true;
        options.stillCurrent = std::move(stillCurrent);
        _scroller->scrollToMessage(searchIdentity, std::move(options));
    };
    h.stopJumps = [this] {
        if (_scroller) _scroller->bumpSearchGeneration();
    };
    _search = std::make_unique<ChatSearchModel>(std::move(h));
}

// ---- message deletion ------------------------------------------------------------------------------

void ChatPageModel::makeMessageDeletion() {
    MessageDeletion::Sources d;
    d.controller = [this]() -> QObject* { return _boundController.data(); };
    // Nothing means that the list is not loaded or cannot be read, which differs from a loaded
    // list without messages. A deletion must not take a message for gone just because the
    // controller is still loading.
    d.loadedMessages = [this](QObject* controller) -> std::optional<QList<ChatMessage>> {
        if (!_src.messages) return std::nullopt;
        const ChatMessagesSnapshot snapshot = _src.messages(controller);
        if (snapshot.kind != Kind::data) return std::nullopt;
        return snapshot.messages;
    };
    d.support = [this](QObject* controller) {
        MessageDeletionSupport support = _src.deletionSupport ? _src.deletionSupport(controller) : MessageDeletionSupport{};
        // The host's answer can only be narrowed here: support that claims a signed-in user is
        // overruled when the present session is not signed in or has no source.
        support.authenticated = support.authenticated && _src.auth && _src.auth().isAuthenticated();
        return support;
    };
    d.sessionIdentity = [this] { return _src.auth ? _src.auth().sessionIdentity() : std::nullopt; };
    d.environment = [this] { return environment(); };
    d.hasEditTarget = [this](QObject* controller) {
        return _src.messages && _src.messages(controller).editTarget.has_value();
    };
    d.startDelete = _src.startDelete;
    d.cancelDelete = _src.cancelDelete;
    d.deleteTarget = _src.deleteTarget;
    d.deletePending = _src.deletePendingMessage;
    d.captureCleanup = _src.captureDeletionCleanup;
    d.endEdit = [this] {
        _composer->resetEditSync();
        _composer->clear();
    };
    // A deletion that starts, is undone or fails changes the marks and the controls, so the rows
    // and the published values are renewed without a page build.
    d.changed = [this] {
        if (!attached()) return;
        rebuildRows();
        publish();
    };
    d.showNotice = _src.showNotice;
    d.clock = _src.clock;
    _deletion = std::make_unique<MessageDeletion>(std::move(d));
}

QCoro::Task<void> ChatPageModel::confirmDeleteMessage(ChatMessage message) {
    QPointer<MessageDeletion> deletion = _deletion.get();
    auto task = deletion->confirmDeleteMessage(std::move(message));
    co_await task;
}

// ---- message selection and forwarding ------------------------------------------------------------

void ChatPageModel::makeSelectionActions() {
    MessageSelectionActions::Sources a;
    a.selectedMessages = [this] { return selectedMessages(); };
    a.cancelSelection = [this] {
        if (attached()) setSelection(false, {});
    };
    a.forwardable = [this](const ChatMessage& m) { return forwardablePresentedMessage(m, isDeletedChatMessage(m)); };
    a.setClipboardText = _src.setClipboardText;
    a.localCopyText = [this](const ChatMessage& m) -> std::optional<QString> {
        const std::optional<LocalAttachment> local = localAttachmentOf(m);
        return local ? std::optional(local->copyText()) : std::nullopt;
    };
    a.openConversation = [this] { return _params.conversation; };
    a.listedConversations = _src.listedConversations;
    a.controller = [this]() -> QObject* { return _boundController.data(); };
    a.controllerFor = _src.controllerFor;
    a.sendForwarded = _src.sendForwardedText;
    a.apiMode = [this] { return _src.apiMode && _src.apiMode(); };
    a.sessionIdentity = [this] { return _src.auth ? _src.auth().sessionIdentity() : std::nullopt; };
    a.environment = [this] { return environment(); };
    a.newClientId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
    a.showNotice = _src.showNotice;
    _selectionActions = std::make_unique<MessageSelectionActions>(std::move(a));
}

bool ChatPageModel::forwardablePresentedMessage(const ChatMessage& message, bool deleted) const {
    return !deleted && forwardableChatMessage(message, _params.conversation.id, outboxRecordOf(message).has_value());
}

void ChatPageModel::startMessageSelection(const ChatMessage& message, bool deleted) {
    // A deleted message or an outbox copy cannot open a selection, by the same rule
    // toggleSelection() applies to later ones. The selection starts with this single message, and
    // whatever was selected before is replaced.
    if (_disposed || !selectableChatMessage(message, deleted, outboxRecordOf(message).has_value())) return;
    setSelection(true, {inChatSearchIdentity(message)});
}

QList<ChatMessage> ChatPageModel::selectedMessages() const {
    if (!_selecting) return {};
    return selectedChatMessages(_presented, _selectedKeys,
                                [this](const ChatMessage& m) { return outboxRecordOf(m).has_value(); });
}

void ChatPageModel::copySelectedMessages() {
    if (!_disposed) _selectionActions->copySelectedMessages();
}

QCoro::Task<void> ChatPageModel::chooseForwardDestinations() {
    QPointer<MessageSelectionActions> actions = _selectionActions.get();
    auto task = actions->chooseForwardDestinations();
    co_await task;
}

void ChatPageModel::removeInvalidSelectedMessages() {
    // Looks first and schedules only when something is invalid, since each build passes through
    // here.
    if (!_selecting || invalidSelectedKeys(_presented, _selectedKeys).isEmpty()) return;
    // After the frame, so a message that drops out for one build only (a reload) is looked at
    // once the list has settled.
    async::scheduleFrameCallback(this, [this] {
        if (!attached() || !_selecting) return;
        // Worked out anew after the frame. If "a" and "b" were selected and only "b" has gone, "a"
        // stays selected; if both have gone, the empty set ends selection mode. When several
        // builds scheduled this, the later callbacks find nothing left to do.
        const QSet<QString> invalid = invalidSelectedKeys(_presented, _selectedKeys);
        if (invalid.isEmpty()) return;
        QSet<QString> kept = _selectedKeys;
        kept.subtract(invalid);
        setSelection(!kept.isEmpty(), kept);
    });
}

// ---- message actions -------------------------------------------------------------------------------

QCoro::Task<void> ChatPageModel::runMessageActions(Self self, ChatMessage message) {
    if (!self || self->_disposed || !self->_messageActions) co_return;
    auto shown = self->_messageActions->showMessageActions(std::move(message));
    co_await shown;
}

MessageActionSheetModel::Sources ChatPageModel::messageActionSources() {
    MessageActionSheetModel::Sources s;
    s.mounted = [this] { return attached(); };
    s.deletingOrSelecting = [this] { return deleting() || _selecting; };
    // Read from the source and not from _liveIdentity, so an action sheet left open notices a
    // session that has changed since it was shown.
    s.sessionIdentity = [this] { return (_src.auth ? _src.auth() : AuthState::initial()).sessionIdentity(); };
    s.environment = [this] { return environment(); };
    s.conversationId = [this] { return _params.conversation.id; };
    s.text = [](const ChatMessage& m) { return chatMessageContent(m); };
    s.hasOutboxRecord = [this](const ChatMessage& m) { return outboxRecordOf(m).has_value(); };
    s.controllerUserId = [this]() -> std::optional<QString> {
        QObject* controller = _boundController.data();
        return controller && _src.controllerUserId ? _src.controllerUserId(controller) : std::nullopt;
    };
    s.preferredReaction = [this]() -> std::optional<QString> {
        return _src.preferredReaction ? _src.preferredReaction() : std::nullopt;
    };
    s.canDeleteMessage = [this](const ChatMessage& m) { return canDeleteMessage(m); };
    s.confirmDeleteMessage = [this](ChatMessage m) { return confirmDeleteMessage(std::move(m)); };
    s.forwardable = [this](const ChatMessage& m) { return forwardablePresentedMessage(m, isDeletedChatMessage(m)); };
    s.startMessageSelection = [this](const ChatMessage& m, bool deleted) { startMessageSelection(m, deleted); };
    s.starredMessages = [this] { return _starred; };
    s.pinnedMessages = [this] { return _pins; };
    s.addOrReplaceReaction = [this](const QString& emoji, const QString& identity) {
        QObject* controller = _boundController.data();
        return controller && _src.addOrReplaceReaction && _src.addOrReplaceReaction(controller, emoji, identity);
    };
    s.hasEditTarget = [this] { return currentSnapshot().editTarget.has_value(); };
    s.startReply = [this](const ChatMessage& m) {
        if (QObject* controller = _boundController.data(); controller && _src.startReply) _src.startReply(controller, m);
        // The reply target is kept by the controller. The build reads it back into the snapshot,
        // and the banner, the flags and the suggestion tile follow; startEdit below does the same.
        rebuild();
    };
    s.startEdit = [this](const ChatMessage& m, bool deleted) {
        if (QObject* controller = _boundController.data(); controller && _src.startEdit) {
            _src.startEdit(controller, m, deleted);
        }
        rebuild();
    };
    s.resetEditSync = [this] { _composer->resetEditSync(); };
    s.clearComposer = [this] { _composer->clear(); };
    s.focusComposer = [this] { emit _composer->focusRequested(); };
    s.showNotice = [this](const QString& text) {
        if (_src.showNotice) _src.showNotice(text);
    };
    return s;
}

// contact cards
std::unique_ptr<ChatContactCards> ChatPageModel::makeContactCards() {
    // Starts from the host's own callbacks and fills in just the empty ones from the page, so a
    // host can replace a single one. This is why the struct is copied before it is changed.
    ChatContactCardSources cards = _src.contactCards;
    if (!cards.identity) {
        cards.identity = [this]() -> std::optional<AuthenticatedSessionIdentity> {
            return _src.auth ? _src.auth().sessionIdentity() : std::nullopt;
        };
    }
    if (!cards.useApiServices) cards.useApiServices = _src.apiMode;
    if (!cards.message) {
        cards.message = [this](const QString& chatIdentity) -> std::optional<ChatMessage> {
            const ChatMessage* shown = presentedMessage(chatIdentity);
            return shown ? std::optional(*shown) : std::nullopt;
        };
    }
    if (!cards.routeIsCurrent) cards.routeIsCurrent = _src.routeIsCurrent;
    if (!cards.showNotice) cards.showNotice = _src.showNotice;
    return std::make_unique<ChatContactCards>(std::move(cards));
}

// ---- chat header menu --------------------------------------------------------------------------------

void ChatPageModel::makeHeaderMenu() {
    // Some answers are what the page has drawn, such as _displayed, _masked and _available; others
    // are read live, such as the session, the history and readAvailable(). The menu can thus look
    // like the page it belongs to and still check the present state before it acts.
    ChatHeaderMenuPage page;
    page.mounted = [this] { return attached(); };
    page.apiMode = [this] { return _apiMode; };
    // Read when acting: the session may have moved since the last build.
    page.sessionIdentity = [this] { return (_src.auth ? _src.auth() : AuthState::initial()).sessionIdentity(); };
    page.displayed = [this] { return _displayed; };
    page.personal = [this] { return personal(); };
    page.placeholder = [this] { return _masked; };
    page.connectionAvailable = [this] { return _available; };
    page.isDirectConnectionAvailable = [this] { return readAvailable(); };
    page.localHistoryInUse = [this] { return _src.localHistoryEnabled && _src.localHistoryEnabled(); };
    page.history = [this] { return _src.history ? _src.history() : LocalHistoryViewState{}; };
    page.hasAddToContacts = [this] { return static_cast<bool>(_params.onAddToContacts); };
    page.addToContacts = [this] {
        if (_params.onAddToContacts) _params.onAddToContacts();
    };
    page.contactSaved = [this] { return _params.contactSaved; };
    page.openSearch = [this] { openSearch(); };
    page.scrollToMessage = [this](QString identity) {
        if (_scroll.scrollToMessage) _scroll.scrollToMessage(std::move(identity), false);
    };
    page.closeChat = [this] { leaveChat(); };
    page.showNotice = [this](QString text) {
        if (_src.showNotice) _src.showNotice(text);
    };
    _headerMenu = std::make_unique<ChatHeaderMenuModel>(std::move(page), _src.headerMenu);
    // Connected to the header directly, so the header must exist before this method runs. The
    // page's own signal of the same name, sent from connectHeader(), is independent of it.
    connect(_header.get(), &ChatHeaderModel::menuRequested, this, [this] {
        if (!_disposed) _headerMenu->show();
    });
    connect(_header.get(), &ChatHeaderModel::titleTapped, this, [this](const QString& key) {
        if (!_disposed) _headerMenu->tapTitle(key);
    });
}

// ---- voice notes and status quotes -------------------------------------------------------------------

void ChatPageModel::makeVoiceCompose() {
    // The target refers to the composer itself, so the composer must be made first. The last
    // callback reads _voiceComposer at the press, as syncVoiceComposer() may have replaced it by
    // then.
    _voiceTarget = std::make_unique<ChatComposerVoiceTarget>(
        *_composer,
        [this](const QString& text) {
            if (_src.showNotice) _src.showNotice(text);
        },
        // The press pad of the voice-note composer the page has now (it is rebuilt with the
        // recorder and the session).
        [this] { return _voiceComposer != nullptr && _voiceComposer->arm(); });
    VoiceComposeAction::Services services;
    // Falls back to the system clock, whereas the scroller is simply left out when the host gives
    // no clock.
    services.clock = _src.clock != nullptr ? _src.clock : &async::systemClock();
    services.dictation = _src.voiceDictation;
    services.lifecycle = _src.lifecycleNotices;
    services.host = _src.hostChannels;
    services.usesEnglish = [] { return localization::UiLanguage::instance().english(); };
    // This desktop's dictation is our own recogniser; there is no system voice typing to offer.
    services.platformIsWindows = false;
    _voiceCompose = std::make_unique<VoiceComposeAction>(*_voiceTarget, std::move(services));
    const auto follow = [this] { _voiceCompose->inputsChanged(); };
    // The action is the context object of both connections, so they end when it is destroyed and
    // the lambda cannot reach it afterwards.
    connect(_composer.get(), &ChatComposerModel::textChanged, _voiceCompose.get(), follow);
    connect(_composer.get(), &ChatComposerModel::recordVisibleChanged, _voiceCompose.get(), follow);
}

void ChatPageModel::makeVoice() {
    _statusQuotes = std::make_unique<ChatStatusQuotes>(_src.statusReplySource ? _src.statusReplySource() : nullptr,
                                                       _src.clock);
    // The stories moved (an author's list was read again): the quotes' ages and states follow.
    connect(_statusQuotes.get(), &ChatStatusQuotes::changed, this, [this] { rebuildRows(); });

    ChatVoicePlayback::Sources v;
    v.pageAttached = [this] { return attached(); };
    v.callStarting = [this] { return _callStarting; };
    v.groupRemovedHandled = [this] { return _groupRemovedHandled; };
    v.routeIsCurrent = _src.routeIsCurrent;
    v.lifecycle = _src.lifecycle;
    v.liveIdentity = [this]() -> std::optional<AuthenticatedSessionIdentity> {
        return _src.auth ? _src.auth().sessionIdentity() : std::nullopt;
    };
    v.apiMode = [this] { return _src.apiMode && _src.apiMode(); };
    v.directConnectionAvailable = [this] { return readAvailable(); };
    v.callInProgress = [this] {
        // An answer of nothing counts as no call here, so playback goes on; canRecord() refuses in
        // the same case.
        const std::optional<ChatCallState> call = _src.callState ? _src.callState() : std::optional(ChatCallState{});
        return call && !call->idle();
    };
    v.groupRemoved = [this] {
        if (!group() || !_src.groupHeader) return false;
        const std::optional<ChatGroupHeaderState> header = _src.groupHeader();
        return header && header->removed;
    };
    v.conversationId = [this] { return _params.conversation.id; };
    v.userId = [this] { return _src.auth ? _src.auth().userId() : std::nullopt; };
    v.controllerMessages = [this] { return currentSnapshot().messages; };
    v.uploadBatches = _src.voiceUploadBatches;
    v.downloadAvailable = _src.voiceDownloadAvailable;
    v.restoreCached = _src.restoreCachedVoice;
    v.loadCached = _src.cachedVoiceFile;
    v.download = _src.downloadVoice;
    v.stagedVoiceFile = _src.stagedVoiceFile;
    v.rebuild = [this] { rebuild(); };
    v.makePlayer = _src.makeVoicePlayer;
    v.clock = _src.clock;
    _voice = std::make_unique<ChatVoicePlayback>(_pageIdentity, std::move(v));
    // A call start waits for the player to be quiet, unless the host stops it some other way.
    if (!_src.interruptVoice) {
        // The default way to silence the playback before a call, used by startCall(). It holds the
        // playback and not the page through a QPointer, so it turns into a no-op once the playback
        // is gone.
        _src.interruptVoice = [voice = QPointer<ChatVoicePlayback>(_voice.get())]() -> QCoro::Task<void> {
            // The lambda is no coroutine itself. It calls a static one that keeps its own copy of
            // the pointer, so nothing depends on the lambda's captures while the stop is awaited.
            return ChatPageModel::stopVoice(voice);
        };
    }
}

QCoro::Task<void> ChatPageModel::stopVoice(QPointer<ChatVoicePlayback> voice) {
    if (!voice) co_return;
    auto stopping = voice->stop();
    co_await stopping;
}

void ChatPageModel::openLocalAttachment(const QString& identity) {
    if (_disposed || !_src.openLocalAttachment) return;
    const ChatMessage* message = presentedMessage(identity);
    if (const std::optional<LocalAttachment> local = message ? localAttachmentOf(*message) : std::nullopt) {
        _src.openLocalAttachment(*local);
    }
}

void ChatPageModel::openStatusQuote(const QString& identity) {
    if (_disposed) return;
    const ChatMessage* message = presentedMessage(identity);
    if (!message || !message->statusReply() || isDeletedChatMessage(*message)) return;
    ChatStatusQuoteInputs quote;
    quote.reply = *message->statusReply();
    quote.isOwn = isOwnChatMessage(*message, _userId);
    // The same values the rows are built with, so a tap opens a quote under the conditions it was
    // drawn with. In selection mode the quote is passed on as not interactive.
    quote.previewEnabled = _liveIdentity == _pageIdentity;
    quote.interactive = !_selecting;
    _statusQuotes->open(quote);
}

QCoro::Task<void> ChatPageModel::voiceTakeChanged(QString takeId, bool recording) {
    auto changing = _voice->voiceTakeChanged(std::move(takeId), recording);
    co_await changing;
}

// ---- voice-note recording ----------------------------------------------------------------------

// The composer belongs to one (session, recorder, upload queue): another of any of them drops the
// take in flight with the old composer and starts afresh.
void ChatPageModel::syncVoiceComposer() {
    if (_disposed) return;
    const std::shared_ptr<platform::VoiceNoteRecorder> recorder =
        _hasRecorder && _src.voiceRecorder ? _src.voiceRecorder() : nullptr;
    // The queue is used here as an address to compare and is not called. A null one means that
    // there is nowhere to send a take, and then no composer is made.
    const void* queue = recorder && _src.voiceUploadQueue ? _src.voiceUploadQueue() : nullptr;
    const VoiceComposerKey key{_liveIdentity, recorder.get(), queue};
    const bool enabled = voiceEnabled() && (!_src.routeIsCurrent || _src.routeIsCurrent());
    // Nothing to replace when the key is the same and either a composer exists or none can be
    // made. The enabled flag is still passed on, since it changes far more often than the key: a
    // send, a call or a page on top is enough.
    if (key == _voiceComposerKey && (_voiceComposer || !recorder || !queue)) {
        if (_voiceComposer) _voiceComposer->setEnabled(enabled);
        return;
    }
    _voiceComposerKey = key;
    std::unique_ptr<VoiceNoteComposer> old = std::move(_voiceComposer);
    // Disposed before the new one is made, because both may use the same recorder: the take in
    // flight has to end before another composer takes the recorder over.
    if (old) old->dispose();
    if (recorder && queue) {
        VoiceNoteComposer::Inputs in;
        in.recorder = recorder;
        // These callbacks test a guarded pointer because the old composer lives on for a while
        // after it is replaced, until deleteLater() takes effect, and the page may be gone by
        // then.
        in.canRecord = [self = QPointer(this)] { return self && !self->_disposed && self->canRecord(); };
        in.onSend = [self = QPointer(this)](platform::RecordedVoiceNote note) {
            return sendVoiceNote(self, std::move(note));
        };
        in.onTakeChanged = [self = QPointer(this)](QString takeId, bool recording) {
            return tellVoiceTake(self, std::move(takeId), recording);
        };
        in.showNotice = _src.showNotice;
        in.clock = _src.clock;
        _voiceComposer = std::make_unique<VoiceNoteComposer>(std::move(in), enabled);
    }
    emit voiceComposerChanged();
    // QML may still hold the old one until it reads the new value.
    if (old) old.release()->deleteLater();
}

QCoro::Task<void> ChatPageModel::sendVoiceNote(QPointer<ChatPageModel> self, platform::RecordedVoiceNote note) {
    // A page that is gone throws, so the composer does not take the note for sent. tellVoiceTake()
    // simply returns in that case, as nobody is left to be told.
    if (!self || self->_disposed) throw Exception(messages_texts::conversationUnavailable);
    auto sending = self->sendRecordedNote(note.path(), note.size(), note.durationMs());
    co_await sending;
}

QCoro::Task<void> ChatPageModel::tellVoiceTake(QPointer<ChatPageModel> self, QString takeId, bool recording) {
    if (!self || self->_disposed) co_return;
    auto telling = self->voiceTakeChanged(std::move(takeId), recording);
    co_await telling;
}

}  // namespace trivalo::conversations

// attachments
namespace trivalo::conversations {

// Every check of an attachment action reads the page as it is at that moment.
void ChatPageModel::makeAttachments() {
    ChatAttachmentsModel::Page page;
    page.disposed = [this] { return _disposed; };
    page.conversationId = [this] { return _params.conversation.id; };
    page.conversationTitle = [this] { return _header ? _header->title() : _displayed.title; };
    page.isGroup = [this] { return group(); };
    page.pageIdentity = [this] { return _pageIdentity; };
    page.sessionIdentity = [this]() -> std::optional<AuthenticatedSessionIdentity> {
        return _src.auth ? _src.auth().sessionIdentity() : std::nullopt;
    };
    page.userId = [this] { return _userId.value_or(QString()); };
    page.sending = [this] { return sending(); };
    page.available = [this] { return readAvailable(); };
    // The flag comes first: once the removal was handled the answer stays true, even when the
    // group source later has nothing to say.
    page.removedFromGroup = [this] {
        if (_groupRemovedHandled) return true;
        if (!group() || !_src.groupHeader) return false;
        const std::optional<ChatGroupHeaderState> header = _src.groupHeader();
        return header && header->removed;
    };
    page.editOrReplyChosen = [this] {
        const ChatMessagesSnapshot now = currentSnapshot();
        return now.editTarget.has_value() || now.replyTarget.has_value();
    };
    page.callIdle = [this] {
        // Stricter than the voice checks: without a call source, or without an answer from it, the
        // call does not count as idle.
        const std::optional<ChatCallState> call = _src.callState ? _src.callState() : std::nullopt;
        return call && call->idle();
    };
    page.searching = [this] { return _searching; };
    page.draftScopeCurrent = [this] { return draftScopeCurrent(); };
    page.routeIsCurrent = [this] { return !_src.routeIsCurrent || _src.routeIsCurrent(); };
    page.composerText = [this] { return _composer->text(); };
    page.composerRevision = [this] { return _composer->composerRevision(); };
    // Clears the field and also the stored draft, under the key the page opened with. With the
    // draft left in the store, the text just used could come back into the field.
    page.clearComposer = [this] {
        _composer->clear();
        if (_drafts) _drafts->clear(_draftKey);
    };
    page.uploadingChanged = [this](bool uploading) {
        if (_disposed) return;
        // _uploading holds back sends, media, stickers, recording and the suggestion, so the flags
        // are renewed before the values are published. The message list is not touched.
        _uploading = uploading;
        syncComposer();
        publish();
    };
    page.suggestionDone = [this] {
        _suggestionDone = true;
        publish();
    };
    page.assistantLanguageCode = [this] { return _params.assistantLanguageCode; };
    // As with the contact cards, the host's callbacks win and the page fills the gaps. The time
    // source captures the clock itself and not the page.
    ChatAttachmentsModel::Sources sources = _src.attachments;
    if (!sources.apiMode) sources.apiMode = _src.apiMode;
    if (!sources.interruptVoice) sources.interruptVoice = _src.interruptVoice;
    if (!sources.showNotice) sources.showNotice = _src.showNotice;
    if (!sources.now && _src.clock) sources.now = [clock = _src.clock] { return clock->now(); };
    _attachments = std::make_unique<ChatAttachmentsModel>(std::move(page), std::move(sources));
    _panoramaAttachment = std::make_unique<PanoramaAttachmentButtonModel>();
    connect(_composer.get(), &ChatComposerModel::attachmentRequested, this, [this](const QString& kind) {
        if (!_disposed) _attachments->showAttachmentOptions(kind);
    });
    connect(_composer.get(), &ChatComposerModel::stickerRequested, this, [this] {
        if (!_disposed) _attachments->requestSticker();
    });
    syncAttachments();
}

// Every build: the panorama button stands where the composer's menu would and asks through the
// same checks; an open sticker sheet looks again at whose store the session gives now.
void ChatPageModel::syncAttachments() {
    // The picker exists only while a sticker sheet is open, hence the test before it is refreshed.
    if (_attachments && _attachments->stickerPicker()) _attachments->stickerPicker()->refresh();
    if (!_panoramaAttachment || !_composer) return;
    PanoramaAttachmentButtonModel::Inputs inputs;
    // Reads the composer's state as it results from its flags, so syncComposer() has to set those
    // before it calls this method.
    inputs.enabled = _composer->enabled();
    inputs.mediaAllowed = _composer->attachmentMediaAllowed();
    inputs.onAttachment = [this](LocalAttachmentType type) { _composer->chooseAttachment(toKey(type)); };
    // The inputs are new on each call, so an entry the composer no longer enables loses its
    // callback here instead of keeping that of an earlier build.
    if (_composer->pollEnabled()) inputs.onPoll = [this] { _composer->choosePoll(); };
    if (_composer->locationEnabled()) inputs.onLocation = [this] { _composer->chooseLocation(); };
    if (_composer->contactEnabled()) inputs.onContact = [this] { _composer->chooseContact(); };
    _panoramaAttachment->setInputs(std::move(inputs));
}

}  // namespace trivalo::conversations
