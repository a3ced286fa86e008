/*
 * Drives the map model without QML or network: the fixture supplies a fake clock, tile sources
 * that answer on demand, a recording launcher and a messenger. A map is built as QML would build
 * it, then sized and given a frame, after which it is ready. New parameters and the loaded and
 * failed flags take effect only after a frame, so tests look both before and after one. Gestures
 * and viewport moves act at once, and so do the tile loads they start or abort.
 */
#include "features/conversations/presentation/location/map/chat_point_map_model.h"

#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/platform/url_launcher.h"
#include "fake_tile_source.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace trivalo::conversations {
namespace {

using testing::FakeTileSource;
using testing::FakeTileSources;

const QString saoPaulo = QStringLiteral("geo:-23.561620,-46.656020");
const QString saoPauloNamed = QStringLiteral("geo:-23.561620,-46.656020;label=Caf%C3%A9%20Central");
const QString lisbon = QStringLiteral("geo:38.722252,-9.139337");
// Above the highest latitude the square world can show, about 85.0511.
const QString farNorth = QStringLiteral("geo:89.900000,10.000000");

class RecordingLauncher final : public platform::UrlLauncher {
public:
    // What opening reports back; the address is recorded either way, so a refused attempt counts
    // too.
    bool answer = true;
    QList<QUrl> opened;
    bool open(const QUrl& address) override {
        opened.append(address);
        return answer;
    }
};

// Counts a signal's emissions and keeps the points picked.
struct Spy {
    int count = 0;
    QStringList texts;
};

// The model is the context object, so the connection ends with it, while the shared spy stays
// readable in the test.
std::shared_ptr<Spy> spyOn(ChatPointMapModel* model, void (ChatPointMapModel::*signal)()) {
    auto spy = std::make_shared<Spy>();
    QObject::connect(model, signal, model, [spy] { ++spy->count; });
    return spy;
}

// Separate from the function above because this signal carries the picked text.
std::shared_ptr<Spy> spyOnPicks(ChatPointMapModel* model) {
    auto spy = std::make_shared<Spy>();
    QObject::connect(model, &ChatPointMapModel::picked, model, [spy](const QString& content) {
        ++spy->count;
        spy->texts.append(content);
    });
    return spy;
}

class ChatPointMapModelTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    FakeTileSources sources;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // Built from the clock, so it must stay declared after it.
    navigation::Messenger messenger{clock};

    // The clock and the messenger are handed over as plain pointers into the fixture, so a model
    // must not outlive the test that made it.
    ChatPointMapModel::Services services(QUrl attribution = QUrl(QStringLiteral("https://credits.example.org/copyright"))) {
        ChatPointMapModel::Services made;
        made.makeTiles = sources.factory();
        made.clock = &clock;
        made.launcher = launcher;
        made.attributionUrl = std::move(attribution);
        made.messenger = &messenger;
        return made;
    }

    // A map as QML makes it: the first values given while it is built, then its size and the frame
    // that makes it ready.
    std::unique_ptr<ChatPointMapModel> shownMap(const QString& content, int revision = 0, bool pickable = false,
                                                bool preview = false) {
        // Values set between the two construction calls count as the first placement, not as a
        // change. The size has to come before the frame, since a map without one does not get
        // ready.
        auto model = std::make_unique<ChatPointMapModel>(services());
        model->classBegin();
        model->setPointContent(content);
        model->setRevision(revision);
        model->setPickable(pickable);
        model->setPreview(preview);
        model->componentComplete();
        model->setViewSize(330, 200);
        frame();
        return model;
    }

    // Runs queued work, then the callbacks waiting for a frame, then whatever those queued in
    // turn.
    void frame() {
        clock.pump();
        async::flushFrameCallbacks();
        clock.pump();
    }

    // The source of the map made last; with several maps in a test the earlier ones are not
    // reached, and before the first map there is none.
    FakeTileSource& tiles() { return *sources.made.back(); }

