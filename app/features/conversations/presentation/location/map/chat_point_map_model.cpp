/*
 * Holds the state behind a map of one point: a viewport, the tiles that cover it and the gestures
 * that move it. Gestures and applied parameters go through moveViewport, which stores the view,
 * lets updateTiles bring rows and loads in line, and publishes. Answers return through
 * tileArrived, which checks their token and updates the rows again. Between classBegin and
 * componentComplete, the point, revision and size are stored without moving the map. Later changes
 * of point or revision wait for a frame callback and move the view only once it is ready.
 */
#include "features/conversations/presentation/location/map/chat_point_map_model.h"

#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/config/map_tile_settings.h"
#include "core/navigation/messenger.h"
#include "core/platform/platform_providers.h"
#include "core/platform/url_launcher.h"
#include "core/state/provider_container.h"
#include "features/conversations/presentation/location/map/chat_map_tile_filter.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace trivalo::conversations {

namespace {

struct SharedServices {
    // Only compared, never dereferenced: it tells who installed the factory.
    const void* owner = nullptr;
    std::function<ChatPointMapModel::Services()> factory;
};

SharedServices& shared() {
    static SharedServices services;
    return services;
}

// A fling loses speed like a thrown card sliding to rest: by e every 325 ms.
constexpr double kFlingDecayMs = 325;
constexpr double kFlingStopSpeed = 40;  // pixels per second
constexpr double kFlingMinSpeed = 300;
constexpr std::chrono::milliseconds kFlingStep{16};
// Only the last moves before a release tell its speed.
constexpr qint64 kVelocityWindowMs = 100;
constexpr double kWheelNotch = 120;
constexpr double kZoomPerNotch = 0.5;

map::WorldPoint worldCentre() { return map::project({map::kWorldLatitude, map::kWorldLongitude}); }

}  // namespace

void ChatPointMapModel::setSharedServices(const void* owner, std::function<Services()> factory) {
    shared().owner = owner;
    shared().factory = std::move(factory);
}

void ChatPointMapModel::clearSharedServices(const void* owner) {
    // Only the owner that installed the factory removes it, so one that goes away late leaves a
    // newer owner's factory in place.
    if (shared().owner == owner) shared() = {};
}

ChatPointMapModel::Services ChatPointMapModel::servicesOf(state::ProviderContainer& process,
                                                         QPointer<navigation::Messenger> messenger) {
    Services services;
    services.makeTiles = process.read(chatMapTileProvider);
    services.clock = process.read(platform::clockProvider);
    services.launcher = process.read(platform::urlLauncherProvider);
    services.attributionUrl = process.read(config::mapTileSettingsProvider).attributionUrl;
    services.messenger = std::move(messenger);
    return services;
}

// Without a shared factory the model gets empty services: with no source every tile fails, and
// with no clock a release starts no fling.
ChatPointMapModel::ChatPointMapModel(QObject* parent)
    : ChatPointMapModel(shared().factory ? shared().factory() : Services{}, parent) {}

