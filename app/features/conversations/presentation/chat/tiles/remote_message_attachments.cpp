/*
 * Keeps one tile model per chat message with attachments and draws it from the download manager's
 * state. The page's `sync` first follows the current manager, then matches the models to the
 * presented messages; from then on each `stateChanged` of that manager redraws all of them. Faces
 * are rebuilt at once, while availability checks wait for a frame callback and need a shown tile.
 * Checks and presses both end in the coroutine `run`, which writes nothing to the tiles: what it
 * achieved shows when the manager signals a new state.
 */
#include "features/conversations/presentation/chat/tiles/remote_message_attachments.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/localization/app_strings.h"
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <QDebug>
#include <QSet>

namespace trivalo::conversations {

namespace {

// Unscoped, so a value passes to `run` as a plain int. `openFile` has no case there: it is the
// default branch, so an action added here without its own case would open the file.
enum Action { ensureAvailable = 0, restoreCached = 1, downloadNow = 2, openFile = 3 };

// Each role pairs a name with a getter on the face; `text` and `flag` build the getter from a
// member pointer. Enum fields are cast to int so the view gets plain numbers. Rows are identified
// by `attachmentId`.
std::unique_ptr<models::IdListModelOf<AttachmentTileFace>> makeTileModel(QObject* parent) {
    using Face = AttachmentTileFace;
    using Role = models::IdListModelOf<Face>::Role;
    const auto text = [](const char* name, QString Face::*field) {
        return Role{name, [field](const Face& face) { return QVariant(face.*field); }};
    };
    const auto flag = [](const char* name, bool Face::*field) {
        return Role{name, [field](const Face& face) { return QVariant(face.*field); }};
    };
    std::vector<Role> roles{
        text("attachmentId", &Face::attachmentId),
        {"tileKind", [](const Face& face) { return QVariant(int(face.kind)); }},
        {"status", [](const Face& face) { return QVariant(int(face.status)); }},
        text("tileKey", &Face::tileKey),
        text("tileLabel", &Face::tileLabel),
        flag("tappable", &Face::tappable),
        flag("broken", &Face::broken),
        text("imageUrl", &Face::imageUrl),
        text("buttonKey", &Face::buttonKey),
        {"buttonIcon", [](const Face& face) { return QVariant(int(face.buttonIcon)); }},
        text("buttonText", &Face::buttonText),
        text("buttonTooltip", &Face::buttonTooltip),
        text("buttonLabel", &Face::buttonLabel),
        text("title", &Face::title),
        text("subtitle", &Face::subtitle),
        flag("voiceNote", &Face::voiceNote),
        flag("documentKind", &Face::documentKind),
        {"icon", [](const Face& face) { return QVariant(int(face.icon)); }},
    };
    return std::make_unique<models::IdListModelOf<Face>>([](const Face& face) { return face.attachmentId; },
                                                         std::move(roles), parent);
}

// Decides whether an attachment is checked again after an update. The same id with a new version
// or status is; a change in another field only redraws the tile.
bool sameForChecks(const Attachment& a, const Attachment& b) {
    return a.id == b.id && a.version == b.version && a.status == b.status;
}

}  // namespace

// The model has this object as parent and is also held by the unique_ptr. Members are destroyed
// before QObject deletes its children, so the model is gone from the child list by then and is
// deleted once.
RemoteMessageAttachments::RemoteMessageAttachments(std::shared_ptr<const AttachmentTilesHost> host, QObject* parent)
    : QObject(parent), _host(std::move(host)), _tiles(makeTileModel(this)) {}

RemoteMessageAttachments::~RemoteMessageAttachments() = default;

// Redraws the tiles and checks only what is new or changed: going from attachments a, b to a, c
// with a untouched schedules a check for c alone.
void RemoteMessageAttachments::setMessage(const ChatMessage& message) {
    _message = message;
    // Runs on each update of a shown message, even if no attachment changed. A message that is not
    // shown yet is handed over by `setShown`.
    if (isShown()) handToReceivedMedia();
    // These pointers lead into `_attachments`, so the comparison has to be finished before that
    // list is replaced below.
    QHash<QString, const Attachment*> before;
    for (const Attachment& attachment : _attachments) before.insert(attachment.id, &attachment);
    QStringList changed;
    for (const Attachment& attachment : message.attachments()) {
        const Attachment* old = before.value(attachment.id);
        if (!old || !sameForChecks(*old, attachment)) changed.append(attachment.id);
    }
    _attachments = message.attachments();
    _sticker = message.isSticker();
    refresh();
    // Comes after the new list is stored, because the check finds its attachment by id in
    // `_attachments`.
    for (const QString& id : changed) scheduleCheck(id);
}

// Rebuilds every face from the attachments and the manager's present state; nothing is carried
// over from the old faces. Without a manager each tile is drawn as idle.
void RemoteMessageAttachments::refresh() {
    AttachmentDownloadManager* manager = _host->manager ? _host->manager() : nullptr;
    const bool english = _host->english && _host->english();
    std::vector<AttachmentTileFace> faces;
    faces.reserve(std::size_t(_attachments.size()));
    for (const Attachment& attachment : _attachments) {
        const AttachmentDownloadViewState state =
            manager ? manager->stateFor(attachment) : AttachmentDownloadViewState::idle();
        AttachmentTileFace face = attachmentTileFace(attachment, state, _sticker, english);
        // Done before the faces reach the model, so the view is not given the address of a cached
        // image it could not decode and draws the broken tile instead.
        if (!face.imageUrl.isEmpty() && state.cachedFile && !decodable(state.cachedFile->file)) {
            face.imageUrl.clear();
            face.broken = true;
        }
        faces.push_back(std::move(face));
    }
    _tiles->setItems(std::move(faces));
}

// `refresh` runs on every state change of the manager, so without the kept answer the same header
// would be read again for each step of any download.
bool RemoteMessageAttachments::decodable(const QString& file) {
    // Read once per file: its header tells, and the image never warns of a file it cannot read.
    auto known = _decodable.constFind(file);
    if (known != _decodable.cend()) return *known;
    const bool readable = attachment_tiles::isDecodableImage(file);
    _decodable.insert(file, readable);
    return readable;
}

// Checks every attachment, unlike `setMessage`: none of them has changed, but what the former
// manager knew about them no longer counts.
void RemoteMessageAttachments::managerReplaced() {
    refresh();
    for (const Attachment& attachment : _attachments) scheduleCheck(attachment.id);
}

// Counts the delegates showing these tiles rather than keeping a flag, since a new delegate may
// arrive before the old one lets go: 1, 2, 1 stays shown throughout. Calls must come in pairs; the
// floor at 0 keeps a surplus false from swallowing the next true.
void RemoteMessageAttachments::setShown(bool shown) {
    const bool wasShown = isShown();
    _shown = std::max(0, _shown + (shown ? 1 : -1));
    // Only the step from 0 to 1 goes on; a second delegate starts no second round of checks.
    if (wasShown || !isShown()) return;
    handToReceivedMedia();
    for (const Attachment& attachment : _attachments) scheduleCheck(attachment.id);
}

void RemoteMessageAttachments::handToReceivedMedia() {
    if (_message && _host->receivedMedia) _host->receivedMedia(*_message);
}

// Keeps one button per attachment, so a row that scrolls back gets the same button again. A null
// from the factory is not kept, and the next call asks once more.
MediaSaveButton* RemoteMessageAttachments::saveButton(const QString& attachmentId) {
    if (MediaSaveButton* made = _saveButtons.value(attachmentId)) return made;
    const Attachment* attachment = find(attachmentId);
    // Photos save from their preview; audio and documents have no destination.
    if (!attachment || attachment->kind != AttachmentKind::video || !_host->videoSaveButton) return nullptr;
    std::unique_ptr<MediaSaveButton> button = _host->videoSaveButton(*attachment, this);
    if (!button) return nullptr;
    connect(button.get(), &MediaSaveButton::snackBar, this, [this](const QString& text) {
        if (isShown() && _host->notice) _host->notice(text);
    });
    // From here on nothing in this class deletes the button: its life rests on the parent given to
    // the factory, and the hash holds a plain pointer.
    MediaSaveButton* raw = button.release();
    _saveButtons.insert(attachmentId, raw);
    return raw;
}

// The pointer leads into `_attachments` and holds only until the next `setMessage`; what must last
// longer takes a copy, as `run` does.
const Attachment* RemoteMessageAttachments::find(const QString& attachmentId) const {
    for (const Attachment& attachment : _attachments) {
        if (attachment.id == attachmentId) return &attachment;
    }
    return nullptr;
}

void RemoteMessageAttachments::scheduleCheck(const QString& attachmentId) {
    // A tile that is not on screen checks once it is.
    if (!isShown()) return;
    // Carries the id, not the attachment, because the message may be updated before the frame
    // comes; `check` then works on the newest data or finds nothing.
    async::scheduleFrameCallback(this, [self = Self(this), attachmentId] {
        if (self) self->check(attachmentId);
    });
}

// Asks everything again that held when the check was scheduled: by now the row may have scrolled
// away, the session ended or the attachment gone.
void RemoteMessageAttachments::check(const QString& attachmentId) {
    if (!isShown()) return;
    AttachmentDownloadManager* manager = _host->manager ? _host->manager() : nullptr;
    const Attachment* attachment = find(attachmentId);
    if (!manager || !attachment) return;
    // Only images fetch themselves; every other file waits for a tap.
    const int action = attachment_tiles::isImage(*attachment) ? ensureAvailable : restoreCached;
    // The returned future is dropped, so `run` has to deal with failures itself.
    async::toFuture(run(Self(this), QPointer<AttachmentDownloadManager>(manager), *attachment, action));
}

// Picks the action from the manager's state at the moment of the press, not from the drawn face. A
// document, for example, downloads when idle, ignores taps while downloading and opens once
// available. An available image goes to the preview, unless it is a sticker or has no cached file.
void RemoteMessageAttachments::press(const QString& attachmentId) {
    const Attachment* attachment = find(attachmentId);
    AttachmentDownloadManager* manager = _host->manager ? _host->manager() : nullptr;
    if (!attachment || !manager) return;
    const AttachmentDownloadViewState state = manager->stateFor(*attachment);
    const bool image = attachment_tiles::isImage(*attachment);
    switch (state.status) {
    case AttachmentDownloadStatus::downloading:
        return;
    case AttachmentDownloadStatus::available:
        if (!image) {
            async::toFuture(run(Self(this), QPointer<AttachmentDownloadManager>(manager), *attachment, openFile));
        } else if (!_sticker && state.cachedFile && _host->openImagePreview) {
            _host->openImagePreview(*attachment, state.cachedFile->file);
        }
        return;
    case AttachmentDownloadStatus::idle:
        // An image that is idle is still being decided: it has no button.
        if (image) return;
        // An idle file is one waiting for its tap, so it downloads like a blocked or failed one.
        // Blocked and failed images get here too.
        [[fallthrough]];
    case AttachmentDownloadStatus::blocked:
    case AttachmentDownloadStatus::error:
        async::toFuture(run(Self(this), QPointer<AttachmentDownloadManager>(manager), *attachment, downloadNow));
        return;
    }
}

// Static, with all arguments by value: the tiles, the message's list and the manager can each go
// away while the coroutine waits, and only copies and QPointers in its own frame outlast that.
QCoro::Task<void> RemoteMessageAttachments::run(Self self, QPointer<AttachmentDownloadManager> manager,
                                                Attachment attachment, int action) {
    // One test is enough, since each branch calls the manager once and does not touch it after the
    // wait.
    if (!manager) co_return;
    try {
        switch (action) {
        case ensureAvailable:
            co_await manager->ensureAvailable(attachment);
            break;
        case restoreCached:
            co_await manager->restoreCached(attachment);
            break;
        case downloadNow:
            co_await manager->downloadNow(attachment);
            break;
        default:
            co_await manager->open(attachment);
            break;
        }
    } catch (const AttachmentOpenException&) {
        // Only a tile still on screen says so: a snack bar about a chat left behind would puzzle.
        if (self && self->isShown() && self->_host->notice) {
            const bool english = self->_host->english && self->_host->english();
            self->_host->notice(
                localization::AppStrings::uiLabel(english, QStringLiteral("Não foi possível abrir o ficheiro.")));
        }
    } catch (const std::exception& e) {
        // Nobody awaits this task, so other failures end here, in the log only.
        qWarning() << "chat: an attachment tile's action failed:" << e.what();
    }
}

// One constant host is shared by all tiles. They are children, deleted after this object's own
// members, and their shared_ptr keeps the callbacks alive until then.
ChatAttachmentTiles::ChatAttachmentTiles(AttachmentTilesHost host, QObject* parent)
    : QObject(parent), _host(std::make_shared<const AttachmentTilesHost>(std::move(host))) {}

// Cut before the members go: QObject would drop the connection only in its own destructor, when
// the hash the slot walks through is already destroyed.
ChatAttachmentTiles::~ChatAttachmentTiles() { QObject::disconnect(_managerChanges); }

// Moves the subscription to the host's present manager. A destroyed manager reads as null in the
// QPointer, so null to null returns early, while a later sign-in counts as a change.
void ChatAttachmentTiles::followManager() {
    AttachmentDownloadManager* now = _host->manager ? _host->manager() : nullptr;
    if (now == _manager.data()) return;
    // The former manager may still be alive; its signals must not redraw tiles that now belong to
    // another one.
    QObject::disconnect(_managerChanges);
    _manager = now;
    if (now) {
        _managerChanges = connect(now, &AttachmentDownloadManager::stateChanged, this, [this] {
            for (RemoteMessageAttachments* tiles : std::as_const(_byIdentity)) tiles->refresh();
        });
    }
    // A new session's manager knows nothing yet: every shown tile checks again.
    for (RemoteMessageAttachments* tiles : std::as_const(_byIdentity)) tiles->managerReplaced();
}

void ChatAttachmentTiles::sync(const QList<ChatMessage>& messages,
                               const std::function<bool(const ChatMessage&)>& isLocal) {
    followManager();
    QSet<QString> seen;
    bool changed = false;
    for (const ChatMessage& message : messages) {
        // Skipped messages do not enter `seen`, so one that is deleted after its tiles were made
        // loses them in the sweep below.
        if (message.attachments().isEmpty() || isDeletedChatMessage(message) || (isLocal && isLocal(message))) {
            continue;
        }
        const QString identity = chatMessageIdentity(message);
        // If two messages share an identity, the first in the list fills the tiles and the others
        // are ignored.
        if (seen.contains(identity)) continue;
        seen.insert(identity);
        // An unknown identity gets a null entry, filled just below. The reference holds only until
        // the next insertion into the hash, so it is not kept beyond this round.
        RemoteMessageAttachments*& tiles = _byIdentity[identity];
        if (!tiles) {
            tiles = new RemoteMessageAttachments(_host, this);
            changed = true;
        }
        tiles->setMessage(message);
    }
    for (auto it = _byIdentity.begin(); it != _byIdentity.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // A delegate may still hold it until its row is gone.
        it.value()->deleteLater();
        it = _byIdentity.erase(it);
        changed = true;
    }
    // Only made or dropped tiles turn the revision. New content of a known message reaches its row
    // through the tile model.
    if (changed) {
        ++_revision;
        emit revisionChanged();
    }
}

// Null for an identity without tiles, such as a text-only message.
RemoteMessageAttachments* ChatAttachmentTiles::tiles(const QString& identity) const {
    return _byIdentity.value(identity);
}

}  // namespace trivalo::conversations
