/*
 * Tests the catalogue that lists screens and windows and turns a chosen one into a capture request
 * good for one use. The first fixture passes in two coroutines for the engine, one that lists and
 * one that captures; tests fill `listed`, step in through `duringListing` and read back
 * `captures`. A request is prepared first and touches the engine only when captured: it lists
 * again, looks for the chosen source and then asks for the stream. The last test builds the
 * catalogue without coroutines of its own and checks the arguments that reach the fake engine.
 */
#include "features/calls/data/call_screen_capture.h"

#include "quorvel/quorvel_media_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using quorvel::DesktopCapturerSourceNative;
using quorvel::DesktopSourcePtr;
using quorvel::EncodableList;
using quorvel::EncodableMap;
using quorvel::EncodableValue;
using quorvel::SourceType;
using Reply = quorvel::FakeQuorvelEngine::Reply;
using Kind = CallScreenSourceKind;

DesktopSourcePtr source(const QString& id, const QString& name, SourceType type = SourceType::Window) {
    return std::make_shared<DesktopCapturerSourceNative>(id, name, type, std::nullopt);
}

// No share is running in this state. Each prepare call below passes it, so the results differ only
// through the selection, the listing and the current check.
CallScreenState idleState() {
    return CallScreenState{CallScreenContext(QStringLiteral("0123456789abcdef01234567"),
                                             QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"),
                                             QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), 7, 2),
                           0, CallScreenShareStatus::idle, std::nullopt};
}

// Capture goes on only if a listed source has this id, name and kind together, so the cases below
// change one of them at a time.
const CallScreenCaptureSelection editor{QStringLiteral("window:42"), QStringLiteral("Editor"), Kind::window, false};

// An engine whose listing the test sets, and which keeps what capture asked of it.
class CaptureCatalogTest : public quorvel::QuorvelTest {
protected:
    CaptureCatalogTest() {
        catalog = CallScreenCaptureCatalog::create({
            [this](std::vector<SourceType> types) -> QCoro::Task<std::vector<DesktopSourcePtr>> {
                askedTypes = types;
                ++listings;
                // Runs inside the listing, before its result is returned, so a test can cancel or
                // turn `current` false while capture is still waiting. The check is needed because
                // calling an empty std::function throws.
                if (duringListing) duringListing();
                co_return listed;
            },
            [this](EncodableMap constraints) -> QCoro::Task<quorvel::MediaStreamPtr> {
                // Recorded on entry, so an empty `captures` proves that a request stopped before
                // it reached the engine.
                captures.push_back(std::move(constraints));
                quorvel::MediaStreamPtr captured = stream;
                co_return captured;
            },
        });
    }

    // Success becomes the text "ok", so a table can hold good and bad outcomes in one column.
    QString failureOf(std::exception_ptr error) { return error ? exceptionText(error) : QStringLiteral("ok"); }

    std::shared_ptr<CallScreenCaptureCatalog> catalog;
    std::vector<DesktopSourcePtr> listed;
    std::vector<SourceType> askedTypes;
    std::function<void()> duringListing;
    int listings = 0;
    std::vector<EncodableMap> captures;
    quorvel::MediaStreamPtr stream = std::make_shared<quorvel::MediaStreamNative>(QStringLiteral("d1"), QStringLiteral("local"));
    bool current = true;
};

TEST_F(CaptureCatalogTest, ListsScreensAndWindowsInTheEngineOrderAndNamesTheUnnamed) {
    // A screen stands between two windows, so a result grouped by kind would fail the order check.
    listed = {source("window:7", "Terminal"), source("screen:0", "", SourceType::Screen), source("window:9", "")};
    auto outcome = run(catalog->sources());
    ASSERT_TRUE(outcome->value) << outcome->failure().toStdString();
    EXPECT_EQ(askedTypes, (std::vector<SourceType>{SourceType::Screen, SourceType::Window}));
    // The Screen type turns into Kind::display, and an empty name gets the fallback text while the
    // id stays as it was: "screen:0" with no name becomes "screen:0", "Fonte sem nome".
    const std::vector<CallScreenCaptureSelection> expected{
        {"window:7", "Terminal", Kind::window, false},
        {"screen:0", "Fonte sem nome", Kind::display, false},
        {"window:9", "Fonte sem nome", Kind::window, false},
    };
    EXPECT_EQ(*outcome->value, expected);
}

