/*
 * Connects the chat page's voice hooks to the upload manager, the download cache, the recorder and
 * the local audio transport. The hooks for uploads and cached files look up the session each time
 * they are called, then hand the work to a coroutine or a conversion helper above. They share one
 * set of attachment ids, filled when a complete copy is found or downloaded and read to tell
 * whether a note is available. Without a session they answer with nothing, false or, for a
 * restore, an exception.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_sources.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/voice_note_recorder.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"
#include "features/conversations/data/attachment_cache/attachment_download_providers.h"
#include "features/conversations/domain/attachment_transfer.h"
#include "features/conversations/presentation/chat/voice/local_voice_note_transport.h"
#include "features/conversations/presentation/chat/voice/transport_inline_voice_note_controller.h"

#include <QDebug>
#include <QSet>

#include <exception>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Null when the API services are off or no session container is open, so callers must test the
// result. The flag is read first, and no session is looked up when it is off.
ProviderContainer* sessionOf(ProviderContainer& process) {
    if (!process.read(config::useApiServicesProvider)) return nullptr;
    return auth::openSessionContainer(process);
}

std::shared_ptr<AttachmentUploadManager> managerOf(ProviderContainer& process) {
    ProviderContainer* session = sessionOf(process);
    return session ? session->read(attachmentUploadManagerProvider) : nullptr;
}

std::shared_ptr<HttpAttachmentDownloadService> cacheOf(ProviderContainer& process) {
    ProviderContainer* session = sessionOf(process);
    return session ? session->read(attachmentDownloadServiceProvider) : nullptr;
}

ChatVoiceUploadStatus voiceStatus(AttachmentBatchStatus status) {
    switch (status) {
    case AttachmentBatchStatus::pending: return ChatVoiceUploadStatus::pending;
    case AttachmentBatchStatus::uploading: return ChatVoiceUploadStatus::uploading;
    case AttachmentBatchStatus::creatingMessage: return ChatVoiceUploadStatus::creatingMessage;
    case AttachmentBatchStatus::completed: return ChatVoiceUploadStatus::completed;
    case AttachmentBatchStatus::failed: return ChatVoiceUploadStatus::failed;
    case AttachmentBatchStatus::cancelled: return ChatVoiceUploadStatus::cancelled;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new status is left unmapped.
    return ChatVoiceUploadStatus::pending;
}

// Parameters are taken by value because a coroutine outlives the call that started it: the frame
// keeps the cache, the set and the attachment alive across the co_await. The id is noted only when
// a copy was found, and a failed lookup passes its exception on to the awaiter.
QCoro::Task<std::optional<CachedAttachment>> cachedThrough(std::shared_ptr<HttpAttachmentDownloadService> cache,
                                                           std::shared_ptr<QSet<QString>> downloaded, Attachment attachment) {
    if (!cache) co_return std::nullopt;
    auto looking = cache->getCachedAttachment(attachment);
    std::optional<CachedAttachment> found = co_await looking;
    if (found) downloaded->insert(attachment.id);
    co_return found;
}

// Turns a failed download into false, so the awaiter gets an answer instead of an exception. The
// id enters the set only after the download has completed, so a failure never marks the note as
// available.
QCoro::Task<bool> downloadThrough(std::shared_ptr<HttpAttachmentDownloadService> cache,
                                  std::shared_ptr<QSet<QString>> downloaded, Attachment attachment) {
    if (!cache) co_return false;
    try {
        auto downloading = cache->getOrDownloadAttachment(attachment);
        co_await downloading;
    } catch (const std::exception& e) {
        qWarning() << "chat: a voice note did not download:" << e.what();
        co_return false;
    }
    downloaded->insert(attachment.id);
    co_return true;
}

// The server's copy of an own note that played from its staged file: the cached copy, else its
// download, so it stays playable once the staged file is gone. A copy that could not be had fails,
// which keeps the note playing from the file it has.
QCoro::Task<void> restoreThrough(std::shared_ptr<HttpAttachmentDownloadService> cache,
                                 std::shared_ptr<QSet<QString>> downloaded, Attachment attachment) {
    // Throws where the two coroutines above return an empty answer, because the caller learns of a
    // failed restore only through the exception. Errors from the lookup and the download pass
    // through for the same reason.
    if (!cache) throw AttachmentDownloadException(QStringLiteral("Nota indisponível."));
    auto looking = cache->getCachedAttachment(attachment);
    const std::optional<CachedAttachment> found = co_await looking;
    if (!found) {
        auto downloading = cache->getOrDownloadAttachment(attachment);
        co_await downloading;
    }
    // Reached with a copy found or just downloaded; any throw above leaves the set as it was.
    downloaded->insert(attachment.id);
}

// Holds its own reference to the recorder, so the recorder lives until the reading is done. No
// recorder gives no levels rather than an error.
QCoro::Task<std::optional<QByteArray>> levelsThrough(std::shared_ptr<platform::VoiceNoteRecorder> recorder, QString file,
                                                     std::int64_t durationMs) {
    if (!recorder) co_return std::nullopt;
    auto reading = recorder->readWaveform(std::move(file), durationMs);
    co_return co_await reading;
}

}  // namespace

ChatVoiceUploadBatch chatVoiceUploadBatch(const AttachmentUploadBatch& queued) {
    ChatVoiceUploadBatch batch;
    batch.id = queued.id;
    batch.conversationId = queued.conversationId;
    batch.clientId = queued.clientId;
    batch.text = queued.content;
    for (const AttachmentUploadItem& item : queued.items) {
        // The values are positional and must keep the field order of ChatVoiceUploadItem. The
        // queue's attachmentId becomes uploadedAttachmentId, which confirmsQueuedVoice later
        // compares with the server's attachments.
        batch.items.push_back(ChatVoiceUploadItem{item.id, item.file, item.progress, item.attachmentId});
    }
    batch.status = voiceStatus(queued.status);
    batch.createdAt = queued.createdAt;
    return batch;
}

// The manager's own record of the batch the note was built from: the manager compares it with
// what it holds now, so a batch that moved on gives no file.
std::optional<QString> stagedVoiceFileOf(AttachmentUploadManager& manager, const ChatVoiceUploadBatch& batch) {
    if (batch.status == ChatVoiceUploadStatus::cancelled) return std::nullopt;
    for (const AttachmentUploadBatch& held : manager.batches()) {
        if (held.id != batch.id) continue;
        // The copy starts from the held record, then takes the client id, conversation and items
        // from the note's batch. That way the manager is asked about the note as it was built, not
        // about its own current values.
        AttachmentUploadBatch asked = held;
        asked.clientId = batch.clientId;
        asked.conversationId = batch.conversationId;
        asked.items.clear();
        for (const ChatVoiceUploadItem& item : batch.items) {
            // Only id and file are carried over; progress and attachmentId keep the values of a
            // new item.
            AttachmentUploadItem asking;
            asking.id = item.id;
            asking.file = item.file;
            asked.items.append(std::move(asking));
        }
        return manager.stagedVoiceFile(asked);
    }
    return std::nullopt;
}

// The hooks keep the raw container pointer, so the container must outlive every copy of them. The
// set is shared by pointer, which also keeps it alive for a coroutine still running after the
// hooks are gone.
void wireVoicePlayback(ChatPageModel::Sources& s, ProviderContainer* p) {
    // Attachment ids whose complete copy this page found in the cache or downloaded.
    auto downloaded = std::make_shared<QSet<QString>>();
    // The clock is read once per player and passed by reference to each transport, so it must
    // outlive the player. The recorder is read anew for each waveform.
    s.makeVoicePlayer = [p](InlineVoiceNoteHooks hooks) -> std::unique_ptr<InlineVoiceNoteController> {
        async::Clock* clock = p->read(platform::clockProvider);
        TransportInlineVoiceNoteController::Deps deps;
        deps.createTransport = [clock] { return createLocalVoiceNoteTransport(*clock); };
        deps.readWaveform = [p](QString file, std::int64_t durationMs) {
            return levelsThrough(p->read(platform::voiceNoteRecorderProvider), std::move(file), durationMs);
        };
        return std::make_unique<TransportInlineVoiceNoteController>(std::move(hooks), std::move(deps));
    };
    s.voiceUploadBatches = [p] {
        std::vector<ChatVoiceUploadBatch> batches;
        // Fetched on each call, so the list follows the session open at that moment; without a
        // manager it is empty.
        if (const std::shared_ptr<AttachmentUploadManager> manager = managerOf(*p)) {
            for (const AttachmentUploadBatch& queued : manager->batches()) batches.push_back(chatVoiceUploadBatch(queued));
        }
        return batches;
    };
    // Looks only in the set, never in the cache itself: a note cached earlier counts as
    // unavailable until one of the three hooks below has found it.
    s.voiceDownloadAvailable = [downloaded](const Attachment& attachment) { return downloaded->contains(attachment.id); };
    s.restoreCachedVoice = [p, downloaded](Attachment attachment) {
        return restoreThrough(cacheOf(*p), downloaded, std::move(attachment));
    };
    s.cachedVoiceFile = [p, downloaded](Attachment attachment) {
        return cachedThrough(cacheOf(*p), downloaded, std::move(attachment));
    };
    s.downloadVoice = [p, downloaded](Attachment attachment) {
        return downloadThrough(cacheOf(*p), downloaded, std::move(attachment));
    };
    s.stagedVoiceFile = [p](const ChatVoiceUploadBatch& batch) -> std::optional<QString> {
        const std::shared_ptr<AttachmentUploadManager> manager = managerOf(*p);
        return manager ? stagedVoiceFileOf(*manager, batch) : std::nullopt;
    };
}

}  // namespace trivalo::conversations
