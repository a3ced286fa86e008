#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/theme/chat_wallpaper.h"
#include "features/settings/presentation/wallpaper_image_picker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace trivalo::settings {

// One wallpaper tile: the style's stored name ("image" for a picture), its Portuguese label, the
// picture it shows (a path, for `image` only) and whether it is the account's current wallpaper.
struct WallpaperTile {
    QString name;
    QString label;
    QString imageFile;
    bool selected = false;

    friend bool operator==(const WallpaperTile&, const WallpaperTile&) = default;
};

// The chat wallpaper gallery of one account: the compact strip of the appearance page or the full
// gallery of the wallpaper page. It shows nothing and accepts no choice unless the account owns
// the local history. A choice applies one style (or asks for a picture first); while it runs,
// every tile and button is disabled and a second tap does nothing. A failure shows one snack bar;
// nothing is shown or changed once the gallery is gone.
class ChatWallpaperGalleryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the appearance page or the wallpaper page")
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(bool compact READ compact CONSTANT)
    Q_PROPERTY(bool ownsPreference READ ownsPreference NOTIFY ownsPreferenceChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString currentStyle READ currentStyle NOTIFY currentStyleChanged)
    Q_PROPERTY(QString currentImageFile READ currentImageFile NOTIFY currentImageFileChanged)
    Q_PROPERTY(QString imageButtonText READ imageButtonText NOTIFY imageButtonTextChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(int stripSlots READ stripSlots NOTIFY stripSlotsChanged)
    Q_PROPERTY(double stripTileWidth READ stripTileWidth NOTIFY stripTileWidthChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY gridColumnsChanged)
    Q_PROPERTY(double gridTileWidth READ gridTileWidth NOTIFY gridTileWidthChanged)
    Q_PROPERTY(trivalo::models::IdListModel* stripTiles READ stripTiles CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* gridTiles READ gridTiles CONSTANT)

public:
    static constexpr double stripGap = 8;
    static constexpr double gridGap = 10;

    // What the gallery calls. `select` is the account preference's; `picker` may be null (a
    // picture is then never asked for); `openGallery` may be empty (the button does nothing).
    struct Sources {
        std::function<async::Future<void>(theme::WallpaperStyle style, std::optional<QString> imagePath)> select;
        WallpaperImagePicker* picker = nullptr;
        std::function<void(const QString& text)> showNotice;
        std::function<void()> openGallery;
    };

    ChatWallpaperGalleryModel(QString userId, bool compact, Sources sources, QObject* parent = nullptr);
    ~ChatWallpaperGalleryModel() override;

    // Whether the account owns the local history now, and its wallpaper (ignored when it does not).
    void update(bool ownsPreference, const theme::ChatWallpaper& wallpaper);

    QString userId() const { return _userId; }
    bool compact() const { return _compact; }
    bool ownsPreference() const { return _owns; }
    bool busy() const { return _busy; }
    QString currentStyle() const { return theme::wallpaperStyleName(_wallpaper.style); }
    QString currentImageFile() const { return _wallpaper.imageFile.value_or(QString()); }
    // Portuguese; the view translates it.
    QString imageButtonText() const;
    double availableWidth() const { return _width; }
    void setAvailableWidth(double width);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);
    int stripSlots() const;
    double stripTileWidth() const;
    int gridColumns() const;
    double gridTileWidth() const;
    models::IdListModel* stripTiles() const { return _strip; }
    models::IdListModel* gridTiles() const { return _grid; }
    const std::vector<WallpaperTile>& stripItems() const { return _strip->items(); }
    const std::vector<WallpaperTile>& gridItems() const { return _grid->items(); }

    // Applies the style stored as `name` ("image": asks for a picture first).
    Q_INVOKABLE void choose(const QString& name);
    Q_INVOKABLE void openGallery();
    // Makes `owner` (the page showing this gallery) delete the gallery when it goes, so the
    // gallery outlives every binding that reads it.
    Q_INVOKABLE void belongTo(QObject* owner);

signals:
    void ownsPreferenceChanged();
    void busyChanged();
    void currentStyleChanged();
    void currentImageFileChanged();
    void imageButtonTextChanged();
    void availableWidthChanged();
    void textScaleChanged();
    void stripSlotsChanged();
    void stripTileWidthChanged();
    void gridColumnsChanged();
    void gridTileWidthChanged();

private:
    void rebuild();
    void finishChoice();
    static QCoro::Task<void> runChoice(QPointer<ChatWallpaperGalleryModel> self, theme::WallpaperStyle style);

    QString _userId;
    bool _compact;
    Sources _src;
    bool _owns = false;
    theme::ChatWallpaper _wallpaper;
    bool _busy = false;
    double _width = 0;
    double _textScale = 1;
    models::IdListModelOf<WallpaperTile>* _strip;
    models::IdListModelOf<WallpaperTile>* _grid;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::settings
