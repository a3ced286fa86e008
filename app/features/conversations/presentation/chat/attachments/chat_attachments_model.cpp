/*
 * Runs the chat's attachment sends: picked files, a reviewed photo, a camera photo, a favourite
 * sticker, and built-in samples when the page is not in API mode. The first four are coroutines
 * that capture the page's context, raise a shared uploading flag, wait for the user's choice and
 * check the context again before handing anything to the upload manager. That flag admits one run
 * at a time, so each way out after raising it has to lower it. The model can be destroyed during a
 * wait, so the coroutines reach it through a guarded pointer afterwards. The composer is emptied
 * only if it still holds what was sent.
 */
#include "features/conversations/presentation/chat/attachments/chat_attachments_model.h"

#include "core/localization/assistant_strings.h"
#include "core/localization/ui_language.h"
#include "core/platform/file_picker.h"
#include "features/conversations/presentation/chat/attachments/chat_attachment_texts.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace trivalo::conversations {

namespace {

// The first bytes of a file, none when it cannot be read.
std::optional<QByteArray> readHead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray head = file.read(attachmentHeadBytes);
    // read() returns an empty array both for an empty file and for a failed read, so the error
    // state has to tell them apart.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return head;
}

// The type a picked file is sent as, none to refuse it. Images must also start like the type
// their extension names, or the receivers get a picture they cannot draw.
std::optional<QString> typeOfPicked(const QString& path, const QString& name, LocalAttachmentType type) {
    const QString extension = attachmentExtension(name);
    if (type == LocalAttachmentType::audio) {
        if (path.isEmpty()) return std::nullopt;
        const std::optional<QByteArray> head = readHead(path);
        return head ? classifyAudioAttachment(extension, *head) : std::nullopt;
    }
    const std::optional<QString> mime = attachmentMimeType(extension, type);
    // Videos and documents are accepted on their extension alone; their content is not opened
    // here.
    if (!mime || attachmentKindOf(type) != AttachmentKind::image) return mime;
    const std::optional<QByteArray> head = path.isEmpty() ? std::nullopt : readHead(path);
    if (!head || !imageBytesMatchType(*mime, *head)) return std::nullopt;
    return mime;
}

// The last stop for an exception leaving one of the coroutines: it is logged, since their callers
// return at once and have nobody to pass it to.
void ignoreFailure(const char* what, std::exception_ptr error) {
    qWarning() << what << exceptionText(error);
}

}  // namespace

ChatAttachmentsModel::ChatAttachmentsModel(Page page, Sources sources, QObject* parent)
    : QObject(parent), _page(std::move(page)), _src(std::move(sources)) {
    _changes.start();
}

ChatAttachmentsModel::~ChatAttachmentsModel() { dispose(); }

// Also run by the destructor, so a second call must do nothing. The flag is set before the picker
// is closed, so that anything resumed by the closing already finds mounted() false.
void ChatAttachmentsModel::dispose() {
    if (_disposed) return;
    _disposed = true;
    if (_picker) _picker->close();
    _samplesOpen = false;
}

QStringList ChatAttachmentsModel::sampleIds() const {
    QStringList ids;
    for (const LocalAttachment& sample : _samples) ids.append(sample.id);
    return ids;
}

// The samples stay in the list after the sheet closes, so titles, sizes and colours still resolve
// until another kind is opened. An unknown id gives an empty text.
QString ChatAttachmentsModel::sampleTitle(const QString& id) const {
    for (const LocalAttachment& sample : _samples) {
        if (sample.id == id) return sample.name;
    }
    return {};
}

QString ChatAttachmentsModel::sampleSizeLabel(const QString& id) const {
    for (const LocalAttachment& sample : _samples) {
        if (sample.id == id) return sample.sizeLabel.value_or(QString());
    }
    return {};
}

QColor ChatAttachmentsModel::sampleColor(const QString& id) const {
    for (const LocalAttachment& sample : _samples) {
        if (sample.id == id && sample.color) return QColor::fromRgba(*sample.color);
    }
    return QColor(Qt::transparent);
}

