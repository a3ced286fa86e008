#pragma once

#include "core/platform/preferences.h"
#include "features/conversations/application/attachments/media_export_controllers.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_message.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trivalo::conversations {

// The preferences key of the automatic saving of one user in one environment: "received-media-v1:"
// and the hex SHA-256 of "<environment scope id>:<user id>". None while nobody is signed in.
std::optional<QString> receivedMediaKey(const QString& environmentScopeId, const QString& userId);

// The download manager as the automatic saving sees it: it asks for an automatic start and reads
// whether a file arrived; `changed` tells of every new download state.
class ReceivedMediaDownloads : public QObject {
    Q_OBJECT

public:
    // Starts the download when the user's automatic rules allow it; completes when it ended or was
    // not started.
    virtual QCoro::Task<void> ensureAvailable(Attachment attachment) = 0;
    virtual bool hasCachedFile(const QString& attachmentId) const = 0;

signals:
    void changed();
};

// The text of the last failed automatic save of one key, which the settings switch shows.
class MediaGalleryIssue : public QObject {
    Q_OBJECT

public:
    const std::optional<QString>& text() const { return _text; }
    void set(std::optional<QString> text);

signals:
    void changed();

private:
    std::optional<QString> _text;
};

// Copies the photos and videos others send into Pictures while the user's switch is on, each once.
// It lives only while something uses it (the home's live feed, a chat's bubbles); releasing it stops
// every save at its next step. Every step after a wait asks again whether the save is still allowed:
// the switch may have been turned off, or off and on (which must not save what came in between).
class ReceivedMediaHandler final : public QObject, public std::enable_shared_from_this<ReceivedMediaHandler> {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<ReceivedMediaDownloads> downloads;
        std::shared_ptr<ImageGalleryExporter> images;
        std::shared_ptr<VideoGalleryExporter> videos;
        std::shared_ptr<platform::Preferences> preferences;
        std::shared_ptr<MediaGalleryIssue> issue;
    };

    // Media whose file is still missing wait for it; the oldest are forgotten beyond this many.
    static constexpr int maxPending = 128;

    // A handler that does nothing without a user or a key, or without a media gallery.
    static std::shared_ptr<ReceivedMediaHandler> create(const QString& userId, std::optional<QString> key,
                                                        bool supportsMediaGallery, Services services);
    ~ReceivedMediaHandler() override;

    void handle(const ChatMessage& message);
    // Nothing is saved or published afterwards; what waits for a file is dropped.
    void release();

    bool isActive() const { return _active; }
    int pendingCount() const { return static_cast<int>(_pending.size()); }

    static QString failureText();

private:
    ReceivedMediaHandler(QString userId, QString key, Services services);

    void resumePending();
    void putPending(const QString& attachmentId, const ChatMessage& message);
    void dropPending(const QString& attachmentId);
    bool stillAllowed(std::optional<std::int64_t> enabledSince, std::int64_t createdAtMs) const;
    static QCoro::Task<void> saveOne(std::weak_ptr<ReceivedMediaHandler> weak, ChatMessage message,
                                     Attachment attachment);

    QString _userId;
    QString _key;
    Services _services;
    bool _active = false;
    QSet<QString> _saving;
    // In insertion order; at most maxPending, so a plain list is searched.
    std::vector<std::pair<QString, ChatMessage>> _pending;
};

}  // namespace trivalo::conversations
