#pragma once

#include "core/async/clock.h"
#include "features/conversations/application/sticker_favorites.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/conversations/domain/picked_attachment_file.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

// A batch id may name files on disk only when it has the shape of a lower-case UUID; the upload
// queue's stored document is outside input, so any other id never reaches a path.
bool isCaptureId(const QString& batchId);

// What the capture files ask of the upload queue that owns them.
class AttachmentCaptureOwner {
public:
    virtual ~AttachmentCaptureOwner();
    // The owner is alive, its session has not ended and the session check still holds.
    virtual bool captureOwnerActive() const = 0;
    // The ids of the batches queued at this moment.
    virtual QStringList queuedBatchIds() const = 0;
};

// The files the app made itself (voice notes, camera photos, stickers) kept for their upload in a
// private folder of one queue: application support + "/voice-outbox-v1/" + the SHA-256 of the
// queue's storage key, so each user and configuration sees only its own. A batch with id X owns
// digest(X) + ".attachment"; recordings of older versions lie under X + ".m4a". Names come only
// from the key and the batch id, never from a file name the user or a peer chose.
class AttachmentCaptureFiles {
public:
    static constexpr auto folderName = "voice-outbox-v1";
    static constexpr std::int64_t pruneAgeSeconds = 24 * 60 * 60;

    AttachmentCaptureFiles(QString applicationSupport, QString queueKey);

    // The capture folder, both levels created when missing, links resolved once and kept. Fails
    // with network::FileSystemException "Invalid voice outbox." when a level is taken by something
    // that is not a folder (or cannot be made).
    QString folder();
    // digest + ".attachment"; fails with formatting::FormatException "Invalid upload id." for an
    // id outside the capture-id rule.
    static QString captureName(const QString& batchId);
    // The owned capture file's path (creates the folder; fails as folder() and captureName()).
    QString ownedCaptureFile(const QString& batchId);

    // Each writes the batch's owned capture file and answers the picked file to queue, pointing
    // at it. A failure leaves no capture file of the batch behind: AttachmentUploadCancelled when
    // the owner was inactive before writing, AttachmentUploadException "O arquivo não foi
    // preparado." when it became inactive while writing or the file did not get the whole
    // content, "A gravação foi alterada." when the recording no longer has its recorded size.
    // The recording itself is left where it is.
    PickedAttachmentFile stageVoiceNote(const QString& batchId, const PickedAttachmentFile& recording,
                                        const AttachmentCaptureOwner& owner);
    PickedAttachmentFile stageCameraPhoto(const QString& batchId, const ChatCameraPhoto& photo,
                                          const AttachmentCaptureOwner& owner);
    PickedAttachmentFile stageSticker(const QString& batchId, const PhotoSticker& sticker,
                                      const AttachmentCaptureOwner& owner);

    // The staged recording of a batch: its owned file when it is a plain file of exactly `size`
    // bytes. A recording found only under the older name (and of that size) is first moved to the
    // owned name. `stillMatches` is asked right before the move and before answering, so a batch
    // that changed meanwhile gets nothing. Never fails.
    std::optional<QString> stagedRecording(const QString& batchId, std::int64_t size,
                                           const std::function<bool()>& stillMatches);

    // Deletes the owned file and the older recording of a batch, each only when it is a plain
    // file. Never fails; an id outside the capture-id rule touches nothing.
    void deleteCaptureFiles(const QString& batchId) noexcept;

    // Deletes capture files no batch owns: only plain files (links are never followed nor
    // removed) named after one of the two capture patterns, last modified more than a day before
    // `clock`'s now, whose batch was not restored (`restoredIds`) and is not queued now. Stops as
    // soon as the owner becomes inactive; never fails.
    void prune(const QStringList& restoredIds, const async::Clock& clock, const AttachmentCaptureOwner& owner) noexcept;

private:
    PickedAttachmentFile stage(const QString& batchId, const AttachmentCaptureOwner& owner,
                               const std::function<PickedAttachmentFile(const QString& ownedPath)>& prepare);

    QString _applicationSupport;
    QString _queueKey;
    std::optional<QString> _resolvedFolder;
};

}  // namespace trivalo::conversations