    static QStringList visibleSources(const ChatPointMapModel& model) {
        QStringList ids;
        for (const map::PlacedTile& tile : model.viewport().visibleTiles()) {
            // A wide view repeats columns, and each source tile is loaded once however often it is
            // drawn. Sorting makes the lists comparable.
            if (!ids.contains(tile.tile.id())) ids.append(tile.tile.id());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

void expectCentre(const ChatPointMapModel& model, double latitude, double longitude, double zoom) {
    const map::GeoPoint centre = map::unproject(model.viewport().centre());
    EXPECT_NEAR(centre.latitude, latitude, 1e-6);
    EXPECT_NEAR(centre.longitude, longitude, 1e-6);
    EXPECT_DOUBLE_EQ(model.zoom(), zoom);
}

TEST_F(ChatPointMapModelTest, FirstPlacementShowsThePointCloseOrTheWholeWorld) {
    auto world = shownMap(QString());
    // No point gives the whole world, centred a little north of the equator.
    expectCentre(*world, 12.0, 0.0, 1.5);
    EXPECT_FALSE(world->markerShown());

    auto point = shownMap(saoPaulo);
    expectCentre(*point, -23.56162, -46.65602, 16);
    EXPECT_TRUE(point->markerShown());
    // The point sits in the middle of the view: 330 / 2 and 200 / 2.
    EXPECT_NEAR(point->markerX(), 165, 1e-6);
    EXPECT_NEAR(point->markerY(), 100, 1e-6);

    // Beyond the square world the point is drawn on its edge; its text keeps the latitude.
    auto north = shownMap(farNorth);
    expectCentre(*north, map::kMaxLatitude, 10, 16);
    EXPECT_NEAR(north->displayedPoint()->latitude, 85.0511, 1e-4);
    EXPECT_EQ(north->pointContent(), farNorth);
}

TEST_F(ChatPointMapModelTest, NewParametersMoveTheMapAfterTheFrame) {
    struct Case {
        const char* name;
        QString from;
        QString to;
        int revisionStep;
        double latitude;
        double longitude;
        double zoom;  // after the user zoomed out to 5
    };
    // A first point or a raised revision closes in to 16, and a move between points keeps the
    // user's 5. Even a new name alone brings the map back to the point, since the pan and zoom
    // below had moved the centre away.
    const Case cases[] = {
        {"a point arrives", QString(), saoPaulo, 0, -23.56162, -46.65602, 16},
        {"the point moves, zoom kept", saoPaulo, lisbon, 0, 38.722252, -9.139337, 5},
        {"only the name changes", saoPaulo, saoPauloNamed, 0, -23.56162, -46.65602, 5},
        {"a raised revision closes in", saoPaulo, saoPaulo, 1, -23.56162, -46.65602, 16},
        {"the point goes", saoPaulo, QString(), 0, 12.0, 0.0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = shownMap(c.from);
        model->moveViewport(model->viewport().panned(70, -30).zoomedAround(5, 10, 10));
        model->setPointContent(c.to);
        model->setRevision(model->revision() + c.revisionStep);
        // The setters only note the change. Content and revision can therefore arrive one after
        // the other and still cause a single move.
        EXPECT_DOUBLE_EQ(model->zoom(), 5) << "moved before the frame";
        frame();
        expectCentre(*model, c.latitude, c.longitude, c.zoom);
    }
}

TEST_F(ChatPointMapModelTest, UnchangedParametersOrAMapNotReadyYetDoNotMove) {
    auto model = shownMap(saoPaulo);
    const map::Viewport panned = model->viewport().panned(50, 50);
    model->moveViewport(panned);
    // Going to another point and back within one frame is no change: the values are compared when
    // the frame comes, so the user's pan survives.
    model->setPointContent(lisbon);
    model->setPointContent(saoPaulo);
    frame();
    EXPECT_EQ(model->viewport(), panned);

    // Before its first frame with a size the map is not ready: the update is dropped.
    auto early = std::make_unique<ChatPointMapModel>(services());
    early->setPointContent(lisbon);
    frame();
    EXPECT_FALSE(early->ready());
    expectCentre(*early, 12.0, 0.0, 1.5);
    // Becoming ready does not replay the dropped move, so the world view stays.
    early->setViewSize(330, 200);
    frame();
    EXPECT_TRUE(early->ready());
    expectCentre(*early, 12.0, 0.0, 1.5);
}

TEST_F(ChatPointMapModelTest, ATapPicksTheTappedPlaceWithItsLongitudeWithinTheWorld) {
    auto model = shownMap(QString(), 0, true);
    auto picked = spyOnPicks(model.get());
    // Panned east across the date line: the centre is at longitude 190.
    model->moveViewport(model->viewport().centredOn(map::project({10, 190}), 6));
    // The middle of the view, hence the centre itself: longitude 190 is written as 190 - 360 =
    // -170, with six decimals.
    model->click(165, 100);
    ASSERT_EQ(picked->count, 1);
    EXPECT_EQ(picked->texts.at(0), QStringLiteral("geo:10.000000,-170.000000"));

    // A press that became a drag is no tap.
    model->press(100, 100);
    // Forty pixels are enough to make the press a drag, and the click that follows its release is
    // swallowed.
    model->moveTo(140, 100);
    model->release(140, 100);
    model->click(140, 100);
    EXPECT_EQ(picked->count, 1);

    for (const bool preview : {true, false}) {
        // The first turn is a preview that was never pickable; the second is a full map made
        // pickable and then switched off, so the flag has to be read at the time of the tap.
        auto other = shownMap(saoPaulo, 0, !preview, preview);
        if (!preview) other->setPickable(false);
        auto none = spyOnPicks(other.get());
        other->click(165, 100);
        EXPECT_EQ(none->count, 0) << preview;
    }
}

TEST_F(ChatPointMapModelTest, PreviewsTakeNoGesturesAndShortenTheirCredits) {
    auto preview = shownMap(saoPaulo, 0, false, true);
    const map::Viewport before = preview->viewport();
    preview->press(10, 10);
    preview->moveTo(100, 100);
    preview->release(100, 100);
    preview->wheel(240, 50, 50);
    preview->doubleClick(50, 50);
    preview->pinchStarted(50, 50);
    preview->pinchUpdated(2, 60, 60);
    EXPECT_EQ(preview->viewport(), before);
    EXPECT_EQ(preview->attributionText(), QStringLiteral("© OpenStreetMap"));
    // Only the visible text is shortened; screen readers still get the full credit.
    EXPECT_EQ(preview->attributionAccessibleName(), QStringLiteral("© OpenStreetMap contributors"));

    auto map = shownMap(saoPaulo);
    EXPECT_EQ(map->attributionText(), QStringLiteral("© OpenStreetMap contributors"));
    // 240 wheel units make one level, so turning back by that much goes from 16 to 15.
    map->wheel(-240, 165, 100);
    EXPECT_DOUBLE_EQ(map->zoom(), 15);
    // With no press held, a double click zooms in at once.
    map->doubleClick(165, 100);
    EXPECT_DOUBLE_EQ(map->zoom(), 16);
    // Ten more levels would pass the limit, so the zoom stops at 19.
    for (int i = 0; i < 10; ++i) map->doubleClick(165, 100);
    EXPECT_DOUBLE_EQ(map->zoom(), 19);
}

TEST_F(ChatPointMapModelTest, AHeldDoubleTapZoomsWithItsDragAndKeysPanAndZoom) {
    auto map = shownMap(saoPaulo);
    ASSERT_DOUBLE_EQ(map->zoom(), 16);
    // Second press held: nothing happens until it moves or lets go.
    map->press(165, 100);
    // While the button is down this can still become a drag, so the decision is left to the next
    // move or release.
    map->doubleClick(165, 100);
    EXPECT_DOUBLE_EQ(map->zoom(), 16);
    // Two levels' worth of pixels upwards: 16 - 2 = 14.
    map->moveTo(165, 100 - ChatPointMapModel::kDragPixelsPerZoomLevel * 2);
    EXPECT_DOUBLE_EQ(map->zoom(), 14) << "dragging up zooms out";
    // One level's worth below the press: 16 + 1 = 17.
    map->moveTo(165, 100 + ChatPointMapModel::kDragPixelsPerZoomLevel);
    EXPECT_DOUBLE_EQ(map->zoom(), 17);
    map->release(165, 100 + ChatPointMapModel::kDragPixelsPerZoomLevel);
    EXPECT_DOUBLE_EQ(map->zoom(), 17) << "no extra level after a drag";
    // Let go in place: one level in.
    map->press(165, 100);
    // No move came in between, so the release counts as a plain double tap: 17 + 1 = 18.
    map->doubleClick(165, 100);
    map->release(165, 100);
    EXPECT_DOUBLE_EQ(map->zoom(), 18);

    const map::Viewport before = map->viewport();
    EXPECT_TRUE(map->key(Qt::Key_Left));
    EXPECT_LT(map->viewport().centre().u, before.centre().u) << "the west comes into view";
    EXPECT_TRUE(map->key(Qt::Key_Right));
    // Left and right use the same step, so one undoes the other.
    EXPECT_DOUBLE_EQ(map->viewport().centre().u, before.centre().u);
    EXPECT_TRUE(map->key(Qt::Key_Minus));
    EXPECT_DOUBLE_EQ(map->zoom(), 17);
    EXPECT_TRUE(map->key(Qt::Key_Plus));
    EXPECT_DOUBLE_EQ(map->zoom(), 18);
    // False means the key was not used; a preview answers so even for the zoom keys.
    EXPECT_FALSE(map->key(Qt::Key_A));
    auto preview = shownMap(saoPaulo, 0, false, true);
    EXPECT_FALSE(preview->key(Qt::Key_Plus));
}

TEST_F(ChatPointMapModelTest, AFastReleaseFlingsTheMapUntilItComesToRest) {
    auto model = shownMap(saoPaulo);
    const double startU = model->viewport().centre().u;
    model->press(200, 100);
    // Five steps of 20 px every 10 ms make a steady 2 px per ms. The time must advance between
    // moves, or there would be no speed to fling with. Dragging left brings the east into view, so
    // u grows.
    for (int step = 1; step <= 5; ++step) {
        clock.advance(std::chrono::milliseconds(10));
        model->moveTo(200 - step * 20, 100);
    }
    const double releasedU = model->viewport().centre().u;
    EXPECT_GT(releasedU, startU);
    model->release(100, 100);
    clock.advance(std::chrono::milliseconds(200));
    const double glidingU = model->viewport().centre().u;
    EXPECT_GT(glidingU, releasedU);
    // Long enough for the glide to run out; the further second shows that it has really stopped.
    clock.advance(std::chrono::seconds(5));
    const double restU = model->viewport().centre().u;
    clock.advance(std::chrono::seconds(1));
    EXPECT_DOUBLE_EQ(model->viewport().centre().u, restU);
    // A glide that kept its timer would go on waking the app for a map at rest.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(ChatPointMapModelTest, ASettledMapLoadsExactlyItsVisibleTilesAndDropsThoseThatLeave) {
    auto model = shownMap(saoPaulo);
    ASSERT_EQ(sources.made.size(), 1u);
    QStringList asked = tiles().requested;
    std::sort(asked.begin(), asked.end());
    // Nothing beyond the view is fetched in advance, and no tile is asked for twice.
    EXPECT_EQ(asked, visibleSources(*model));
    EXPECT_EQ(model->loadingTiles(), visibleSources(*model));

    // Far to the east nothing of the first view is left: every load still running is aborted.
    const QStringList before = tiles().waiting();
    // 4000 px are more than fifteen tiles, far more than the 330 px view, so the two views share
    // none. No frame is run: loads follow the viewport at once.
    model->moveViewport(model->viewport().panned(-4000, 0));
    QStringList aborted = tiles().aborted;
    std::sort(aborted.begin(), aborted.end());
    EXPECT_EQ(aborted, before);
    EXPECT_EQ(model->loadingTiles(), visibleSources(*model));
    for (const QString& id : before) EXPECT_FALSE(tiles().waiting().contains(id)) << id.toStdString();

    // Loaded tiles that leave go too: coming back loads them again.
    tiles().answerAll(&FakeTileSource::tileImage);
    // Taken after the answers, so these tiles were loaded and not merely waiting; asking for them
    // again shows that tiles out of view are not kept.
    const QStringList shown = visibleSources(*model);
    model->moveViewport(model->viewport().panned(4000, 0));
    model->moveViewport(model->viewport().panned(-4000, 0));
    QStringList again = tiles().waiting();
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, shown);
}

TEST_F(ChatPointMapModelTest, TheFlagsChangeOnceAfterTheFrameHoweverManyTilesCome) {
    // The spies are connected after the map is shown, so they count only what the answers cause.
    auto model = shownMap(saoPaulo);
    auto loaded = spyOn(model.get(), &ChatPointMapModel::loadedChanged);
    auto failed = spyOn(model.get(), &ChatPointMapModel::failedChanged);
    EXPECT_TRUE(model->loadingShown());
    const QStringList waiting = tiles().waiting();
    // Two tiles will succeed and the rest fail, so at least three are needed to raise both flags.
    ASSERT_GE(waiting.size(), 3);

    // The key given here only shapes the picture; the waiting id decides which tile is answered.
    tiles().answer(waiting[0], FakeTileSource::tileImage({16, 0, 0}));
    tiles().answer(waiting[1], FakeTileSource::tileImage({16, 0, 0}));
    EXPECT_FALSE(model->loaded()) << "set only after the frame";
    for (int i = 2; i < waiting.size(); ++i) tiles().answer(waiting[i], std::nullopt);
    EXPECT_FALSE(model->failed());
    frame();
    EXPECT_TRUE(model->loaded());
    // Both flags can hold together: some tiles are shown while others are missing.
    EXPECT_TRUE(model->failed());
    EXPECT_FALSE(model->loadingShown());
    EXPECT_EQ(loaded->count, 1);
    EXPECT_EQ(failed->count, 1);
    const auto& rows = model->tileRows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ChatMapTileRow& row) { return !row.image.isNull(); }), 2);