// Rows are keyed by the id of the place, not of the tile, because one tile can be in view in
// several columns at once.
ChatPointMapModel::ChatPointMapModel(Services services, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _tiles(std::make_unique<models::IdListModelOf<ChatMapTileRow>>(
          [](const ChatMapTileRow& row) { return row.placed.id; },
          std::vector<models::IdListModelOf<ChatMapTileRow>::Role>{
              {"tileX", [](const ChatMapTileRow& row) { return QVariant(row.placed.x); }},
              {"tileY", [](const ChatMapTileRow& row) { return QVariant(row.placed.y); }},
              {"tileSide", [](const ChatMapTileRow& row) { return QVariant(row.placed.side); }},
              {"tileImage", [](const ChatMapTileRow& row) { return QVariant(row.image); }},
              {"tileShown", [](const ChatMapTileRow& row) { return QVariant(!row.image.isNull()); }},
          })) {
    // Gives a model made directly in code a valid view; componentComplete places it again once the
    // declared properties are set.
    placeInitially();
    _changes.start();
}

ChatPointMapModel::~ChatPointMapModel() {
    // Dropping the loads aborts what still runs.
    _loads.clear();
}

void ChatPointMapModel::classBegin() { _building = true; }

void ChatPointMapModel::componentComplete() {
    _building = false;
    placeInitially();
    // A size given during building was stored but not noted. Without this call the view would not
    // become ready until another resize.
    noteSized();
    _changes.publish();
}

void ChatPointMapModel::placeInitially() {
    _point = ChatMapPoint::fromMessage(_pointContent);
    // The first values are recorded as applied, so applyParameters does not take them for a
    // change.
    _appliedContent = _pointContent;
    _appliedRevision = _revision;
    _appliedHadPoint = _point.has_value();
    const std::optional<map::GeoPoint> shownPoint = displayedPoint();
    _viewport = shownPoint ? _viewport.centredOn(map::project(*shownPoint), map::kPointZoom)
                           : _viewport.centredOn(worldCentre(), map::kWorldZoom);
    updateTiles();
}

std::optional<map::GeoPoint> ChatPointMapModel::displayedPoint() const {
    if (!_point) return std::nullopt;
    // Clamped for display only: a latitude of 89 would be drawn at about 85.05, the edge of the
    // square world, while _point keeps its own value.
    return map::GeoPoint{map::clampLatitude(_point->latitude()), _point->longitude()};
}

void ChatPointMapModel::setPointContent(const QString& content) {
    if (content == _pointContent) return;
    _pointContent = content;
    // Parsed at once, so the marker follows the new content right away; the viewport follows when
    // applyParameters runs.
    _point = ChatMapPoint::fromMessage(content);
    parametersChanged();
    _changes.publish();
}

void ChatPointMapModel::setRevision(int revision) {
    if (revision == _revision) return;
    _revision = revision;
    parametersChanged();
    _changes.publish();
}

void ChatPointMapModel::setPreview(bool preview) {
    if (preview == _preview) return;
    _preview = preview;
    if (_preview) stopFling();
    _changes.publish();
}

void ChatPointMapModel::setPickable(bool pickable) {
    if (pickable == _pickable) return;
    _pickable = pickable;
    _changes.publish();
}

void ChatPointMapModel::setDark(bool dark) {
    if (dark == _dark) return;
    _dark = dark;
    // The rows hold pictures of the other theme. Marking them stale makes updateTiles rebuild them
    // from the raw tiles, without loading those again.
    _picturesStale = true;
    updateTiles();
    _changes.publish();
}

models::IdListModel* ChatPointMapModel::tiles() const { return _tiles.get(); }

const std::vector<ChatMapTileRow>& ChatPointMapModel::tileRows() const { return _tiles->items(); }

// Gives 0 without a point, which is also a real position, so the value does not tell whether there
// is one. With the centre at u = 1.3 and the point at 0.2, round(1.1) adds one world and the mark
// is drawn at 1.2.
double ChatPointMapModel::markerX() const {
    const auto shownPoint = displayedPoint();
    if (!shownPoint) return 0;
    map::WorldPoint at = map::project(*shownPoint);
    // The copy of the world nearest the centre: a map panned across the date line keeps its mark.
    at.u += std::round(_viewport.centre().u - at.u);
    double x = 0;
    double y = 0;
    _viewport.toScreen(at, x, y);
    return x;
}

// No copy of the world has to be chosen here, since the world repeats only sideways.
double ChatPointMapModel::markerY() const {
    const auto shownPoint = displayedPoint();
    if (!shownPoint) return 0;
    double x = 0;
    double y = 0;
    _viewport.toScreen(map::project(*shownPoint), x, y);
    return y;
}

QString ChatPointMapModel::attributionText() const {
    return _preview ? chat_map_texts::attributionShort : chat_map_texts::attribution;
}

QString ChatPointMapModel::attributionAccessibleName() const { return chat_map_texts::attribution; }

QList<QString> ChatPointMapModel::loadingTiles() const {
    QList<QString> ids;
    for (const auto& [id, load] : _loads) ids.append(id);
    // Sorted so that the result does not depend on how _loads orders its entries.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- parameters -------------------------------------------------------------------------------

void ChatPointMapModel::parametersChanged() {
    // The first values, given while the view is built, place the map; later ones move it.
    if (_building) return;
    // Content and revision changed within one frame are applied together, as one move.
    if (_applyScheduled) return;
    _applyScheduled = true;
    async::scheduleFrameCallback(this, [this] {
        _applyScheduled = false;
        applyParameters();
    });
}

void ChatPointMapModel::applyParameters() {
    // Compared with the values last applied, not last set: a value changed and changed back before
    // the callback moves nothing and leaves a fling running.
    if (_pointContent == _appliedContent && _revision == _appliedRevision) return;
    const bool revisionChanged = _revision != _appliedRevision;
    const bool hadPoint = _appliedHadPoint;
    _appliedContent = _pointContent;
    _appliedRevision = _revision;
    _appliedHadPoint = _point.has_value();
    // The view cannot move before it is ready: such an update is dropped.
    if (!_ready) {
        _changes.publish();
        return;
    }
    stopFling();
    const std::optional<map::GeoPoint> shownPoint = displayedPoint();
    if (!shownPoint) {
        moveViewport(_viewport.centredOn(worldCentre(), map::kWorldZoom));
        return;
    }
    // A first point or a new revision is shown at zoom 16. A point that only changes place keeps
    // the current zoom, so a map at 12 is centred anew at 12.
    const double zoom = !hadPoint || revisionChanged ? map::kPointZoom : _viewport.zoom();
    moveViewport(_viewport.centredOn(map::project(*shownPoint), zoom));
}

void ChatPointMapModel::moveViewport(const map::Viewport& viewport) {
    _viewport = viewport;
    updateTiles();
    _changes.publish();
}

void ChatPointMapModel::setViewSize(double width, double height) {
    // Written as negated comparisons so that NaN is refused along with negative sizes.
    if (!(width >= 0) || !(height >= 0)) return;
    _viewport = _viewport.resized(width, height);
    // A view being built is laid out before it has its point: nothing is placed or loaded yet.
    if (_building) return;
    updateTiles();
    noteSized();
    _changes.publish();
}

// Passes its check once, at the first size with both sides above zero. Readiness follows in a
// frame callback, so parameters applied before then do not move the view.
void ChatPointMapModel::noteSized() {
    if (_sized || _viewport.width() <= 0 || _viewport.height() <= 0) return;
    _sized = true;
    async::scheduleFrameCallback(this, [this] {
        _ready = true;
        _changes.publish();
    });
}

// ---- tiles --------------------------------------------------------------------------------------

ChatMapTileSource* ChatPointMapModel::source() {
    if (!_sourceMade) {
        // Set before the attempt, so a factory that throws is not called again; updateTiles then
        // fails each tile it wants to load.
        _sourceMade = true;
        if (_services.makeTiles) {
            try {
                _source = _services.makeTiles();
            } catch (const std::exception& error) {
                qWarning() << "the map's tile source could not be made:" << error.what();
            }
        }
    }
    return _source.get();
}

QImage ChatPointMapModel::shown(const QImage& raw) const { return _dark ? darkMapTile(raw) : raw; }

// Brings loads, raw tiles, failures and rows in line with the viewport, then starts the missing
// loads. A wanted tile is loading, raw or failed, and one that is none of these is queued. All
// three are keyed by the tile's own id, so copies of a tile in different columns share one load
// and one picture.
void ChatPointMapModel::updateTiles() {
    const std::vector<map::PlacedTile> placed = _viewport.visibleTiles();
    QSet<QString> wanted;
    for (const map::PlacedTile& tile : placed) wanted.insert(tile.tile.id());
    // Nothing is kept or loaded outside the view: what left it goes at once, loads included.
    for (auto it = _loads.begin(); it != _loads.end();) it = wanted.contains(it->first) ? std::next(it) : _loads.erase(it);
    for (auto it = _raw.begin(); it != _raw.end();) it = wanted.contains(it.key()) ? std::next(it) : _raw.erase(it);
    for (auto it = _failedTiles.begin(); it != _failedTiles.end();)
        it = wanted.contains(*it) ? std::next(it) : _failedTiles.erase(it);

    // The darkened picture is made once per tile and kept while the rows still show it.
    QHash<QString, QImage> pictures;
    if (!_picturesStale) {
        for (const ChatMapTileRow& row : _tiles->items()) {
            if (!row.image.isNull()) pictures.insert(row.placed.tile.id(), row.image);
        }
    }
    _picturesStale = false;
    std::vector<ChatMapTileRow> rows;
    rows.reserve(placed.size());
    QList<map::TileKey> toLoad;
    for (const map::PlacedTile& tile : placed) {
        const QString id = tile.tile.id();
        ChatMapTileRow row{tile, {}};
        if (auto raw = _raw.constFind(id); raw != _raw.constEnd()) {
            auto picture = pictures.find(id);
            if (picture == pictures.end()) picture = pictures.insert(id, shown(*raw));
            row.image = *picture;
        } else if (_loads.count(id) == 0 && !_failedTiles.contains(id)) {
            toLoad.append(tile.tile);
            // Entered before the load starts, so a second copy of the tile in this pass finds it
            // and queues nothing. The token sets this load apart from earlier ones for the same
            // tile.
            _loads[id] = Load{nullptr, ++_nextToken};
        }
        rows.push_back(std::move(row));
    }
    _tiles->setItems(std::move(rows));

    ChatMapTileSource* tiles = toLoad.isEmpty() ? nullptr : source();
    for (const map::TileKey& tile : toLoad) {
        const QString id = tile.id();
        auto load = _loads.find(id);
        if (load == _loads.end()) continue;
        const int token = load->second.token;
        if (!tiles) {
            // Without a source no tile can come: each fails, as an unreachable server's would.
            async::scheduleMicrotask(this, [this, tile, token] { tileArrived(tile, token, std::nullopt); });
            continue;
        }
        // An answer may come after the model is gone; the guarded pointer is null by then and the
        // answer is ignored.
        QPointer<ChatPointMapModel> self(this);
        std::unique_ptr<ChatMapTileLoad> handle =
            tiles->load(tile, [self, tile, token](std::optional<QImage> image) {
                if (self) self->tileArrived(tile, token, std::move(image));
            });
        // Looked up again because load() may run code that changes _loads. If the entry is gone or
        // has another token, the handle is dropped here, which stops the load.
        load = _loads.find(id);
        if (load != _loads.end() && load->second.token == token) load->second.handle = std::move(handle);
    }
}

void ChatPointMapModel::tileArrived(const map::TileKey& tile, int token, std::optional<QImage> image) {
    const QString id = tile.id();
    auto load = _loads.find(id);
    // Only the current load of a tile may answer. When a tile leaves the view and comes back, its
    // new load has a higher token, so an answer to the first one is ignored.
    if (load == _loads.end() || load->second.token != token) return;
    // The handle may be the caller of this callback: it is let go after the answer.
    std::unique_ptr<ChatMapTileLoad> finished = std::move(load->second.handle);
    _loads.erase(load);
    if (image && !image->isNull()) {
        // Stored before updateTiles runs, which would otherwise find the tile neither raw nor
        // loading and request it again.
        _raw.insert(id, *image);
        updateTiles();
        // Many tiles arriving in one frame change the flag once.
        if (!_loaded && !_loadedScheduled) {
            _loadedScheduled = true;
            async::scheduleFrameCallback(this, [this] {
                _loadedScheduled = false;
                if (_loaded) return;
                _loaded = true;
                _changes.publish();
            });
        }
    } else {
        // A failed tile is not requested again while it stays in view; leaving the view or a
        // reload forgets the failure.
        _failedTiles.insert(id);
        if (!_failed && !_failedScheduled) {
            _failedScheduled = true;
            async::scheduleFrameCallback(this, [this, reset = _resets] {
                _failedScheduled = false;
                // A failure from before a reload is not this layer's any more.
                if (_failed || reset != _resets) return;
                _failed = true;
                _changes.publish();
            });
        }
    }
    // Keeps the handle until the next turn, after the source's callback has returned. The shared
    // pointer keeps the lambda copyable, which a captured unique_ptr would not.
    async::postToNextTurn(this, [finished = std::shared_ptr<ChatMapTileLoad>(std::move(finished))] {});
}

// The token counter is not reset, so an answer still on its way from a dropped load cannot match
// one of the new loads.
void ChatPointMapModel::reload() {
    _failed = false;
    ++_resets;
    // Every tile again, including those that loaded: the tile layer starts over.
    _loads.clear();
    _raw.clear();
    _failedTiles.clear();
    _tiles->setItems({});
    updateTiles();
    _changes.publish();
}

// ---- gestures -----------------------------------------------------------------------------------

void ChatPointMapModel::press(double x, double y) {
    if (!gestures()) return;
    // A press catches a map that is still sliding.
    stopFling();
    const qint64 now = _services.clock ? _services.clock->now().toMSecsSinceEpoch() : 0;
    _pressAt = Sample{x, y, now};
    _samples = {*_pressAt};
    _moved = false;
    _dragZoom.reset();
}

void ChatPointMapModel::moveTo(double x, double y) {
    if (!gestures() || !_pressAt) return;
    const Sample last = _samples.empty() ? *_pressAt : _samples.back();
    // Moves within the slop are held back but not lost, as the first pan is measured from the
    // press. Once set, _moved stays until the next press or double click, so a drag that returns
    // to its start is still no tap.
    if (!_moved && std::hypot(x - _pressAt->x, y - _pressAt->y) <= kTapSlop) return;
    _moved = true;
    if (_dragZoom) {
        _dragZoom->dragged = true;
        // Measured from where the double click landed, not from the last move, so dragging back
        // restores the zoom. Dragging down zooms in, and half of kDragPixelsPerZoomLevel gives
        // half a level.
        moveViewport(_viewport.zoomedAround(_dragZoom->zoom + (y - _dragZoom->y) / kDragPixelsPerZoomLevel,
                                            _dragZoom->x, _dragZoom->y));
        return;
    }
    const qint64 now = _services.clock ? _services.clock->now().toMSecsSinceEpoch() : 0;
    _samples.push_back({x, y, now});
    while (_samples.size() > 2 && now - _samples.front().ms > kVelocityWindowMs) _samples.erase(_samples.begin());
    moveViewport(_viewport.panned(x - last.x, y - last.y));
}

void ChatPointMapModel::release(double x, double y) {
    if (!gestures() || !_pressAt) return;
    // The release counts as the last move. It has to come before _pressAt is reset, because moveTo
    // ignores moves without a press.
    moveTo(x, y);
    _pressAt.reset();
    if (const std::optional<DragZoom> zoom = std::exchange(_dragZoom, std::nullopt)) {
        // Goes to the next whole level: 15.4 becomes 16, and 16 becomes 17. The 1e-9 makes a zoom
        // that rounding left a hair below 16 count as 16.
        if (!zoom->dragged) moveViewport(_viewport.zoomedAround(std::floor(zoom->zoom + 1e-9) + 1, zoom->x, zoom->y));
        return;
    }
    if (!_moved || _samples.size() < 2 || !_services.clock) return;
    const Sample& first = _samples.front();
    const Sample& last = _samples.back();
    // The speed is the average over the samples kept: 30 pixels in 50 ms are 600 per second and
    // start a fling, while 10 pixels in 50 ms are 200 and leave the map at rest.
    const double seconds = double(last.ms - first.ms) / 1000.0;
    // Samples from a single millisecond give no speed, and dividing by their time would not be
    // finite.
    if (seconds <= 0) return;
    const double vx = (last.x - first.x) / seconds;
    const double vy = (last.y - first.y) / seconds;
    if (std::hypot(vx, vy) < kFlingMinSpeed) return;
    _flingX = vx;
    _flingY = vy;
    _flingMs = _services.clock->now().toMSecsSinceEpoch();
    _flingTimer = _services.clock->createPeriodicTimer(kFlingStep, [this] { flingStep(); });
}

// Works from the time that really passed, so a late tick covers the distance it missed. After 16
// ms at 1000 pixels per second the decay is about 0.952: the map moves about 15.6 pixels and the
// speed falls to about 952.
void ChatPointMapModel::flingStep() {
    const qint64 now = _services.clock->now().toMSecsSinceEpoch();
    const double ms = double(now - _flingMs);
    _flingMs = now;
    if (ms <= 0) return;
    const double decay = std::exp(-ms / kFlingDecayMs);
    // The distance covered while the speed fell from v to v·decay.
    const double travelled = kFlingDecayMs / 1000.0 * (1 - decay);
    const double dx = _flingX * travelled;
    const double dy = _flingY * travelled;
    _flingX *= decay;
    _flingY *= decay;
    if (std::hypot(_flingX, _flingY) < kFlingStopSpeed) stopFling();
    moveViewport(_viewport.panned(dx, dy));
}

void ChatPointMapModel::stopFling() {
    if (_flingTimer) _flingTimer->cancel();
    _flingTimer.reset();
}

void ChatPointMapModel::click(double x, double y) {
    // _moved outlives the release, so the click that ends a drag picks nothing.
    if (!gestures() || !_pickable || _moved) return;
    // On a map panned across the date line this longitude can lie outside ±180; 190, for example,
    // is normalized to −170 before the point is made.
    const map::GeoPoint at = map::unproject(_viewport.toWorld(x, y));
    const std::optional<ChatMapPoint> point =
        ChatMapPoint::fromCoordinates(at.latitude, map::normalizeLongitude(at.longitude));
    if (point) emit picked(point->content());
}

void ChatPointMapModel::doubleClick(double x, double y) {
    if (!gestures()) return;
    stopFling();
    if (_pressAt) {
        // The release decides: a drag zooms with it, none zooms in one level.
        _dragZoom = DragZoom{x, y, _viewport.zoom(), false};
        _samples.clear();
        _moved = false;
        return;
    }
    moveViewport(_viewport.zoomedAround(std::floor(_viewport.zoom() + 1e-9) + 1, x, y));
}

// Returns whether the key was used. Arrows look in their own direction by panning the content the
// other way: Left moves it to the right. Zoom keys keep the middle of the view in place.
bool ChatPointMapModel::key(int key) {
    if (!gestures()) return false;
    const double centreX = _viewport.width() / 2;
    const double centreY = _viewport.height() / 2;
    switch (key) {
    case Qt::Key_Left:
        moveViewport(_viewport.panned(kKeyPanStep, 0));
        return true;
    case Qt::Key_Right:
        moveViewport(_viewport.panned(-kKeyPanStep, 0));
        return true;
    case Qt::Key_Up:
        moveViewport(_viewport.panned(0, kKeyPanStep));
        return true;
    case Qt::Key_Down:
        moveViewport(_viewport.panned(0, -kKeyPanStep));
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        moveViewport(_viewport.zoomedAround(std::floor(_viewport.zoom() + 1e-9) + 1, centreX, centreY));
        return true;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        // The mirror of zooming in: 15.4 becomes 15, and 16 becomes 15 as well.
        moveViewport(_viewport.zoomedAround(std::ceil(_viewport.zoom() - 1e-9) - 1, centreX, centreY));
        return true;
    default:
        return false;
    }
}

void ChatPointMapModel::wheel(double angleDelta, double x, double y) {
    if (!gestures() || angleDelta == 0 || !std::isfinite(angleDelta)) return;
    stopFling();
    // A notch of 120 is half a level, so a finer step of 60 is a quarter. The viewport keeps the
    // sum within 1 to 19.
    moveViewport(_viewport.zoomedAround(_viewport.zoom() + angleDelta / kWheelNotch * kZoomPerNotch, x, y));
}

void ChatPointMapModel::pinchStarted(double x, double y) {
    if (!gestures()) return;
    stopFling();
    // Kept for the whole pinch as the zoom that each update starts from.
    _pinchZoom = _viewport.zoom();
    _pinchX = x;
    _pinchY = y;
}

void ChatPointMapModel::pinchUpdated(double scale, double x, double y) {
    if (!gestures() || !(scale > 0) || !std::isfinite(scale)) return;
    // Moving fingers pan; spreading them zooms about where they are.
    map::Viewport next = _viewport.panned(x - _pinchX, y - _pinchY);
    _pinchX = x;
    _pinchY = y;
    // The scale is added to the zoom at the start of the pinch, as adding it to the current one
    // would count it again with each update. From zoom 10, a scale of 2 gives 11 and 0.5 gives 9.
    moveViewport(next.zoomedAround(_pinchZoom + std::log2(scale), x, y));
}

// ---- attribution --------------------------------------------------------------------------------

void ChatPointMapModel::openAttribution() {
    const QUrl address = _services.attributionUrl;
    bool opened = false;
    if (address.isValid() && !address.scheme().isEmpty() && _services.launcher) {
        try {
            opened = _services.launcher->open(address);
        } catch (const std::exception& error) {
            qWarning() << "the map's attribution page could not be opened:" << error.what();
        }
    }
    // An unusable address, a missing launcher, a refusal and an exception all lead here, where the
    // address is shown as text instead.
    if (opened || !_services.messenger) return;
    QString shownAddress = address.toString(QUrl::RemoveScheme);
    // Removing the scheme leaves the two slashes before the host, which are cut for reading.
    if (shownAddress.startsWith(QLatin1String("//"))) shownAddress.remove(0, 2);
    _services.messenger->showSnackBar(chat_map_texts::creditsAt + shownAddress + QStringLiteral("."));
}

}  // namespace trivalo::conversations