// The extensions come from the same tables that later type the file. For documents the list is
// empty and only the label tells what is offered.
QStringList ChatAttachmentsModel::fileFilters(LocalAttachmentType type) {
    QString label;
    switch (type) {
    case LocalAttachmentType::image:
    case LocalAttachmentType::camera: label = attachment_texts::imagesFilter; break;
    case LocalAttachmentType::video: label = attachment_texts::videosFilter; break;
    case LocalAttachmentType::audio: label = attachment_texts::audioFilter; break;
    case LocalAttachmentType::document: label = attachment_texts::anyFileFilter; break;
    }
    return {platform::fileNameFilter(localization::translate(label), acceptedAttachmentExtensions(type))};
}

// A page that supplies no `disposed` callback counts as alive, and one without `routeIsCurrent`
// counts as on top; a missing `sessionIdentity`, in contrast, counts as signed out.
bool ChatAttachmentsModel::mounted() const { return !_disposed && !(_page.disposed && _page.disposed()); }

bool ChatAttachmentsModel::signedIn() const {
    return _page.sessionIdentity && _page.sessionIdentity().has_value();
}

bool ChatAttachmentsModel::routeCurrent() const { return !_page.routeIsCurrent || _page.routeIsCurrent(); }

std::shared_ptr<AttachmentUploadManager> ChatAttachmentsModel::managerNow() const {
    return _src.manager ? _src.manager() : nullptr;
}

// The raw pointers kept here are only compared, never followed. Each coroutine also holds a
// shared_ptr to its manager, so the address cannot pass to a new manager while the run lasts.
ChatAttachmentsModel::Context ChatAttachmentsModel::capture() const {
    Context context;
    context.identity = _page.sessionIdentity ? _page.sessionIdentity() : std::nullopt;
    context.conversationId = _page.conversationId();
    context.manager = managerNow().get();
    const std::shared_ptr<StickerFavorites> favorites = _src.stickerFavorites ? _src.stickerFavorites() : nullptr;
    context.favorites = favorites.get();
    return context;
}

// Tells whether the page is still the one the run began on: same conversation, same session, same
// manager. mounted() comes first, so a page that is gone is not asked further. sessionIdentity is
// called untested, which holds because the coroutines return early unless signedIn() found it set.
bool ChatAttachmentsModel::pickCurrent(const Context& context) const {
    return mounted() && _page.conversationId() == context.conversationId && _page.sessionIdentity() == context.identity &&
           managerNow().get() == context.manager;
}

// Stricter than pickCurrent: the page must also belong to the captured identity, accept messages,
// have no edit or reply chosen and no call under way. The uploading flag is not tested, since the
// run itself has raised it.
bool ChatAttachmentsModel::photoCurrent(const Context& context) const {
    return pickCurrent(context) && context.manager && _page.pageIdentity && _page.pageIdentity() == context.identity &&
           _page.available() && !_page.removedFromGroup() && !_page.editOrReplyChosen() && _page.callIdle();
}

// Adds the favourites store to the comparison, because the sticker belongs to the store it was
// chosen from. Unlike the photo it does not ask for an idle call, but it does require that no
// search and no other send is running.
bool ChatAttachmentsModel::stickerCurrent(const Context& context) const {
    const std::shared_ptr<StickerFavorites> favorites = _src.stickerFavorites ? _src.stickerFavorites() : nullptr;
    return pickCurrent(context) && context.manager && context.favorites && favorites.get() == context.favorites &&
           !_page.searching() && _page.pageIdentity && _page.pageIdentity() == context.identity &&
           _page.draftScopeCurrent() && _page.available() && !_page.removedFromGroup() && !_page.sending() &&
           !_page.editOrReplyChosen();
}

void ChatAttachmentsModel::setUploading(bool uploading) {
    // After disposal the flag no longer moves, so neither the page nor QML hears from a run that
    // ends late.
    if (!mounted() || _uploading == uploading) return;
    _uploading = uploading;
    if (_page.uploadingChanged) _page.uploadingChanged(uploading);
    _changes.publish();
}

void ChatAttachmentsModel::notice(const QString& text) {
    if (_src.showNotice) _src.showNotice(text);
}

void ChatAttachmentsModel::showAttachmentOptions(const QString& key) {
    if (const std::optional<LocalAttachmentType> type = localAttachmentTypeFromKey(key)) showAttachmentOptions(*type);
}