    // A reload clears the failure, asks for every tile again and keeps `loaded`.
    const int askedBefore = int(tiles().requested.size());
    // The failure clears without waiting for a frame, and tiles that had arrived are requested
    // again as well.
    model->reload();
    EXPECT_FALSE(model->failed());
    EXPECT_TRUE(model->loaded());
    EXPECT_EQ(int(tiles().requested.size()), askedBefore + int(visibleSources(*model).size()));
    QStringList reloading = tiles().waiting();
    std::sort(reloading.begin(), reloading.end());
    EXPECT_EQ(reloading, visibleSources(*model));
    frame();
    // Unanswered loads are not failures, so the frame leaves the flag down.
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(loaded->count, 1);
}

TEST_F(ChatPointMapModelTest, EveryTileFailingTradesTheLoadingNoticeForTheReloadButton) {
    // Set before the map is made, so that its very first loads already fail.
    sources.responder = [](const map::TileKey&) { return std::optional<QImage>(); };
    auto model = shownMap(QString());
    frame();
    EXPECT_TRUE(model->failed());
    EXPECT_FALSE(model->loaded());
    EXPECT_FALSE(model->loadingShown());
    const int asked = int(tiles().requested.size());
    model->reload();
    // Nothing was ever loaded, so the notice comes back as soon as the reload starts.
    EXPECT_TRUE(model->loadingShown());
    frame();
    EXPECT_TRUE(model->failed());
    EXPECT_EQ(int(tiles().requested.size()), 2 * asked);
}

