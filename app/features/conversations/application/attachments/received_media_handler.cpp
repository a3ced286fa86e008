/*
 * Saves received photos and videos automatically. A message enters through handle, which starts
 * one saveOne coroutine per suitable attachment; that coroutine asks for the download, then either
 * exports the file and records it as saved, or parks the message in _pending. A change in the
 * downloads runs resumePending, which feeds parked messages whose file has arrived back through
 * handle. The preferences hold both the time the switch was turned on and a saved marker per
 * attachment, and a running save compares against them after its waits.
 */
#include "features/conversations/application/attachments/received_media_handler.h"

#include "core/async/completer.h"

#include <QCryptographicHash>

#include <algorithm>

namespace trivalo::conversations {

// For scope "prod" and user "42" the hashed text is "prod:42", and the key is the 18-character
// prefix followed by 64 hex digits. The handler also uses this key as the prefix of its saved
// markers, so changing its form would orphan both the switch and the markers.
std::optional<QString> receivedMediaKey(const QString& environmentScopeId, const QString& userId) {
    if (userId.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray scope = (environmentScopeId + QLatin1Char(':') + userId).toUtf8();
    return QStringLiteral("received-media-v1:") +
           QString::fromLatin1(QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex());
}

void MediaGalleryIssue::set(std::optional<QString> text) {
    // Setting an equal text emits nothing, so several attachments failing in a row notify
    // listeners once.
    if (_text == text) {
        return;
    }
    _text = std::move(text);
    emit changed();
}

QString ReceivedMediaHandler::failureText() {
    return QStringLiteral("Falha ao salvar mídia. Confira a permissão de fotos e o espaço livre no dispositivo.");
}

ReceivedMediaHandler::ReceivedMediaHandler(QString userId, QString key, Services services)
    : _userId(std::move(userId)), _key(std::move(key)), _services(std::move(services)) {}

ReceivedMediaHandler::~ReceivedMediaHandler() { release(); }

std::shared_ptr<ReceivedMediaHandler> ReceivedMediaHandler::create(const QString& userId, std::optional<QString> key,
                                                                   bool supportsMediaGallery, Services services) {
    // The constructor is private, so make_shared cannot reach it. The shared pointer must exist
    // before any message is handled, because handle relies on weak_from_this.
    std::shared_ptr<ReceivedMediaHandler> handler(
        new ReceivedMediaHandler(userId, key.value_or(QString()), std::move(services)));
    // An inert handler may carry empty services, so this return has to come before the connect
    // below, which needs a downloads object.
    if (userId.isEmpty() || !key || key->isEmpty() || !supportsMediaGallery) {
        return handler;
    }
    handler->_active = true;
    connect(handler->_services.downloads.get(), &ReceivedMediaDownloads::changed, handler.get(),
            &ReceivedMediaHandler::resumePending);
    return handler;
}

// Can be called repeatedly: the provider calls it on disposal and the destructor calls it again.
// _saving is left alone because each running save removes its own id. The downloads pointer is
// null in a handler created without services.
void ReceivedMediaHandler::release() {
    _active = false;
    _pending.clear();
    if (_services.downloads) {
        disconnect(_services.downloads.get(), nullptr, this, nullptr);
    }
}

void ReceivedMediaHandler::handle(const ChatMessage& message) {
    if (!_active) {
        return;
    }
    // The user's own messages, deleted or hidden ones and stickers are never copied.
    if (message.senderId() == _userId || message.deletedAt() || message.hiddenForMeAt() || message.isSticker()) {
        return;
    }
    for (const Attachment& attachment : message.attachments()) {
        if (attachment.status == AttachmentStatus::attached && attachment.size > 0 &&
            (attachment.kind == AttachmentKind::image || attachment.kind == AttachmentKind::video)) {
            // The saves of one message run side by side; each catches its own failures.
            async::toFuture(saveOne(weak_from_this(), message, attachment));
        }
    }
}

void ReceivedMediaHandler::resumePending() {
    if (!_active) {
        return;
    }
    // Ready messages are moved out before any is handled, since handle can reach putPending or
    // dropPending before it returns and would invalidate the iterator. A message parked under two
    // attachment ids may be handled twice; _saving and the saved marker filter the repeats.
    std::vector<ChatMessage> ready;
    for (auto entry = _pending.begin(); entry != _pending.end();) {
        if (_services.downloads->hasCachedFile(entry->first)) {
            ready.push_back(std::move(entry->second));
            entry = _pending.erase(entry);
        } else {
            ++entry;
        }
    }
    for (const ChatMessage& message : ready) {
        handle(message);
    }
}

void ReceivedMediaHandler::putPending(const QString& attachmentId, const ChatMessage& message) {
    const auto held = std::find_if(_pending.begin(), _pending.end(),
                                   [&](const auto& entry) { return entry.first == attachmentId; });
    // A known id keeps its place in the queue and only gets the newer message, so it does not
    // count against the limit. With 128 entries held, a new id pushes out the front one, which was
    // inserted first.
    if (held != _pending.end()) {
        held->second = message;
        return;
    }
    if (static_cast<int>(_pending.size()) >= maxPending) {
        _pending.erase(_pending.begin());
    }
    _pending.emplace_back(attachmentId, message);
}

void ReceivedMediaHandler::dropPending(const QString& attachmentId) {
    std::erase_if(_pending, [&](const auto& entry) { return entry.first == attachmentId; });
}

// Suppose the switch was turned on at 1000: a message created at 999 is refused and one at 1000 is
// accepted. If the stored time has become 5000 meanwhile, a save begun under 1000 is refused.
// Without a stored time the answer is always no.
bool ReceivedMediaHandler::stillAllowed(std::optional<std::int64_t> enabledSince, std::int64_t createdAtMs) const {
    // Switching off removes the stored time and switching on again stores a new one: either way a
    // save begun under the old time must not go on.
    return _active && enabledSince && _services.preferences->getInt(_key) == enabledSince &&
           createdAtMs >= *enabledSince;
}

namespace {

// Whole milliseconds, rounded down also before the epoch.
std::int64_t floorMilliseconds(const formatting::Instant& instant) {
    const std::int64_t micros = instant.microsecondsSinceEpoch();
    // Integer division truncates toward zero, so negative values need the 999 added: -1500 µs
    // gives -(2499 / 1000) = -2, where plain division would give -1. An exact -1000 µs stays -1.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

}  // namespace

// The task holds the handler weakly: when its users let it go, every save ends at its next step.
QCoro::Task<void> ReceivedMediaHandler::saveOne(std::weak_ptr<ReceivedMediaHandler> weak, ChatMessage message,
                                                Attachment attachment) {
    const QString id = attachment.id;
    std::shared_ptr<ReceivedMediaHandler> self = weak.lock();
    if (!self || self->_saving.contains(id)) {
        co_return;
    }
    // Marked before the first wait, so a second call for the same attachment returns at the check
    // above while this one is still running.
    self->_saving.insert(id);
    // The services are copied out so that the strong reference can be dropped before waiting;
    // holding it would keep a handler alive that its users have already let go.
    const std::shared_ptr<platform::Preferences> preferences = self->_services.preferences;
    const std::shared_ptr<ReceivedMediaDownloads> downloads = self->_services.downloads;
    const std::shared_ptr<MediaGalleryIssue> issue = self->_services.issue;
    const QString key = self->_key;
    const QString savedKey = key + QStringLiteral(":saved:") + id;
    self.reset();

    bool failed = false;
    try {
        // This time is the one the whole save is judged by; stillAllowed compares it with a fresh
        // read at each later check.
        const std::optional<std::int64_t> enabledSince = preferences->getInt(key);
        const bool alreadySaved = preferences->getBool(savedKey).value_or(false);
        const std::int64_t createdAtMs = floorMilliseconds(message.createdAt());
        const StillAllowed allowed = [weak, enabledSince, createdAtMs] {
            const auto handler = weak.lock();
            return handler && handler->stillAllowed(enabledSince, createdAtMs);
        };
        if (allowed() && !alreadySaved) {
            // Returning does not mean that a file exists, because the download may have failed or
            // never started. Hence both the permission and the file are checked next.
            co_await downloads->ensureAvailable(attachment);
            if (allowed()) {
                if (!downloads->hasCachedFile(id)) {
                    // The listener hands it back when the file arrives.
                    weak.lock()->putPending(id, message);
                } else {
                    // allowed() has just found the handler alive and nothing was awaited since, so
                    // the lock yields it.
                    self = weak.lock();
                    // Removed before the export starts, so that a download change during the
                    // export does not hand the same entry back.
                    self->dropPending(id);
                    std::shared_ptr<ImageGalleryExporter> images = self->_services.images;
                    std::shared_ptr<VideoGalleryExporter> videos = self->_services.videos;
                    self.reset();
                    bool saved = false;
                    if (attachment.kind == AttachmentKind::image) {
                        // Any result other than saved writes no marker and leaves the issue text
                        // as it was. The exporter receives the allowed check too, so it can ask
                        // during its own waits.
                        saved = co_await images->save(attachment, allowed) == ImageGalleryExportResult::saved;
                    } else {
                        saved = co_await videos->save(attachment, allowed) == VideoGalleryExportResult::saved;
                    }
                    if (saved) {
                        // A marker that cannot be stored counts as a failure, since without it the
                        // attachment would not be recognised as saved next time.
                        if (!preferences->setBool(savedKey, true)) {
                            failed = true;
                        } else if (const auto live = weak.lock(); live && live->_active) {
                            issue->set(std::nullopt);
                        }
                    }
                }
            }
        }
    } catch (...) {
        failed = true;
    }
    self = weak.lock();
    if (failed && self && self->_active) {
        issue->set(failureText());
    }
    // Every path after the insertion ends here, exceptions included; an id left behind would block
    // later attempts for that attachment in this handler.
    if (self) {
        self->_saving.remove(id);
    }
}

}  // namespace trivalo::conversations
