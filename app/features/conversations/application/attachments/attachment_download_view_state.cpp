#include "features/conversations/application/attachments/attachment_download_view_state.h"

#include "features/conversations/application/attachments/attachment_texts.h"

namespace trivalo::conversations {

AttachmentDownloadViewState AttachmentDownloadViewState::idle() {
    return {};
}

AttachmentDownloadViewState AttachmentDownloadViewState::downloading() {
    return {.status = AttachmentDownloadStatus::downloading};
}

AttachmentDownloadViewState AttachmentDownloadViewState::available(CachedAttachment file) {
    return {.status = AttachmentDownloadStatus::available, .cachedFile = std::move(file)};
}

AttachmentDownloadViewState AttachmentDownloadViewState::failed() {
    return {.status = AttachmentDownloadStatus::error,
            .errorMessage = attachment_texts::downloadFailed()};
}

AttachmentDownloadViewState AttachmentDownloadViewState::blocked(AttachmentDownloadBlockReason reason) {
    return {.status = AttachmentDownloadStatus::blocked, .blockReason = reason};
}

bool operator==(const AttachmentDownloadViewState& a, const AttachmentDownloadViewState& b) {
    const bool sameFile = a.cachedFile.has_value() == b.cachedFile.has_value() &&
                          (!a.cachedFile || (a.cachedFile->attachment == b.cachedFile->attachment &&
                                             a.cachedFile->file == b.cachedFile->file));
    return a.status == b.status && sameFile && a.errorMessage == b.errorMessage && a.blockReason == b.blockReason;
}

}  // namespace trivalo::conversations