void ChatAttachmentsModel::showAttachmentOptions(LocalAttachmentType type) {
    if (!mounted() || !_page.available()) return;
    const char* what = "chat: an attachment was not sent:";
    // Tested before the API mode, so the camera never falls through to the samples below;
    // takeChatPhoto checks the mode itself and ends silently without it.
    if (type == LocalAttachmentType::camera) {
        async::toFuture(takeChatPhoto()).then([] {}, [what](std::exception_ptr e) { ignoreFailure(what, e); });
        return;
    }
    if (_src.apiMode && _src.apiMode()) {
        async::toFuture(pickAndUpload(type)).then([] {}, [what](std::exception_ptr e) { ignoreFailure(what, e); });
        return;
    }
    // Outside API mode the other kinds open the sample sheet, while audio only explains that it
    // needs the server.
    if (type == LocalAttachmentType::audio) {
        notice(localization::translate(attachment_texts::audioNeedsServer));
        return;
    }
    _samples = builtInLocalAttachments(type);
    _samplesOpen = true;
    _changes.publish();
}

void ChatAttachmentsModel::chooseSample(const QString& id) {
    if (!_samplesOpen) return;
    // Closed before anything else happens, so a second press on a tile returns at the check above
    // and adds no second message.
    _samplesOpen = false;
    _changes.publish();
    if (!mounted()) return;
    for (const LocalAttachment& sample : _samples) {
        if (sample.id != id) continue;
        // Called twice below, so the message id and the client id differ. The fallback is a
        // lower-case UUID without braces.
        auto newId = [this] {
            return _src.newId ? _src.newId() : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        };
        ChatMessage::Fields fields;
        fields.id = newId();
        fields.clientId = newId();
        fields.conversationId = _page.conversationId();
        fields.senderId = _page.userId ? _page.userId() : QString();
        if (_src.now) fields.createdAt = formatting::Instant::fromDateTime(_src.now());
        // A sample is only handed to addLocalSample and not uploaded, so it starts as sent and has
        // no pending state to pass through.
        fields.localStatus = LocalMessageStatus::sent;
        if (_src.addLocalSample) _src.addLocalSample(ChatMessage(std::move(fields)), sample);
        return;
    }
}

void ChatAttachmentsModel::dismissSamples() {
    if (!_samplesOpen) return;
    _samplesOpen = false;
    _changes.publish();
}

void ChatAttachmentsModel::reviewSuggestedPhoto() {
    async::toFuture(pickAndUpload(LocalAttachmentType::image, true)).then([] {}, [](std::exception_ptr e) {
        ignoreFailure("chat: the suggested photo was not sent:", e);
    });
}

QCoro::Task<std::optional<QStringList>> ChatAttachmentsModel::pick(LocalAttachmentType type) {
    // This is a coroutine, so the exception surfaces where the result is awaited, inside
    // pickAndUpload's try, and becomes a notice there.
    if (!_src.pickFiles) throw platform::FilePickerUnavailable();
    auto picking = _src.pickFiles(type, fileFilters(type));
    co_return co_await picking;
}

