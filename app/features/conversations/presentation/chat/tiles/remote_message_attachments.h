#pragma once

#include "core/models/id_list_model.h"
#include "features/conversations/application/attachments/attachment_download_manager.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"
#include "features/conversations/presentation/chat/tiles/attachment_tile_faces.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// What the tiles of an open chat reach beyond the download manager's state.
struct AttachmentTilesHost {
    // The session's download manager now; none while signed out.
    std::function<AttachmentDownloadManager*()> manager;
    // A snack bar.
    std::function<void(const QString& text)> notice;
    // Pushes the full-screen view of a cached image.
    std::function<void(const Attachment& attachment, const QString& file)> openImagePreview;
    // Sees every received message the tiles show, so new photos and videos can be saved by the
    // user's choice.
    std::function<void(const ChatMessage& message)> receivedMedia;
    // The save button of a downloaded video; none: no button.
    std::function<std::unique_ptr<MediaSaveButton>(const Attachment& attachment, QObject* parent)> videoSaveButton;
    std::function<bool()> english;
};

// The attachment tiles of one message, one row per attachment in the message's order, drawn from
// the download manager's state. A tile's availability check runs after the frame in which it was
// first shown, and again when its attachment changes (another id, version or status) or the
// session brings another manager; never while rows are built. Only images download by themselves:
// every other file only shows as available when it is already cached.
class RemoteMessageAttachments : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat page's tiles")
    Q_PROPERTY(trivalo::models::IdListModel* tiles READ tiles CONSTANT)

public:
    RemoteMessageAttachments(std::shared_ptr<const AttachmentTilesHost> host, QObject* parent = nullptr);
    ~RemoteMessageAttachments() override;

    models::IdListModel* tiles() const { return _tiles.get(); }
    const std::vector<AttachmentTileFace>& faces() const { return _tiles->items(); }

    // The message as it stands now.
    void setMessage(const ChatMessage& message);
    // The manager's state or instance changed.
    void refresh();
    void managerReplaced();

    // The tile's one action in its current state: a download by hand, opening the file, or the
    // preview of an image.
    Q_INVOKABLE void press(const QString& attachmentId);
    // A delegate shows (true) or lets go of (false) the tiles: checks run and snack bars show only
    // while one does.
    Q_INVOKABLE void setShown(bool shown);
    // The save button of a video of this message (made on first use), or null for other kinds.
    Q_INVOKABLE trivalo::conversations::MediaSaveButton* saveButton(const QString& attachmentId);
    bool isShown() const { return _shown > 0; }

private:
    using Self = QPointer<RemoteMessageAttachments>;

    void scheduleCheck(const QString& attachmentId);
    void check(const QString& attachmentId);
    const Attachment* find(const QString& attachmentId) const;
    bool decodable(const QString& file);
    // Shown tiles hand their message to the received-media handler, which saves each new photo or
    // video of someone else once.
    void handToReceivedMedia();
    static QCoro::Task<void> run(Self self, QPointer<AttachmentDownloadManager> manager, Attachment attachment,
                                 int action);

    std::shared_ptr<const AttachmentTilesHost> _host;
    std::unique_ptr<models::IdListModelOf<AttachmentTileFace>> _tiles;
    std::optional<ChatMessage> _message;
    QList<Attachment> _attachments;
    bool _sticker = false;
    int _shown = 0;
    QHash<QString, bool> _decodable;
    QHash<QString, MediaSaveButton*> _saveButtons;
};

// The tiles of every message an open chat shows, by chat identity, kept by the page so a tile's
// state follows its message while its row scrolls away and back. `revision` turns whenever a
// message's tiles are made or let go, for the rows to look theirs up again.
class ChatAttachmentTiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat page")
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit ChatAttachmentTiles(AttachmentTilesHost host, QObject* parent = nullptr);
    ~ChatAttachmentTiles() override;

    // Matches the tiles to the presented messages; `isLocal` tells the messages whose attachment
    // lives on this device only (they get the legacy tile).
    void sync(const QList<ChatMessage>& messages, const std::function<bool(const ChatMessage&)>& isLocal);

    Q_INVOKABLE trivalo::conversations::RemoteMessageAttachments* tiles(const QString& identity) const;
    int revision() const { return _revision; }

signals:
    void revisionChanged();

private:
    void followManager();

    std::shared_ptr<const AttachmentTilesHost> _host;
    QHash<QString, RemoteMessageAttachments*> _byIdentity;
    QPointer<AttachmentDownloadManager> _manager;
    QMetaObject::Connection _managerChanges;
    int _revision = 0;
};

}  // namespace trivalo::conversations
