/*
 * Turns the shared-content list, the download states and the storage checks of one conversation
 * into rows and page properties. refresh is the single path for that: it reads everything from the
 * host and rebuilds all rows, so actions change state elsewhere and then call it or wait for a
 * signal. Page actions arrive with an attachment id, which find resolves against the items of the
 * last refresh. In storage mode inspect and remove run coroutines whose results are kept per id in
 * _storage and dropped when the page is gone or the signed-in identity has changed.
 */
#include "features/conversations/presentation/shared_content/shared_content_page_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/application/attachments/attachment_cache_management.h"
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"

#include <QLoggingCategory>
#include <QUrl>

namespace trivalo::conversations {

namespace {

Q_LOGGING_CATEGORY(sharedContentLog, "trivalo.shared_content")

const char* const kCheckFailed = "Não foi possível verificar o arquivo";
const char* const kFreeFailed = "Não foi possível liberar este arquivo";

bool isImage(const SharedContentItem& item) { return item.mimeType.startsWith(QStringLiteral("image/")); }
bool isVideo(const SharedContentItem& item) { return item.mimeType.startsWith(QStringLiteral("video/")); }
bool isAudio(const SharedContentItem& item) { return item.mimeType.startsWith(QStringLiteral("audio/")); }

QString uiText(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// Media that is neither image nor video by its MIME type counts as audio, here as in
// mediaDescription and sharedContentAttachment; a new media kind has to be added in all three.
QString kindOf(const SharedContentItem& item) {
    if (item.kind == SharedContentKind::document) return QStringLiteral("document");
    if (isImage(item)) return QStringLiteral("image");
    return isVideo(item) ? QStringLiteral("video") : QStringLiteral("audio");
}

QString mediaDescription(const SharedContentItem& item) {
    if (isImage(item)) return uiText("Imagem");
    return isVideo(item) ? uiText("Vídeo") : uiText("Áudio");
}

QString documentIcon(const QString& mimeType) {
    if (mimeType == QStringLiteral("application/pdf")) return QStringLiteral("pdf");
    // Matches by substring because spreadsheet types vary: "application/vnd.ms-excel" contains
    // "excel" and gives "table", while "text/csv" contains neither word and gives "document".
    if (mimeType.contains(QStringLiteral("spreadsheet")) || mimeType.contains(QStringLiteral("excel"))) {
        return QStringLiteral("table");
    }
    return QStringLiteral("document");
}

QString pictureOf(const AttachmentDownloadViewState& download) {
    switch (download.status) {
    case AttachmentDownloadStatus::available:
        return QStringLiteral("available");
    case AttachmentDownloadStatus::error:
        return QStringLiteral("error");
    case AttachmentDownloadStatus::blocked:
        return download.blockReason == AttachmentDownloadBlockReason::offline ? QStringLiteral("offline")
                                                                               : QStringLiteral("blocked");
    // Not started and under way look the same to the page: both fall out of the switch to
    // "loading".
    case AttachmentDownloadStatus::idle:
    case AttachmentDownloadStatus::downloading:
        break;
    }
    return QStringLiteral("loading");
}

// Inverse of indexOf, so the two must change together. An index other than 1 or 2 selects all.
SharedContentFilter filterOf(int index) {
    return index == 1 ? SharedContentFilter::media
                      : index == 2 ? SharedContentFilter::document : SharedContentFilter::all;
}

int indexOf(SharedContentFilter filter) {
    return filter == SharedContentFilter::media ? 1 : filter == SharedContentFilter::document ? 2 : 0;
}

}  // namespace

// A name made only of spaces counts as missing. The fallback is Portuguese; rowOf and remove
// translate it for display, while the attachment keeps it as it is.
QString sharedContentSafeName(const SharedContentItem& item) {
    const QString trimmed = item.fileName.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    return item.kind == SharedContentKind::document ? QStringLiteral("Documento sem nome")
                                                    : QStringLiteral("Mídia sem nome");
}

Attachment sharedContentAttachment(const SharedContentItem& item, bool local) {
    Attachment attachment;
    attachment.id = item.attachmentId;
    attachment.kind = item.kind == SharedContentKind::document ? AttachmentKind::document
                      : isImage(item)                          ? AttachmentKind::image
                      : isVideo(item)                          ? AttachmentKind::video
                                                               : AttachmentKind::audio;
    attachment.status = AttachmentStatus::attached;
    attachment.fileName = sharedContentSafeName(item);
    attachment.mimeType = item.mimeType;
    attachment.size = item.size;
    attachment.version = 1;
    attachment.createdAt = item.createdAt;
    attachment.updatedAt = item.createdAt;
    // The storage check and removal pass local as true, which marks audio items as voice notes for
    // the cache lookup.
    attachment.voiceNote = local && isAudio(item);
    return attachment;
}

// Steps are powers of 1024 with one decimal: 1023 gives "1023 B", 1536 gives "1.5 KB" and 5242880
// gives "5.0 MB". MB is the largest unit, so 1 GiB reads "1024.0 MB".
QString sharedContentSize(std::int64_t bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// Converts to the page's zone before formatting, so the day can differ from the UTC one: 01:30 UTC
// on the 10th is 22:30 on the 9th at UTC-3.
QString sharedContentDate(const formatting::Instant& instant, const QTimeZone& zone) {
    return instant.toDateTime().toTimeZone(zone).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

SharedContentPageModel::SharedContentPageModel(std::shared_ptr<SharedContentPageHost> host, bool storageMode,
                                               QTimeZone zone, QObject* parent)
    : QObject(parent),
      _host(std::move(host)),
      _storageMode(storageMode),
      _zone(std::move(zone)),
      _rows(std::make_unique<models::IdListModelOf<SharedContentRow>>(
          [](const SharedContentRow& row) { return row.id; },
          std::vector<models::IdListModelOf<SharedContentRow>::Role>{
              {"attachmentId", [](const SharedContentRow& r) { return QVariant(r.id); }},
              {"kind", [](const SharedContentRow& r) { return QVariant(r.kind); }},
              {"name", [](const SharedContentRow& r) { return QVariant(r.name); }},
              {"accessibleName", [](const SharedContentRow& r) { return QVariant(r.accessibleName); }},
              {"subtitle", [](const SharedContentRow& r) { return QVariant(r.subtitle); }},
              {"detail", [](const SharedContentRow& r) { return QVariant(r.detail); }},
              {"icon", [](const SharedContentRow& r) { return QVariant(r.icon); }},
              {"picture", [](const SharedContentRow& r) { return QVariant(r.picture); }},
              {"file", [](const SharedContentRow& r) { return QVariant(r.file); }},
              {"available", [](const SharedContentRow& r) { return QVariant(r.available); }},
              {"storage", [](const SharedContentRow& r) { return QVariant(r.storage); }},
              {"storageText", [](const SharedContentRow& r) { return QVariant(r.storageText); }},
              {"busy", [](const SharedContentRow& r) { return QVariant(r.busy); }},
          })) {
    // Rows store text that is already translated, so a language change has to rebuild them.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { refresh(); });
    refresh();
    _changes.start();
}

SharedContentPageModel::~SharedContentPageModel() {
    // Answers a question still open so that the waiting runRemove can finish. It tests the answer
    // before touching the model, so false ends it without an eviction.
    if (_removal && !_removal->answer.isCompleted()) _removal->answer.complete(false);
}

// The pointer leads into _items and holds only until the next refresh replaces them; callers copy
// what they need into an Attachment before starting asynchronous work.
const SharedContentItem* SharedContentPageModel::find(const QString& id) const {
    for (const SharedContentItem& item : _items) {
        if (item.attachmentId == id) return &item;
    }
    return nullptr;
}

SharedContentRow SharedContentPageModel::rowOf(const SharedContentItem& item,
                                               const AttachmentDownloadStates& downloads) const {
    SharedContentRow row;
    row.id = item.attachmentId;
    row.kind = kindOf(item);
    row.name = localization::translate(sharedContentSafeName(item));
    // An id without a download entry yields a default state here.
    const AttachmentDownloadViewState download = downloads.value(item.attachmentId);
    row.available = download.status == AttachmentDownloadStatus::available;
    if (item.kind == SharedContentKind::document) {
        const QString size = sharedContentSize(item.size);
        row.accessibleName = row.name + QStringLiteral(", ") + item.sender.displayName + QStringLiteral(", ") + size;
        row.subtitle = item.mimeType + QStringLiteral(" · ") + size;
        row.detail = item.sender.displayName + QStringLiteral(" · ") + sharedContentDate(item.createdAt, _zone);
        row.icon = documentIcon(item.mimeType);
    } else {
        row.accessibleName = row.name + QStringLiteral(", ") + mediaDescription(item);
        if (isImage(item)) {
            row.picture = pictureOf(download);
            if (download.cachedFile) row.file = QUrl::fromLocalFile(download.cachedFile->file).toString();
        }
    }
    if (_storageMode) {
        const auto found = _storage.constFind(item.attachmentId);
        // A row not inspected yet has no entry. The default Storage has no cached value, so it
        // shows as "checking".
        const Storage storage = found == _storage.cend() ? Storage{} : *found;
        row.busy = storage.busy;
        // An error outranks the cached flag, which keeps its last known value after a failure.
        // cached itself has three states: unset is unchecked, true is on the device, false is
        // absent.
        if (storage.error) {
            row.storage = QStringLiteral("error");
            // Both of the row's failure texts have no English form.
            row.storageText = *storage.error;
        } else if (!storage.cached) {
            row.storage = QStringLiteral("checking");
            row.storageText = uiText("Verificando…");
        } else if (*storage.cached) {
            row.storage = QStringLiteral("cached");
            // The leading space belongs to the text that is looked up for translation, so the
            // table's key needs it too.
            row.storageText = formatAttachmentCacheBytes(item.size) + uiText(" neste aparelho");
        } else {
            row.storage = QStringLiteral("absent");
            row.storageText = uiText("Disponível na conversa");
        }
    }
    return row;
}

void SharedContentPageModel::refresh() {
    SharedContentController* controller = _host->controller();
    const SharedContentState state = controller ? controller->state() : SharedContentState{};
    _items = state.items;
    _filter = indexOf(state.filter);
    _grid = state.filter == SharedContentFilter::media && !_storageMode;
    // Loading, failed and empty apply only without items. With 20 items already listed, a reload
    // or its failure leaves the list in view.
    _body = state.isLoading && state.items.isEmpty() ? Body::Loading
            : state.error && state.items.isEmpty()   ? Body::Failed
            : state.items.isEmpty()                  ? Body::Empty
                                                     : Body::List;
    // The order decides: a page being loaded hides the previous page error, and that error hides
    // the plain "more to come" state.
    _footer = state.isLoadingMore     ? Footer::LoadingMore
              : state.paginationError ? Footer::PageFailed
              : state.hasMore         ? Footer::Idle
                                      : Footer::End;
    // Read once, so all rows of this pass are built from the same snapshot.
    const AttachmentDownloadStates downloads = _host->downloads();
    std::vector<SharedContentRow> rows;
    rows.reserve(std::size_t(_items.size()));
    for (const SharedContentItem& item : _items) rows.push_back(rowOf(item, downloads));
    _rows->setItems(std::move(rows));
    _changes.publish();
}

void SharedContentPageModel::selectFilter(int filter) {
    if (SharedContentController* controller = _host->controller()) controller->selectFilter(filterOf(filter));
}

void SharedContentPageModel::retry() {
    if (SharedContentController* controller = _host->controller()) controller->refresh();
}

void SharedContentPageModel::retryPage() {
    if (SharedContentController* controller = _host->controller()) controller->loadMore(true);
}

void SharedContentPageModel::nearEnd() {
    SharedContentController* controller = _host->controller();
    // After a failed page, scrolling stops asking, so the same request is not repeated each time
    // the end comes near; retryPage is the explicit way on.
    if (controller && !controller->state().paginationError) controller->loadMore();
}

void SharedContentPageModel::tileShown(const QString& id) {
    const SharedContentItem* item = find(id);
    // Only images are fetched by being shown, since their tiles display the file; other kinds wait
    // for downloadNow.
    if (item && isImage(*item)) _host->ensureAvailable(sharedContentAttachment(*item));
}

void SharedContentPageModel::downloadNow(const QString& id) {
    if (const SharedContentItem* item = find(id)) _host->downloadNow(sharedContentAttachment(*item));
}

MediaSaveButton* SharedContentPageModel::saveButton(const QString& id) {
    // One button is kept per attachment, so a row that is shown again gets the same object. A null
    // answer is not stored, and the host is asked again next time.
    if (MediaSaveButton* made = _saveButtons.value(id)) return made;
    const SharedContentItem* item = find(id);
    if (!item) return nullptr;
    std::unique_ptr<MediaSaveButton> button = _host->saveButton(sharedContentAttachment(*item), this);
    if (!button) return nullptr;
    // The host was given this model as the button's parent, so the unique_ptr lets go here instead
    // of deleting it.
    MediaSaveButton* raw = button.release();
    _saveButtons.insert(id, raw);
    return raw;
}

SharedContentPageModel::Storage& SharedContentPageModel::storageOf(const QString& id) {
    Storage& storage = _storage[id];
    // The owner is the identity at the first touch and stays, so after a change of account the
    // entry no longer passes rowCurrent. If nobody was signed in, the next call tries again.
    if (!storage.owner) storage.owner = _host->identity();
    return storage;
}

bool SharedContentPageModel::rowCurrent(const Self& self, const QString& id) const {
    if (!self) return false;
    const auto found = self->_storage.constFind(id);
    // An entry without an owner fails before the comparison; otherwise two empty identities would
    // count as a match after a sign-out.
    return found != self->_storage.cend() && found->owner && self->_host->identity() == found->owner;
}

void SharedContentPageModel::inspect(const QString& id) {
    const SharedContentItem* item = find(id);
    if (!item) return;
    // Creates the entry and fixes its owner before the lookup starts; without it runInspect would
    // find no current row and drop its result.
    storageOf(id);
    runInspect(Self(this), id, sharedContentAttachment(*item, true));
}

QCoro::Task<void> SharedContentPageModel::runInspect(Self self, QString id, Attachment local) {
    std::optional<CachedAttachment> found;
    bool failed = false;
    try {
        auto looking = self->_host->cachedFile(local);
        found = co_await std::move(looking);
    } catch (const std::exception& error) {
        qCWarning(sharedContentLog) << "the cached copy could not be looked up:" << error.what();
        failed = true;
    }
    // The page may have closed or the account changed during the await, in which case the answer
    // belongs to nobody here.
    if (!self || !self->rowCurrent(self, id)) co_return;
    // Fetched only now, because a reference taken before the await could be invalid once other
    // rows have added entries.
    Storage& storage = self->_storage[id];
    if (failed) {
        storage.error = QString::fromUtf8(kCheckFailed);
    } else {
        storage.cached = found.has_value();
        storage.error.reset();
    }
    self->refresh();
}

void SharedContentPageModel::remove(const QString& id) {
    const SharedContentItem* item = find(id);
    // One question at a time: while _removal is set, further requests are ignored.
    if (!item || _removal) return;
    const Storage& storage = storageOf(id);
    // cached must be known and true, so unchecked and absent rows are both refused. An error does
    // not block: after a failed removal cached is still true and the user can try again.
    if (storage.busy || storage.cached != true || !rowCurrent(Self(this), id)) return;
    runRemove(Self(this), id, sharedContentAttachment(*item, true), localization::translate(sharedContentSafeName(*item)));
}

void SharedContentPageModel::answerRemoval(bool remove) {
    if (!_removal) return;
    // The copy still completes the future that runRemove awaits. _removal is cleared and published
    // first, so the question is gone from the page before the eviction can begin.
    async::Completer<bool> answer = _removal->answer;
    _removal.reset();
    _changes.publish();
    if (!answer.isCompleted()) answer.complete(remove);
}

QCoro::Task<void> SharedContentPageModel::runRemove(Self self, QString id, Attachment local, QString name) {
    self->_removal.emplace(Removal{name, async::Completer<bool>()});
    // Taken before the signal, because a handler that answers at once resets _removal.
    const async::Future<bool> asked = self->_removal->answer.future();
    self->_changes.publish();
    emit self->removalAsked();
    const bool confirmed = co_await asked;
    if (!confirmed || !self || !self->rowCurrent(self, id)) co_return;
    // Blocks a second removal of this row. _removal is already clear, so another row can be asked
    // about meanwhile.
    self->_storage[id].busy = true;
    self->refresh();
    bool failed = false;
    try {
        auto evicting = self->_host->evict(local);
        co_await std::move(evicting);
    } catch (const std::exception& error) {
        qCWarning(sharedContentLog) << "the local copy could not be removed:" << error.what();
        failed = true;
    }
    if (!self || !self->rowCurrent(self, id)) co_return;
    if (!failed) {
        // Looks again instead of assuming success. If the copy is still there, cached stays true
        // and the row shows the failure text. A lookup that throws also leaves cached true, so its
        // own message is replaced by that text.
        auto inspecting = runInspect(self, id, local);
        co_await std::move(inspecting);
        if (!self || !self->rowCurrent(self, id)) co_return;
        if (self->_storage[id].cached == true) self->_storage[id].error = QString::fromUtf8(kFreeFailed);
    } else {
        self->_storage[id].error = QString::fromUtf8(kFreeFailed);
    }
    self->_storage[id].busy = false;
    // runInspect has already refreshed, but with busy still set; this pass shows the final state.
    self->refresh();
}

void SharedContentPageModel::back() { _host->leave(); }

}  // namespace trivalo::conversations
