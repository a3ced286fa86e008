// Panning and zooming the point map of a details page (790 × 620, software-rendered) over tiles
// that are all at hand: every tile the view asks for arrives on the next turn, decoded, as from a
// warm cache. Each frame is one step of the gesture, the tiles it makes the model place, load and
// drop, and the frame rendered. The counters give the median, 95th percentile and worst frame
// (target: p95 of 16 ms or less) and how many tiles were asked for.
#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/location/map/chat_point_map_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;

// Tiles made once per address and handed out again, each on the turn after it was asked for.
class WarmTiles final : public ChatMapTileSource {
public:
    explicit WarmTiles(int& asked) : _asked(asked) {}

    std::unique_ptr<ChatMapTileLoad> load(const map::TileKey& tile, Done done) override {
        ++_asked;
        auto live = std::make_shared<bool>(true);
        QImage image = picture(tile);
        async::postToNextTurn([live, done = std::move(done), image] {
            if (*live) done(image);
        });
        return std::make_unique<Load>(live);
    }

private:
    struct Load final : ChatMapTileLoad {
        explicit Load(std::shared_ptr<bool> live) : live(std::move(live)) {}
        ~Load() override { *live = false; }
        std::shared_ptr<bool> live;
    };

    QImage picture(const map::TileKey& tile) {
        const QString id = tile.id();
        auto found = _cache.find(id);
        if (found != _cache.end()) return *found;
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(QColor(40 + (tile.x * 37 + tile.z * 11) % 180, 40 + (tile.y * 53 + tile.z * 7) % 180,
                          60 + (tile.z * 29 + tile.x + tile.y) % 160));
        return *_cache.insert(id, image);
    }

    int& _asked;
    QHash<QString, QImage> _cache;
};

const char* kMapQml = R"(
import QtQuick
import Trivalo.Conversations
ChatPointMap {
    pointContent: "geo:-23.561620,-46.656020"
    mapEnabled: true
}
)";

double at(const std::vector<double>& sorted, double fraction) {
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, std::size_t(fraction * double(sorted.size())))];
}

void BM_PanAndZoomOverWarmTiles(benchmark::State& state) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    int asked = 0;
    int owner = 0;
    ChatPointMapModel::setSharedServices(&owner, [&asked] {
        ChatPointMapModel::Services services;
        services.makeTiles = [&asked] { return std::make_unique<WarmTiles>(asked); };
        services.clock = &async::systemClock();
        return services;
    });
    theme::ThemeBridge bridge(async::systemClock());
    const auto layout = theme::TrivaloUiLayout::graphiteCopper;
    bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
    bridge.setMode(state.range(0) ? theme::ThemeMode::dark : theme::ThemeMode::light);
    theme::ThemeBridge::setShared(&bridge);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(790, 620);
    window.show();

    std::vector<double> frames;
    for (auto _ : state) {
        QQmlComponent component(&engine);
        component.setData(kMapQml, QUrl(QStringLiteral("qrc:/chat-point-map-benchmark.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto* map = qobject_cast<QQuickItem*>(object.get());
        if (!map) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            break;
        }
        map->setParentItem(window.contentItem());
        map->setSize(QSizeF(790, 620));
        ChatPointMapModel* model = nullptr;
        // The first tiles come and fade in before the gesture starts.
        for (int warm = 0; warm < 30; ++warm) {
            QCoreApplication::processEvents();
            async::flushFrameCallbacks();
            window.grabWindow();
            if (!model) model = map->findChild<ChatPointMapModel*>();
        }
        if (!model) {
            state.SkipWithError("the map made no model");
            break;
        }
        frames.clear();
        QElapsedTimer timer;
        for (int frame = 0; frame < 300; ++frame) {
            timer.start();
            if (frame < 150) {
                // A drag to the south-east and back, 24 pixels a frame.
                const double step = frame < 75 ? 24 : -24;
                model->moveTo(0, 0);
                model->moveViewport(model->viewport().panned(step, step / 2));
            } else {
                // A pinch out and in again around the middle, a tenth of a level a frame.
                const double step = frame < 225 ? -0.1 : 0.1;
                model->moveViewport(model->viewport().zoomedAround(model->zoom() + step, 395, 310));
            }
            QCoreApplication::processEvents();
            async::flushFrameCallbacks();
            window.grabWindow();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = at(frames, 0.5);
    state.counters["p95_ms"] = at(frames, 0.95);
    state.counters["worst_ms"] = frames.empty() ? 0.0 : frames.back();
    state.counters["within_target"] = at(frames, 0.95) <= 16 ? 1 : 0;
    state.counters["tiles_asked"] = double(asked);
    theme::ThemeBridge::setShared(nullptr);
    ChatPointMapModel::clearSharedServices(&owner);
}

BENCHMARK(BM_PanAndZoomOverWarmTiles)->Arg(0)->Arg(1)->ArgName("dark")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
