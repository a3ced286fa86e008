#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/attachments/attachment_download_view_state.h"
#include "features/conversations/application/shared_content/shared_content_controller.h"
#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/shared_content.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

class MediaSaveButton;

// "Mídia sem nome" / "Documento sem nome" for an item whose file name is blank.
QString sharedContentSafeName(const SharedContentItem& item);
// The attachment the download side knows the item by; `local` also marks audio as a voice note,
// so a cache lookup searches the voice-note folder too.
Attachment sharedContentAttachment(const SharedContentItem& item, bool local = false);
// "1023 B", "1.5 KB", "1.0 MB" (1 KB = 1024 bytes).
QString sharedContentSize(std::int64_t bytes);
// "05/03/2024 09:07" in `zone`.
QString sharedContentDate(const formatting::Instant& instant, const QTimeZone& zone);

// What the page reaches outside itself: the conversation's list, the session's downloads and
// cache, who is signed in, the save buttons, and its own route.
class SharedContentPageHost {
public:
    virtual ~SharedContentPageHost() = default;
    // The conversation's controller; none once the session is gone.
    virtual SharedContentController* controller() = 0;
    virtual AttachmentDownloadStates downloads() = 0;
    virtual void ensureAvailable(Attachment attachment) = 0;
    virtual void downloadNow(Attachment attachment) = 0;
    virtual QCoro::Task<void> evict(Attachment attachment) = 0;
    // The cached file without counting it as used.
    virtual QCoro::Task<std::optional<CachedAttachment>> cachedFile(Attachment attachment) = 0;
    virtual std::optional<auth::AuthenticatedSessionIdentity> identity() = 0;
    // The save button of a downloaded file; none where this kind has no destination.
    virtual std::unique_ptr<MediaSaveButton> saveButton(const Attachment& attachment, QObject* parent) = 0;
    virtual void leave() = 0;
};

// One entry of the page, as a tile, a card or a storage row draws it.
struct SharedContentRow {
    QString id;
    QString kind;  // "image", "video", "audio", "document"
    QString name;
    QString accessibleName;
    QString subtitle;      // documents: "type · size"
    QString detail;        // documents: "sender · date"
    QString icon;          // documents: "pdf", "table", "document"
    QString picture;       // images: "available", "error", "offline", "blocked", "loading"
    QString file;          // images: the cached file as a URL
    bool available = false;
    QString storage;       // rows: "checking", "cached", "absent", "error"
    QString storageText;   // rows: the line under the name
    bool busy = false;
    friend bool operator==(const SharedContentRow&, const SharedContentRow&) = default;
};

// The shared-content browser of one conversation: browsing (tiles and cards, pictures fetched as
// they show) or storage mode (a row per item saying whether this computer keeps a copy, with its
// removal). The list, its filter and its pages are the controller's; a storage row belongs to the
// session that first inspected it and ignores every answer once another is signed in.
class SharedContentPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    Q_PROPERTY(bool storageMode READ storageMode CONSTANT)
    Q_PROPERTY(int filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(bool grid READ grid NOTIFY gridChanged)
    Q_PROPERTY(Footer footer READ footer NOTIFY footerChanged)
    Q_PROPERTY(QString removalName READ removalName NOTIFY removalNameChanged)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)

public:
    enum class Body { Loading, Failed, Empty, List };
    Q_ENUM(Body)
    enum class Footer { Idle, LoadingMore, PageFailed, End };
    Q_ENUM(Footer)

    SharedContentPageModel(std::shared_ptr<SharedContentPageHost> host, bool storageMode,
                           QTimeZone zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~SharedContentPageModel() override;

    // The controller or the downloads changed.
    void refresh();

    bool storageMode() const { return _storageMode; }
    int filter() const { return _filter; }
    Body body() const { return _body; }
    bool grid() const { return _grid; }
    Footer footer() const { return _footer; }
    QString removalName() const { return _removal ? _removal->name : QString(); }
    models::IdListModel* rows() const { return _rows.get(); }
    const std::vector<SharedContentRow>& rowItems() const { return _rows->items(); }

    // 0 all, 1 media, 2 documents.
    Q_INVOKABLE void selectFilter(int filter);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void retryPage();
    // The list came within reach of its end; never retries a failed page.
    Q_INVOKABLE void nearEnd();
    // A picture tile drew its first frame (or took another item).
    Q_INVOKABLE void tileShown(const QString& id);
    Q_INVOKABLE void downloadNow(const QString& id);
    Q_INVOKABLE trivalo::conversations::MediaSaveButton* saveButton(const QString& id);
    Q_INVOKABLE void inspect(const QString& id);
    // Asks before removing this computer's copy; the dialog answers through answerRemoval.
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void answerRemoval(bool remove);
    Q_INVOKABLE void back();

signals:
    void filterChanged();
    void bodyChanged();
    void gridChanged();
    void footerChanged();
    void removalNameChanged();
    // The dialog asks whether to remove `removalName`'s copy.
    void removalAsked();

private:
    using Self = QPointer<SharedContentPageModel>;

    struct Storage {
        std::optional<auth::AuthenticatedSessionIdentity> owner;
        std::optional<bool> cached;
        bool busy = false;
        std::optional<QString> error;
    };
    struct Removal {
        QString name;
        async::Completer<bool> answer;
    };

    const SharedContentItem* find(const QString& id) const;
    // The row's owner, taken the first time it is needed.
    Storage& storageOf(const QString& id);
    bool rowCurrent(const Self& self, const QString& id) const;
    SharedContentRow rowOf(const SharedContentItem& item, const AttachmentDownloadStates& downloads) const;
    static QCoro::Task<void> runInspect(Self self, QString id, Attachment local);
    static QCoro::Task<void> runRemove(Self self, QString id, Attachment local, QString name);

    std::shared_ptr<SharedContentPageHost> _host;
    bool _storageMode;
    QTimeZone _zone;
    QList<SharedContentItem> _items;
    QHash<QString, Storage> _storage;
    QHash<QString, MediaSaveButton*> _saveButtons;
    std::optional<Removal> _removal;
    std::unique_ptr<models::IdListModelOf<SharedContentRow>> _rows;
    int _filter = 0;
    Body _body = Body::Loading;
    bool _grid = false;
    Footer _footer = Footer::Idle;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
