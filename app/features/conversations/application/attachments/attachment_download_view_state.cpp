/*
 * Builds the entries the download manager publishes, one factory per status, each setting only the
 * fields that status uses, and compares them by what they show.
 */
#include "features/conversations/application/attachments/attachment_download_view_state.h"

#include "features/conversations/application/attachments/attachment_texts.h"

namespace trivalo::conversations {

// Relies on the default member values meaning idle; the manager also uses this entry for ids
// missing from its map.
AttachmentDownloadViewState AttachmentDownloadViewState::idle() {
    return {};
}

AttachmentDownloadViewState AttachmentDownloadViewState::downloading() {
    AttachmentDownloadViewState entry;
    entry.status = AttachmentDownloadStatus::downloading;
    return entry;
}

AttachmentDownloadViewState AttachmentDownloadViewState::available(CachedAttachment file) {
    AttachmentDownloadViewState entry;
    entry.status = AttachmentDownloadStatus::available;
    entry.cachedFile = std::move(file);
    return entry;
}

AttachmentDownloadViewState AttachmentDownloadViewState::failed() {
    AttachmentDownloadViewState entry;
    entry.status = AttachmentDownloadStatus::error;
    entry.errorMessage = attachment_texts::downloadFailed();
    return entry;
}

AttachmentDownloadViewState AttachmentDownloadViewState::blocked(AttachmentDownloadBlockReason reason) {
    AttachmentDownloadViewState entry;
    entry.status = AttachmentDownloadStatus::blocked;
    entry.blockReason = reason;
    return entry;
}

// Two entries without a file match on that part, and one with a file never equals one without.
// Files are compared by attachment and path only. The manager's restoreCached uses this to see
// whether an entry changed while it waited.
bool operator==(const AttachmentDownloadViewState& a, const AttachmentDownloadViewState& b) {
    const bool sameFile = a.cachedFile.has_value() == b.cachedFile.has_value() &&
                          (!a.cachedFile || (a.cachedFile->attachment == b.cachedFile->attachment &&
                                             a.cachedFile->file == b.cachedFile->file));
    return a.status == b.status && sameFile && a.errorMessage == b.errorMessage && a.blockReason == b.blockReason;
}

}  // namespace trivalo::conversations
