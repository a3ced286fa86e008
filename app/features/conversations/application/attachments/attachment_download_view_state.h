#pragma once

#include "features/conversations/data/attachment_cache/cached_attachment.h"
#include "features/conversations/domain/attachment_transfer.h"

#include <QHash>
#include <QString>

#include <optional>

namespace trivalo::conversations {

// What a screen shows for one attachment. Each optional field is set only in its own status: the
// file when available, the text on error, the reason when blocked (the user's automatic rules, or
// rules and network that could not be read, keep the file back; or there is no network at all).
struct AttachmentDownloadViewState {
    AttachmentDownloadStatus status = AttachmentDownloadStatus::idle;
    std::optional<CachedAttachment> cachedFile;
    std::optional<QString> errorMessage;
    std::optional<AttachmentDownloadBlockReason> blockReason;

    static AttachmentDownloadViewState idle();
    static AttachmentDownloadViewState downloading();
    static AttachmentDownloadViewState available(CachedAttachment file);
    static AttachmentDownloadViewState failed();  // "Não foi possível descarregar o anexo."
    static AttachmentDownloadViewState blocked(AttachmentDownloadBlockReason reason);

    // Same status, same file of the same attachment, same text and reason.
    friend bool operator==(const AttachmentDownloadViewState& a, const AttachmentDownloadViewState& b);
};

// Keyed by attachment id; an id that is absent reads as idle.
using AttachmentDownloadStates = QHash<QString, AttachmentDownloadViewState>;

}  // namespace trivalo::conversations
