#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/session/auth_state.h"
#include "core/state/controller.h"
#include "features/conversations/data/media_export/media_export_services.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/attachment_storage_values.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// ---- the save state of one attachment ------------------------------------------------------

enum class MediaExportStatus { idle, saving, saved, failed, unsupported };
using ImageGalleryExportStatus = MediaExportStatus;
using VideoGalleryExportStatus = MediaExportStatus;
using AudioMusicExportStatus = MediaExportStatus;
using DocumentDownloadsExportStatus = MediaExportStatus;

struct MediaExportState {
    MediaExportStatus status = MediaExportStatus::idle;
    QString errorMessage;           // a user text, set for some failures
    std::optional<QDateTime> savedAt;  // only with status saved

    friend bool operator==(const MediaExportState&, const MediaExportState&) = default;
};
using ImageGalleryExportState = MediaExportState;
using VideoGalleryExportState = MediaExportState;
using AudioMusicExportState = MediaExportState;
using DocumentDownloadsExportState = MediaExportState;

// A save failed; carries the user text the button shows.
class MediaExportException : public Exception {
public:
    using Exception::Exception;
};
class ImageGalleryExportException final : public MediaExportException {
public:
    using MediaExportException::MediaExportException;
};
class VideoGalleryExportException final : public MediaExportException {
public:
    using MediaExportException::MediaExportException;
};
class AudioMusicExportException final : public MediaExportException {
public:
    using MediaExportException::MediaExportException;
};
class DocumentDownloadsExportException final : public MediaExportException {
public:
    using MediaExportException::MediaExportException;
};

// ---- what a controller saves through ---------------------------------------------------------

// One kind's export service as the controllers and the received-media saving see it, so that tests
// can stand in for the file side. `stillAllowed` is asked right before the copy.
template <class Result>
class MediaExporter {
public:
    virtual ~MediaExporter() = default;
    virtual QCoro::Task<Result> save(Attachment attachment, StillAllowed stillAllowed) = 0;
};
using ImageGalleryExporter = MediaExporter<ImageGalleryExportResult>;
using VideoGalleryExporter = MediaExporter<VideoGalleryExportResult>;
using AudioMusicExporter = MediaExporter<AudioMusicExportResult>;
using DocumentDownloadsExporter = MediaExporter<DocumentDownloadsExportResult>;

// The landed services behind that interface. Audio and documents take no check: their copies are
// never made on the desktop, where their services answer unsupported.
template <class Result, class Service>
class ServiceMediaExporter final : public MediaExporter<Result> {
public:
    explicit ServiceMediaExporter(std::shared_ptr<Service> service) : _service(std::move(service)) {}
    QCoro::Task<Result> save(Attachment attachment, StillAllowed stillAllowed) override {
        return run(_service, std::move(attachment), std::move(stillAllowed));
    }

private:
    // The service is held by the task, so the exporter may go while a save waits.
    static QCoro::Task<Result> run(std::shared_ptr<Service> service, Attachment attachment, StillAllowed stillAllowed) {
        if constexpr (requires { service->save(attachment, stillAllowed); }) {
            co_return co_await service->save(std::move(attachment), std::move(stillAllowed));
        } else {
            co_return co_await service->save(std::move(attachment));
        }
    }
    std::shared_ptr<Service> _service;
};

// ---- the controllers -----------------------------------------------------------------------

// The user texts of a failed save of one kind: nothing cached, a type it does not save, any other
// failure.
struct MediaExportTexts {
    QString unavailable;
    QString invalid;
    QString failure;
};

// What differs between the four kinds: their results, their exception and their texts.
struct ImageGalleryMember {
    using Result = ImageGalleryExportResult;
    using Exception = ImageGalleryExportException;
    static constexpr Result invalid = Result::invalidImage;
    // The image controller answers unavailable without a session; the others stay silent.
    static constexpr Result withoutSession = Result::unavailable;
    static const MediaExportTexts& texts();
};
struct VideoGalleryMember {
    using Result = VideoGalleryExportResult;
    using Exception = VideoGalleryExportException;
    static constexpr Result invalid = Result::invalidVideo;
    static constexpr Result withoutSession = Result::discarded;
    static const MediaExportTexts& texts();
};
struct AudioMusicMember {
    using Result = AudioMusicExportResult;
    using Exception = AudioMusicExportException;
    static constexpr Result invalid = Result::invalidAudio;
    static constexpr Result withoutSession = Result::discarded;
    static const MediaExportTexts& texts();
};
struct DocumentDownloadsMember {
    using Result = DocumentDownloadsExportResult;
    using Exception = DocumentDownloadsExportException;
    static constexpr Result invalid = Result::invalidDocument;
    static constexpr Result withoutSession = Result::discarded;
    static const MediaExportTexts& texts();
};

// The save states of one kind: an attachment with no entry reads as idle.
struct MediaExportStates {
    QHash<QString, MediaExportState> entries;

    MediaExportState stateFor(const QString& attachmentId) const { return entries.value(attachmentId); }
    friend bool operator==(const MediaExportStates&, const MediaExportStates&) = default;
};

// The published side every kind shares: the map of save states and the disposed flag.
class MediaExportStatesController : public state::Controller<MediaExportStates> {
public:
    MediaExportState stateFor(const QString& attachmentId) const { return state().stateFor(attachmentId); }
    bool isDisposed() const { return _disposed; }
    // Stops all publishing; a save that ends afterwards answers discarded.
    void dispose() { _disposed = true; }

protected:
    void publish(const QString& attachmentId, MediaExportState entry);

private:
    bool _disposed = false;
};

// Holds the save state of every attachment of one kind and runs one save at a time per attachment.
// Built for one session identity (none when signed out); a new identity gets a new controller.
template <class Member>
class MediaExportController final : public MediaExportStatesController {
public:
    using Result = typename Member::Result;

    MediaExportController(std::shared_ptr<MediaExporter<Result>> exporter,
                          std::optional<auth::AuthenticatedSessionIdentity> identity, async::Clock& clock)
        : _exporter(std::move(exporter)), _identity(std::move(identity)), _clock(clock) {}

    // A second press while a save of the same attachment runs gets that save; a press within a
    // second of a successful save does nothing (it would make a second copy).
    QCoro::Task<Result> save(Attachment attachment);

private:
    static QCoro::Task<Result> join(async::Future<Result> running);
    // The steps hold the controller weakly and check it after every wait: a controller of an ended
    // session may be gone before its save is.
    static QCoro::Task<Result> run(QPointer<MediaExportController> self, Attachment attachment);
    static QCoro::Task<Result> runRecorded(QPointer<MediaExportController> self, Attachment attachment,
                                           std::uint64_t token);

    struct Running {
        std::uint64_t token = 0;
        async::Future<Result> future;
    };

    std::shared_ptr<MediaExporter<Result>> _exporter;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    async::Clock& _clock;
    QHash<QString, Running> _running;
    std::uint64_t _nextToken = 0;
};

using ImageGalleryExportController = MediaExportController<ImageGalleryMember>;
using VideoGalleryExportController = MediaExportController<VideoGalleryMember>;
using AudioMusicExportController = MediaExportController<AudioMusicMember>;
using DocumentDownloadsExportController = MediaExportController<DocumentDownloadsMember>;

extern template class MediaExportController<ImageGalleryMember>;
extern template class MediaExportController<VideoGalleryMember>;
extern template class MediaExportController<AudioMusicMember>;
extern template class MediaExportController<DocumentDownloadsMember>;

}  // namespace trivalo::conversations