// Ids must be unique over the whole listing, not per type: "0" as a screen and "0" as a window
// collide. One bad entry also drops the good ones, since a selection could not be matched to a
// single source later.
TEST_F(CaptureCatalogTest, AnEmptyOrRepeatedIdFailsTheWholeListing) {
    const struct {
        const char* name;
        std::vector<DesktopSourcePtr> sources;
    } cases[] = {
        {"empty id", {source("window:1", "A"), source("", "B")}},
        {"repeated id", {source("window:1", "A"), source("screen:0", "S", SourceType::Screen), source("window:1", "C")}},
        {"same id as screen and window", {source("0", "A", SourceType::Screen), source("0", "A")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listed = c.sources;
        auto outcome = run(catalog->sources());
        EXPECT_EQ(failureOf(outcome->error), "Ambiguous screen source");
    }
}

TEST_F(CaptureCatalogTest, OnlyDisplaysAndWindowsCanBePrepared) {
    for (const Kind kind : {Kind::application, Kind::systemPicker}) {
        SCOPED_TRACE(toWire(kind).toStdString());
        CallScreenCaptureSelection selection = editor;
        selection.kind = kind;
        EXPECT_THROW(catalog->validateSelection(selection), CallScreenCaptureException);
        // The refusal comes straight from prepare, not from a later capture. A try block is used
        // because the message is checked too, and ADD_FAILURE catches the case where nothing was
        // thrown.
        try {
            catalog->prepare(selection, idleState(), [] { return true; });
            ADD_FAILURE() << "prepared";
        } catch (const CallScreenCaptureException& failure) {
            EXPECT_EQ(failure.message(), "Unsupported screen selection");
        }
    }
    // System audio is allowed here; preparing captures nothing yet.
    auto request = catalog->prepare(editor.withSystemAudio(true), idleState(), [] { return true; });
    EXPECT_FALSE(request->captured());
    EXPECT_EQ(listings, 0);
}

// The current check runs twice with different results. Before the listing it gives "Screen capture
// not available" and the engine is not asked at all; after the listing a lost request reads the
// same as a source that is gone.
TEST_F(CaptureCatalogTest, CaptureListsAgainAndTakesOnlyTheSameSource) {
    const struct {
        const char* name;
        std::vector<DesktopSourcePtr> sources;
        bool currentAtStart;
        bool currentAfterListing;
        const char* outcome;
    } cases[] = {
        {"still listed", {source("screen:0", "S", SourceType::Screen), source("window:42", "Editor")}, true, true, "ok"},
        {"gone", {source("window:41", "Editor")}, true, true, "Selected screen source disappeared"},
        {"renamed", {source("window:42", "Editor — notes")}, true, true, "Selected screen source disappeared"},
        {"now a screen", {source("window:42", "Editor", SourceType::Screen)}, true, true,
         "Selected screen source disappeared"},
        {"no longer current while listing", {source("window:42", "Editor")}, true, false,
         "Selected screen source disappeared"},
        {"not current", {source("window:42", "Editor")}, false, false, "Screen capture not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listed = c.sources;
        // The rows share one fixture, so what the previous row recorded must go before the counts
        // mean anything.
        captures.clear();
        listings = 0;
        current = c.currentAtStart;
        duringListing = [this, &c] { current = c.currentAfterListing; };
        // The check reads the member each time it is called, which is how the change made during
        // the listing reaches a request prepared earlier.
        auto request = catalog->prepare(editor, idleState(), [this] { return current; });
        auto outcome = run(request->capture());
        EXPECT_EQ(failureOf(outcome->error), c.outcome);
        EXPECT_EQ(listings, c.currentAtStart ? 1 : 0);
        if (QString(c.outcome) == "ok") {
            ASSERT_TRUE(outcome->value);
            EXPECT_EQ(*outcome->value, stream);
            ASSERT_EQ(captures.size(), 1u);
        } else {
            EXPECT_TRUE(captures.empty());
        }
    }
}

TEST_F(CaptureCatalogTest, ARequestCapturesOnceAndNeverAfterCancel) {
    listed = {source("window:42", "Editor")};
    auto first = catalog->prepare(editor, idleState(), [] { return true; });
    EXPECT_EQ(failureOf(run(first->capture())->error), "ok");
    // The first capture used the request up, even though it succeeded; a new share needs a new
    // prepare.
    EXPECT_EQ(failureOf(run(first->capture())->error), "Screen request retired");
    EXPECT_EQ(captures.size(), 1u);

    auto second = catalog->prepare(editor, idleState(), [] { return true; });
    const async::Future<void> cancelled = second->cancel();
    EXPECT_FALSE(cancelled.isCompleted());  // it settles on the next turn, never inside cancel
    EXPECT_FALSE(second->isCurrent());
    clock.pump();
    EXPECT_TRUE(cancelled.isCompleted());
    EXPECT_FALSE(cancelled.hasError());
    EXPECT_EQ(failureOf(run(second->capture())->error), "Screen request retired");
    // The one listing belongs to the first capture. Both refused captures stopped before listing,
    // or this would be 2 or 3.
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(captures.size(), 1u);
}

TEST_F(CaptureCatalogTest, ACancelDuringTheCaptureStopsItBeforeTheEngineCaptures) {
    listed = {source("window:42", "Editor")};
    auto request = catalog->prepare(editor, idleState(), [] { return true; });
    // Cancels from within the request's own capture. The message is therefore the one for a
    // vanished source, not "Screen request retired", which is given when capture starts on a
    // request already cancelled or used.
    duringListing = [&request] { request->cancel(); };
    EXPECT_EQ(failureOf(run(request->capture())->error), "Selected screen source disappeared");
    EXPECT_TRUE(captures.empty());
}

// The engine's own listing and display capture, through the binding.
class QuorvelCaptureCatalogTest : public quorvel::QuorvelMediaTest {};

// One entry of the engine's reply, where the type is the word "screen" or "window" instead of the
// enum value.
EncodableMap sourceMap(const QString& id, const QString& name, const QString& type) {
    return EncodableMap{{"id", id}, {"name", name}, {"type", type},
                        {"thumbnailSize", EncodableMap{{"width", 0}, {"height", 0}}}};
}

TEST_F(QuorvelCaptureCatalogTest, CapturesTheChosenWindowAtFifteenFramesWithTheChosenAudio) {
    auto catalog = CallScreenCaptureCatalog::create();
    const EncodableMap listing{{"sources", EncodableList{sourceMap("screen:0", "", "screen"),
                                                         sourceMap("window:42", "Editor", "window")}}};
    // Set as the default reply because it is needed twice, once for sources() and once for the
    // listing that capture makes itself.
    engine.setDefault(QStringLiteral("getDesktopSources"), Reply::success(listing));
    auto sources = run(catalog->sources());
    ASSERT_TRUE(sources->value) << sources->failure().toStdString();
    EXPECT_EQ(engine.lastArguments(QStringLiteral("getDesktopSources")),
              EncodableValue(EncodableMap{{"types", EncodableList{"screen", "window"}}}));
    ASSERT_EQ(sources->value->size(), 2u);
    EXPECT_EQ(sources->value->front(),
              (CallScreenCaptureSelection{"screen:0", "Fonte sem nome", Kind::display, false}));

    // Holding the reply keeps the capture open, so the constraints can be read and used to build
    // the answer. For the same reason the capture below is started and not run to its end.
    engine.script(QStringLiteral("getDisplayMedia"), Reply::held());
    // The engine order is kept, so the last source is window:42, the id expected in the
    // constraints.
    auto request = catalog->prepare(sources->value->back().withSystemAudio(true), idleState(), [] { return true; });
    auto captured = start(request->capture());
    clock.pump();
    ASSERT_EQ(engine.callCount(QStringLiteral("getDesktopSources")), 2u);
    ASSERT_EQ(engine.heldCount(QStringLiteral("getDisplayMedia")), 1u);
    const EncodableMap constraints = engine.lastArguments(QStringLiteral("getDisplayMedia"))
                                         .get<EncodableMap>()
                                         .find("constraints")
                                         ->get<EncodableMap>();
    EXPECT_EQ(constraints.value("audio"), EncodableValue(true));
    EXPECT_EQ(constraints.value("video"),
              EncodableValue(EncodableMap{{"deviceId", EncodableMap{{"exact", "window:42"}}},
                                          {"mandatory", EncodableMap{{"frameRate", 15.0}}}}));
    // Copied unread from the request into the reply, so the test does not depend on what it
    // contains.
    const EncodableValue lifecycle = constraints.value("displayCaptureLifecycle");
    engine.answerHeld(QStringLiteral("getDisplayMedia"),
                      Reply::success(EncodableMap{{"streamId", "d1"},
                                                  {"audioTracks", EncodableList{quorvel::trackMap("a1", "audio")}},
                                                  {"videoTracks", EncodableList{quorvel::trackMap("v1", "video")}},
                                                  {"displayCaptureLifecycle", lifecycle}}));
    clock.pump();
    ASSERT_TRUE(captured->value && *captured->value) << quorvel::failureText(captured->error).toStdString();
    EXPECT_EQ((*captured->value)->videoTracks().size(), 1u);
    // Drops this reference to the stream while the engine and clock are still there.
    captured->value.reset();
}

}  // namespace
}  // namespace trivalo::calls