QCoro::Task<void> ChatAttachmentsModel::pickAndUpload(LocalAttachmentType type, bool reviewPhoto) {
    // Without the session's upload manager (no session scope yet) there is nowhere to send to.
    if (!mounted() || _uploading || _page.sending() || !signedIn() || !managerNow()) co_return;
    // Any co_await below may outlive the model, so `self` is tested after each one before a member
    // is touched.
    Self self(this);
    const Context context = capture();
    // Holding the manager keeps it alive across the waits, even if the session replaces it
    // meanwhile.
    const std::shared_ptr<AttachmentUploadManager> manager = managerNow();
    const localization::AssistantStrings assistant(_page.assistantLanguageCode ? _page.assistantLanguageCode()
                                                                                : QStringLiteral("pt"));
    if (reviewPhoto) type = LocalAttachmentType::image;
    setUploading(true);
    try {
        auto picking = pick(type);
        const std::optional<QStringList> paths = co_await picking;
        // No list means the picker was cancelled. That and a changed page both end quietly, as
        // there is nothing to tell the user.
        if (!self || !paths || !self->pickCurrent(context)) {
            if (self) self->setUploading(false);
            co_return;
        }
        if (reviewPhoto && paths->size() != 1) {
            self->notice(assistant.chooseOnePhoto());
            self->setUploading(false);
            co_return;
        }
        if (paths->isEmpty() || paths->size() > AttachmentUploadManager::maxFiles) {
            self->notice(localization::translate(attachment_texts::fileCount));
            self->setUploading(false);
            co_return;
        }
        // The batch is all or nothing: files are gathered first and one that is refused ends the
        // run before anything is queued. With three files and the second one empty, none is sent.
        QList<PickedAttachmentFile> files;
        for (const QString& path : *paths) {
            const QFileInfo info(path);
            const QString name = path.isEmpty() ? QString() : info.fileName();
            const std::optional<QString> mime = typeOfPicked(path, name, type);
            if (!self->pickCurrent(context)) {
                self->setUploading(false);
                co_return;
            }
            const std::int64_t size = path.isEmpty() ? 0 : info.size();
            // The size is signed and must be above zero, so empty and missing files are refused
            // alike.
            if (path.trimmed().isEmpty() || size <= 0 || !mime) {
                self->notice(reviewPhoto ? assistant.invalidPhoto()
                                         : localization::translate(attachment_texts::fileRefused));
                self->setUploading(false);
                co_return;
            }
            PickedAttachmentFile file;
            file.path = info.absoluteFilePath();
            file.name = attachmentSendName(name).trimmed();
            file.mimeType = *mime;
            file.kind = attachmentKindOf(type);
            file.size = size;
            files.append(std::move(file));
        }
        QString caption;
        // Stays empty for a reviewed photo, which goes without a caption and leaves the composer
        // alone; it is read only in the last branch below, where it has been set.
        std::optional<int> revision;
        if (reviewPhoto) {
            if (!self->routeCurrent()) {
                self->setUploading(false);
                co_return;
            }
            // Without a review callback the photo counts as confirmed.
            bool confirmed = true;
            if (self->_src.reviewPhoto) {
                auto reviewing = self->_src.reviewPhoto(files.first().path, self->_page.conversationTitle());
                confirmed = co_await reviewing;
            }
            if (!self || !confirmed || !self->pickCurrent(context) || !self->routeCurrent() ||
                !self->_page.available()) {
                if (self) self->setUploading(false);
                co_return;
            }
        } else {
            // Read after the picker has closed, so text typed before the files were chosen goes
            // along as their caption.
            caption = self->_page.composerText();
            revision = self->_page.composerRevision();
        }
        // Only the sent caption is trimmed. The original is kept for the comparison below, which
        // would otherwise fail on a trailing space.
        auto enqueued = manager->enqueue(context.conversationId, caption.trimmed(), files);
        const std::optional<ChatMessage> message = co_await enqueued;
        if (!self || !self->pickCurrent(context)) {
            if (self) self->setUploading(false);
            co_return;
        }
        if (!message) {
            self->notice(reviewPhoto ? assistant.sendPhotoFailed()
                                     : localization::translate(attachment_texts::batchFailed));
        } else if (reviewPhoto) {
            if (self->_page.suggestionDone) self->_page.suggestionDone();
        } else if (self->_page.composerRevision() == *revision && self->_page.composerText() == caption) {
            // If the caption was taken at revision 7 and the composer is at 8 by now, the newer
            // text stays.
            self->_page.clearComposer();
        }
    } catch (const platform::FilePickerUnavailable& unavailable) {
        // Nothing was picked: the pick ends with the reason, and the next one may succeed.
        if (self && self->pickCurrent(context)) self->notice(localization::translate(unavailable.message()));
    } catch (...) {
        // The failure is logged whatever the page shows by now, but the notice appears only if the
        // page has not moved on.
        if (self) {
            qWarning() << "chat: the attachments were not sent:" << exceptionText(std::current_exception());
            if (self->pickCurrent(context)) {
                self->notice(reviewPhoto ? assistant.sendPhotoFailed()
                                         : localization::translate(attachment_texts::batchFailed));
            }
        }
    }
    if (self) self->setUploading(false);
}

