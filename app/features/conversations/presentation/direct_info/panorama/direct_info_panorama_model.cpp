/*
 * Turns the page's latest inputs and the live call and presence services into the values, enabled
 * states and sheet rows the panorama layout binds to. The getters compute from the stored inputs
 * on each read, so new inputs, a service change or a sheet transition only has to publish through
 * `_changes`. The more-options rows are the exception: openMoreOptions freezes them into a list
 * model, and later inputs leave them alone until the next opening. chooseMore answers from those
 * frozen rows, closes the sheet and then emits the choice for the page to act on.
 */
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_services.h"
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_texts.h"
#include "features/conversations/presentation/direct_info/rows/info_glyph.h"

#include <algorithm>

namespace trivalo::conversations {

namespace texts = direct_info_panorama_texts;

namespace {

// The texts hold accented UTF-8 bytes, so they are decoded explicitly before the Portuguese string
// is used as the lookup key.
QString translated(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

constexpr double kQuickActionGap = 8;
constexpr int kQuickActionCount = 3;

}  // namespace

DirectInfoPanoramaModel::DirectInfoPanoramaModel(DirectInfoPanoramaServices* services, QObject* parent)
    : QObject(parent), _services(services) {
    // Rows store the Portuguese pointer, and the caption role translates on every read. The
    // pointers stay valid because they refer to string literals.
    std::vector<models::IdListModelOf<DirectInfoMoreEntry>::Role> roles{
        {"entryId", [](const DirectInfoMoreEntry& e) { return QVariant(e.id); }},
        {"caption", [](const DirectInfoMoreEntry& e) { return QVariant(translated(e.text)); }},
        {"entryEnabled", [](const DirectInfoMoreEntry& e) { return QVariant(e.enabled); }},
        {"glyph", [](const DirectInfoMoreEntry& e) { return QVariant(e.glyph); }},
        {"destructive", [](const DirectInfoMoreEntry& e) { return QVariant(e.destructive); }},
    };
    _moreEntries = std::make_unique<models::IdListModelOf<DirectInfoMoreEntry>>(
        [](const DirectInfoMoreEntry& e) { return e.id; }, std::move(roles));
    // The model is the connection's context object, so Qt drops the connection when either side is
    // destroyed and the lambda cannot run on a dead model.
    if (_services) connect(_services, &DirectInfoPanoramaServices::changed, this, [this] { _changes.publish(); });
    _changes.start();
}

DirectInfoPanoramaModel::~DirectInfoPanoramaModel() = default;

void DirectInfoPanoramaModel::setInputs(DirectInfoPanoramaInputs inputs) {
    // The page hands over inputs on every change. The comparison covers each field, so a rebuild
    // that altered nothing the layout needs publishes nothing.
    if (inputs == _inputs) return;
    _inputs = std::move(inputs);
    _changes.publish();
}

// The id is withheld while the connection is unavailable, although conversationId() still returns
// it.
QString DirectInfoPanoramaModel::aboutConversationId() const {
    return _inputs.apiMode && _inputs.available ? _inputs.conversationId : QString();
}

// None covers both "not asked" (no API mode, no services, no peer) and "the services know nothing
// about this peer"; callers treat the two alike.
std::optional<RemotePresence> DirectInfoPanoramaModel::presence() const {
    if (!_inputs.apiMode || !_services || _inputs.peerUserId.isEmpty()) return std::nullopt;
    return _services->presenceOf(_inputs.peerUserId);
}

// Availability is tested first, so a peer who is online still yields None while the connection is
// unavailable. An offline peer without a last-seen time yields None too.
DirectInfoPanoramaModel::PresenceKind DirectInfoPanoramaModel::presenceKind() const {
    if (!_inputs.available) return PresenceKind::None;
    const std::optional<RemotePresence> peer = presence();
    if (!peer) return PresenceKind::None;
    if (peer->status == RemotePresenceStatus::online) return PresenceKind::Online;
    if (peer->status == RemotePresenceStatus::offline && peer->lastSeen) return PresenceKind::LastSeen;
    return PresenceKind::None;
}

QString DirectInfoPanoramaModel::statusText() const {
    return presenceKind() == PresenceKind::Online ? QString::fromUtf8(texts::online) : QString();
}

QDateTime DirectInfoPanoramaModel::lastSeenAt() const {
    if (presenceKind() != PresenceKind::LastSeen) return {};
    // Both dereferences rest on the check above: LastSeen is returned only when the presence and
    // its `lastSeen` hold values.
    return presence()->lastSeen->toDateTime();
}

bool DirectInfoPanoramaModel::canCall() const {
    if (!_inputs.apiMode || !_services || !_services->hasCallController()) return false;
    // A missing call state does not prevent calling; only a known call or a running operation
    // does.
    if (const std::optional<DirectInfoCallActivity> call = _services->callActivity();
        call && (call->inCall || call->operationRunning)) {
        return false;
    }
    // `available` is also true while no block status is known, so the loaded phase is required as
    // well. Calls stay off while that read is idle, loading or failed.
    return _inputs.blockPhase == DirectInfoPanoramaInputs::BlockPhase::loaded && _inputs.available;
}

QString DirectInfoPanoramaModel::editText() const {
    return translated(_inputs.hasPersonalDetails ? texts::editContact : texts::saveOrEditContact);
}

// Availability is not required, so the peer can still be reported while the connection is paused
// or blocked.
bool DirectInfoPanoramaModel::reportShown() const {
    return _inputs.apiMode && !_inputs.signedInUserId.isEmpty() && !_inputs.peerUserId.isEmpty() &&
           _inputs.peerUserId != _inputs.signedInUserId;
}

models::IdListModel* DirectInfoPanoramaModel::moreEntries() const { return _moreEntries.get(); }

const std::vector<DirectInfoMoreEntry>& DirectInfoPanoramaModel::moreEntryItems() const {
    return _moreEntries->items();
}

// The ids of the pin, archive and block rows stay the same in both directions; only the choice,
// text and glyph flip. An archived, unpinned conversation gets a disabled pin row, since !(true &&
// !false) is false, while an archived, pinned one can still be unpinned.
std::vector<DirectInfoMoreEntry> DirectInfoPanoramaModel::moreEntriesFor() const {
    using Op = DirectConversationOperation;
    using Choice = DirectInfoMoreChoice;
    const DirectInfoPanoramaInputs& in = _inputs;
    // Without a summary the conversation counts as neither pinned nor archived.
    const bool pinned = in.hasSummary && in.pinned;
    const bool archived = in.hasSummary && in.archived;
    // An unknown block status compares unequal to true and gives the "block" wording, but the row
    // is then disabled by the has_value() test below.
    const bool unblock = in.blockedByMe == true;
    std::vector<DirectInfoMoreEntry> entries{
        {QStringLiteral("pin"), pinned ? Choice::unpin : Choice::pin, pinned ? texts::unpinChat : texts::pinChat,
         in.apiMode && !(archived && !pinned) && !busy(Op::pin), pinned ? InfoGlyph::Pin : InfoGlyph::PinOutline,
         false},
        {QStringLiteral("archive"), archived ? Choice::unarchive : Choice::archive,
         archived ? texts::unarchiveChat : texts::archiveChat, in.apiMode && !busy(Op::archive),
         archived ? InfoGlyph::Unarchive : InfoGlyph::Archive, false},
        {QStringLiteral("clear"), Choice::clearHistory, texts::clearHistory, in.apiMode && !busy(Op::clearHistory),
         InfoGlyph::AutoDelete, true},
        {QStringLiteral("remove"), Choice::remove, texts::removeFromList, in.apiMode && !busy(Op::remove),
         InfoGlyph::RemoveCircle, true},
        {QStringLiteral("block"), unblock ? Choice::unblock : Choice::block,
         unblock ? texts::unblockContact : texts::blockContact,
         in.apiMode && in.blockedByMe.has_value() && in.blockPhase == DirectInfoPanoramaInputs::BlockPhase::loaded &&
             !busy(Op::block),
         InfoGlyph::Block, true},
    };
    // After a failed read the block row is disabled, because its phase is not loaded. This extra
    // row, enabled without further conditions, offers the way to read again.
    if (in.blockPhase == DirectInfoPanoramaInputs::BlockPhase::failure) {
        entries.push_back({QStringLiteral("reload-block"), Choice::reloadBlock, texts::reloadBlock, true,
                           InfoGlyph::Refresh, false});
    }
    return entries;
}

// Three tiles have two gaps between them: a width of 376 gives (376 - 16) / 3 = 120. Below 16 the
// result would be negative, so it is clamped to 0.
double DirectInfoPanoramaModel::quickActionWidth(double availableWidth) {
    return std::max(0.0, (availableWidth - kQuickActionGap * (kQuickActionCount - 1)) / kQuickActionCount);
}

void DirectInfoPanoramaModel::startVoiceCall() { startCall(false); }
void DirectInfoPanoramaModel::startVideoCall() { startCall(true); }

void DirectInfoPanoramaModel::startCall(bool video) {
    // Checked again at the tap, because a call may have begun since the button was drawn. It also
    // ensures `_services` is not null below.
    if (!canCall()) return;
    _services->startCall(video, _inputs.peerUserId);
}

void DirectInfoPanoramaModel::openMoreOptions() {
    // The rows are filled before the sheet is announced as open, so a view reacting to `moreOpen`
    // finds them in place.
    _moreEntries->setItems(moreEntriesFor());
    _moreOpen = true;
    _changes.publish();
}

void DirectInfoPanoramaModel::chooseMore(const QString& id) {
    if (!_moreOpen) return;
    const std::vector<DirectInfoMoreEntry>& entries = _moreEntries->items();
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [&id](const DirectInfoMoreEntry& entry) { return entry.id == id; });
    // An unknown id or a disabled row leaves the sheet open.
    if (found == entries.cend() || !found->enabled) return;
    // `found` points into the list model's items. The choice is copied out first because
    // closeMore() publishes, and a handler that refills the list would invalidate the iterator.
    const DirectInfoMoreChoice choice = found->choice;
    closeMore();
    // The page acts on the choice only in the session it was opened in.
    if (_inputs.sameSession) emit moreChosen(choice);
}

void DirectInfoPanoramaModel::dismissMore() { closeMore(); }

void DirectInfoPanoramaModel::closeMore() {
    // Only the step from open to closed publishes, so a dismissal that follows a choice has no
    // effect.
    if (!_moreOpen) return;
    _moreOpen = false;
    _changes.publish();
}

}  // namespace trivalo::conversations