TEST_F(ChatPointMapModelTest, DarkTilesGoThroughTheMatrixAndBackWhenTheThemeChanges) {
    auto model = shownMap(saoPaulo);
    QImage white(256, 256, QImage::Format_ARGB32);
    white.fill(Qt::white);
    tiles().answerAll([&white](const map::TileKey&) { return white; });
    EXPECT_EQ(model->tileRows().front().image.pixel(5, 5), qRgb(255, 255, 255));
    // The rows are redrawn from the tiles already held, without a frame or a new request, and
    // switching back returns the exact light pixels.
    model->setDark(true);
    EXPECT_EQ(model->tileRows().front().image.pixel(5, 5), qRgb(0, 0, 0));
    model->setDark(false);
    EXPECT_EQ(model->tileRows().front().image.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(sources.made.size(), 1u) << "one source per map";
}

TEST_F(ChatPointMapModelTest, TheCreditsOpenTheirPageOrSayWhereItIs) {
    auto model = shownMap(saoPaulo);
    model->openAttribution();
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(launcher->opened[0], QUrl(QStringLiteral("https://credits.example.org/copyright")));
    EXPECT_FALSE(messenger.visible());

    launcher->answer = false;
    model->openAttribution();
    // The message leaves out the scheme, so the address reads as text a person can type.
    EXPECT_EQ(messenger.text(), QStringLiteral("Os créditos estão em credits.example.org/copyright."));
    // Clears the first message, so that the one checked at the end can only come from the next
    // model.
    messenger.clearAll();

    // Built without the QML steps or a size, as opening the credits needs neither.
    ChatPointMapModel unparsable(services(QUrl(QStringLiteral("not an address"))));
    unparsable.openAttribution();
    // Still the two attempts from before: an address that cannot be used goes straight to the
    // message and never reaches the launcher.
    EXPECT_EQ(launcher->opened.size(), 2);
    EXPECT_TRUE(messenger.visible());
}

}  // namespace
}  // namespace trivalo::conversations