QCoro::Task<void> ChatAttachmentsModel::takeChatPhoto() {
    if (!mounted() || !signedIn() || !(_src.apiMode && _src.apiMode()) || _uploading || _page.sending()) co_return;
    Self self(this);
    const Context context = capture();
    // Also guarantees a manager, so the pointer taken next is not null.
    if (!photoCurrent(context)) co_return;
    const std::shared_ptr<AttachmentUploadManager> manager = managerNow();
    // Unlike in pickAndUpload, the caption is fixed before the camera opens; text changed after
    // this point is neither sent nor cleared.
    const QString caption = _page.composerText();
    const int revision = _page.composerRevision();
    setUploading(true);
    try {
        // Waited for before the camera opens, so the voice interruption has finished by then. The
        // wait is also why the page is checked again right after it.
        if (_src.interruptVoice) {
            auto interrupted = _src.interruptVoice();
            co_await interrupted;
        }
        if (!self || !self->photoCurrent(context) || !self->routeCurrent()) {
            if (self) self->setUploading(false);
            co_return;
        }
        if (self->_page.releaseComposerFocus) self->_page.releaseComposerFocus();
        std::optional<ChatCameraPhoto> photo;
        if (self->_src.takePhoto) {
            auto taking = self->_src.takePhoto(self->_page.conversationTitle());
            photo = co_await taking;
        }
        if (!self || !photo || !self->photoCurrent(context) || !self->routeCurrent()) {
            if (self) self->setUploading(false);
            co_return;
        }
        auto staging = manager->stageCameraPhoto(caption, context.conversationId, *photo);
        co_await staging;
        // The photo is staged by now, so a changed page only means that the composer is left as it
        // is.
        if (self && self->photoCurrent(context) && self->_page.composerRevision() == revision &&
            self->_page.composerText() == caption) {
            self->_page.clearComposer();
        }
    } catch (...) {
        if (self) {
            qWarning() << "chat: the photo was not staged:" << exceptionText(std::current_exception());
            if (self->photoCurrent(context)) self->notice(localization::translate(attachment_texts::photoFailed));
        }
    }
    if (self) self->setUploading(false);
}

void ChatAttachmentsModel::requestSticker() {
    async::toFuture(chooseSticker()).then([] {}, [](std::exception_ptr e) {
        ignoreFailure("chat: the sticker was not sent:", e);
    });
}

QCoro::Task<void> ChatAttachmentsModel::chooseSticker() {
    // Held for the whole run, so the address compared in stickerCurrent stays that of this store.
    const std::shared_ptr<StickerFavorites> favorites = _src.stickerFavorites ? _src.stickerFavorites() : nullptr;
    if (!mounted() || !signedIn() || !favorites || !(_src.apiMode && _src.apiMode()) || _uploading || _page.sending()) {
        co_return;
    }
    Self self(this);
    const Context context = capture();
    if (!stickerCurrent(context) || !routeCurrent()) co_return;
    const std::shared_ptr<AttachmentUploadManager> manager = managerNow();
    setUploading(true);
    if (_page.releaseComposerFocus) _page.releaseComposerFocus();
    try {
        ChatStickerPickerModel::Sources pickerSources;
        pickerSources.currentStore = _src.stickerFavorites;
        pickerSources.routeIsCurrent = _page.routeIsCurrent;
        pickerSources.openStickerMaker = _src.openStickerMaker;
        pickerSources.assistantName = _src.assistantName;
        // The model is the parent, so a picker still open when the page is destroyed goes with it.
        auto* picker = new ChatStickerPickerModel(favorites, _page.conversationTitle(), std::move(pickerSources), this);
        _picker = picker;
        _changes.publish();
        picker->reload();
        const async::Future<std::optional<PhotoSticker>> chosen = picker->result();
        const std::optional<PhotoSticker> sticker = co_await chosen;
        if (self) {
            // This code may be running from within the picker's own answer, so its deletion is
            // left to the event loop.
            if (self->_picker) self->_picker->deleteLater();
            self->_picker = nullptr;
            self->_changes.publish();
        }
        if (!self || !sticker || !self->stickerCurrent(context) || !self->routeCurrent()) {
            if (self) self->setUploading(false);
            co_return;
        }
        // The manager asks again just before it stores the batch: a page gone by then sends nothing.
        auto still = [self, context] { return self && self->stickerCurrent(context); };
        auto staging = manager->stageSticker(context.conversationId, still, *sticker);
        co_await staging;
    } catch (...) {
        if (self) {
            qWarning() << "chat: the sticker was not staged:" << exceptionText(std::current_exception());
            if (self->stickerCurrent(context)) self->notice(localization::translate(attachment_texts::stickerFailed));
        }
    }
    if (self) self->setUploading(false);
}

}  // namespace trivalo::conversations
