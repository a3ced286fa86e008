#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/domain/chat_map_point.h"
#include "features/conversations/presentation/location/map/chat_map_geometry.h"
#include "features/conversations/presentation/location/map/chat_map_tile_source.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async
namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::platform {
class UrlLauncher;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// One tile where the map draws it, with its picture once it came.
struct ChatMapTileRow {
    map::PlacedTile placed;
    QImage image;
    friend bool operator==(const ChatMapTileRow& a, const ChatMapTileRow& b) {
        // Pictures are compared by identity: an arriving one is always a new one.
        return a.placed == b.placed && a.image.cacheKey() == b.image.cacheKey();
    }
};

// The credits are a name, the same in every language; the reload button, the mark's name and the
// credits' snack bar have no English form.
namespace chat_map_texts {
inline const QString attribution = QStringLiteral("© OpenStreetMap contributors");
inline const QString attributionShort = QStringLiteral("© OpenStreetMap");
inline const QString loading = QStringLiteral("Carregando mapa…");
inline const QString reload = QStringLiteral("Recarregar mapa");
inline const QString selectedPoint = QStringLiteral("Ponto selecionado");
inline const QString creditsAt = QStringLiteral("Os créditos estão em ");
}  // namespace chat_map_texts

// The tile map of one point (or of the whole world) behind an enabled map view: the viewport, the
// tiles it shows and loads, the flags the view draws its notices from, the gestures and the taps.
// Made by the QML view; the tiles, the clock, the link opener and the snack bars come from the
// root's shared services unless given.
class ChatPointMapModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString pointContent READ pointContent WRITE setPointContent NOTIFY pointContentChanged)
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
    Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(bool pickable READ pickable WRITE setPickable NOTIFY pickableChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(trivalo::models::IdListModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY loadingShownChanged)
    Q_PROPERTY(bool markerShown READ markerShown NOTIFY markerShownChanged)
    Q_PROPERTY(double markerX READ markerX NOTIFY markerXChanged)
    Q_PROPERTY(double markerY READ markerY NOTIFY markerYChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(QString attributionText READ attributionText NOTIFY attributionTextChanged)
    Q_PROPERTY(QString attributionAccessibleName READ attributionAccessibleName NOTIFY attributionAccessibleNameChanged)
    // Texts that stay Portuguese in every interface language, so they never meet the translator.
    Q_PROPERTY(QString reloadLabel READ reloadLabel CONSTANT)
    Q_PROPERTY(QString selectedPointLabel READ selectedPointLabel CONSTANT)

public:
    static constexpr double kMarkerSide = 66;
    // A press that moved farther than this is a drag, not a tap.
    static constexpr double kTapSlop = 8;
    // A double tap held and dragged zooms: this many pixels down make one zoom level more.
    static constexpr double kDragPixelsPerZoomLevel = 120;
    // How far an arrow key moves the map.
    static constexpr double kKeyPanStep = 80;

    struct Services {
        ChatMapTileSourceFactory makeTiles;
        async::Clock* clock = nullptr;
        std::shared_ptr<platform::UrlLauncher> launcher;
        QUrl attributionUrl;
        QPointer<navigation::Messenger> messenger;
    };

    // What every map the QML makes uses: the root's, given while it lives.
    static void setSharedServices(const void* owner, std::function<Services()> factory);
    static void clearSharedServices(const void* owner);
    // The services of the app over its process scope.
    static Services servicesOf(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger);

    explicit ChatPointMapModel(QObject* parent = nullptr);
    explicit ChatPointMapModel(Services services, QObject* parent = nullptr);
    ~ChatPointMapModel() override;

    void classBegin() override;
    void componentComplete() override;

    QString pointContent() const { return _pointContent; }
    void setPointContent(const QString& content);
    int revision() const { return _revision; }
    void setRevision(int revision);
    bool preview() const { return _preview; }
    void setPreview(bool preview);
    bool pickable() const { return _pickable; }
    void setPickable(bool pickable);
    bool dark() const { return _dark; }
    void setDark(bool dark);

    models::IdListModel* tiles() const;
    const std::vector<ChatMapTileRow>& tileRows() const;
    bool ready() const { return _ready; }
    bool loaded() const { return _loaded; }
    bool failed() const { return _failed; }
    bool loadingShown() const { return !_loaded && !_failed; }
    bool markerShown() const { return _point.has_value(); }
    double markerX() const;
    double markerY() const;
    double zoom() const { return _viewport.zoom(); }
    QString attributionText() const;
    QString attributionAccessibleName() const;
    QString reloadLabel() const { return chat_map_texts::reload; }
    QString selectedPointLabel() const { return chat_map_texts::selectedPoint; }

    const map::Viewport& viewport() const { return _viewport; }
    // The point as drawn: its latitude within the square world.
    std::optional<map::GeoPoint> displayedPoint() const;
    // The tiles being loaded now, by tile id ("z/x/y").
    QList<QString> loadingTiles() const;

    // The view's size; the first one makes the map ready after the frame.
    Q_INVOKABLE void setViewSize(double width, double height);

    // Gestures (none in preview). A press, its moves and its release drag the map, and a fast
    // release flings it; a click after a press that did not move is a tap.
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void moveTo(double x, double y);
    Q_INVOKABLE void release(double x, double y);
    Q_INVOKABLE void click(double x, double y);
    // A second press in quick succession: held and dragged it zooms, released in place it zooms
    // in one level about itself.
    Q_INVOKABLE void doubleClick(double x, double y);
    // Arrows pan, plus and minus (or Page Up and Page Down) zoom about the centre; false for a key
    // the map does not take.
    Q_INVOKABLE bool key(int key);
    // A wheel turn in eighths of a degree (120 per notch).
    Q_INVOKABLE void wheel(double angleDelta, double x, double y);
    Q_INVOKABLE void pinchStarted(double x, double y);
    // `scale` since the pinch began, the fingers' centre now.
    Q_INVOKABLE void pinchUpdated(double scale, double x, double y);

    // Clears the failure and loads every tile again.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openAttribution();

    // Moves the viewport at once (for the view's keyboard and for tests).
    void moveViewport(const map::Viewport& viewport);

signals:
    void pointContentChanged();
    void revisionChanged();
    void previewChanged();
    void pickableChanged();
    void darkChanged();
    void readyChanged();
    void loadedChanged();
    void failedChanged();
    void loadingShownChanged();
    void markerShownChanged();
    void markerXChanged();
    void markerYChanged();
    void zoomChanged();
    void attributionTextChanged();
    void attributionAccessibleNameChanged();
    // A tap chose this point (its message text), the longitude brought within ±180.
    void picked(const QString& pointContent);

private:
    struct Load {
        std::unique_ptr<ChatMapTileLoad> handle;
        int token = 0;
    };

    void placeInitially();
    void noteSized();
    void parametersChanged();
    void applyParameters();
    void updateTiles();
    void tileArrived(const map::TileKey& tile, int token, std::optional<QImage> image);
    QImage shown(const QImage& raw) const;
    void stopFling();
    void flingStep();
    bool gestures() const { return !_preview; }
    ChatMapTileSource* source();

    Services _services;
    std::unique_ptr<ChatMapTileSource> _source;
    bool _sourceMade = false;

    QString _pointContent;
    int _revision = 0;
    bool _preview = false;
    bool _pickable = false;
    bool _dark = false;
    // The theme changed: every picture is made again from its tile.
    bool _picturesStale = false;
    std::optional<ChatMapPoint> _point;

    // The parameters the viewport last followed.
    QString _appliedContent;
    int _appliedRevision = 0;
    bool _appliedHadPoint = false;
    bool _applyScheduled = false;
    bool _building = false;

    map::Viewport _viewport;
    bool _sized = false;
    bool _ready = false;
    bool _loaded = false;
    bool _failed = false;
    bool _loadedScheduled = false;
    bool _failedScheduled = false;

    std::unordered_map<QString, Load> _loads;
    QHash<QString, QImage> _raw;
    QSet<QString> _failedTiles;
    int _nextToken = 0;
    int _resets = 0;
    std::unique_ptr<models::IdListModelOf<ChatMapTileRow>> _tiles;

    // The press being followed, and the recent moves a release turns into a fling.
    struct Sample {
        double x = 0;
        double y = 0;
        qint64 ms = 0;
    };
    std::optional<Sample> _pressAt;
    // A double tap whose press is still held: where it began and the zoom it began at.
    struct DragZoom {
        double x = 0;
        double y = 0;
        double zoom = 0;
        bool dragged = false;
    };
    std::optional<DragZoom> _dragZoom;
    std::vector<Sample> _samples;
    bool _moved = false;
    double _pinchZoom = 0;
    double _pinchX = 0;
    double _pinchY = 0;
    double _flingX = 0;
    double _flingY = 0;
    qint64 _flingMs = 0;
    std::unique_ptr<async::Timer> _flingTimer;

    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
