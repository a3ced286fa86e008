/*
 * Checks the layout rules and models behind the call screens without building any QML. Rows of
 * input and expected output cover the pure functions: the placement of video surfaces, the
 * platform switches and the measures of each arrangement. The stateful models are driven through
 * their setters in the order a call would cause, and their derived values are read back after each
 * step. Many rows sit on either side of a limit, so a changed limit or clamp shows up in the row
 * next to it.
 */
#include "features/calls/presentation/layouts/production_call_layout_rules.h"
#include "features/calls/presentation/layouts/production_video_stage_model.h"
#include "features/calls/presentation/layouts/video_surface_layout.h"
#include "features/calls/presentation/layouts/windows_active_call_layout_model.h"

#include "quorvel/video_renderer.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace trivalo::calls {
namespace {

using theme::TargetPlatform;

// Expected values are partly written with thirds or rounded by hand, such as 66.9333, so
// rectangles are compared to a hundredth of a pixel and not exactly.
constexpr double tolerance = 0.01;

// Text for failure messages; a piece that was not placed reads as "none", which keeps it apart
// from one placed with no size.
std::string describe(const std::optional<QRectF>& rect) {
    if (!rect) return "none";
    return "(" + std::to_string(rect->x()) + ", " + std::to_string(rect->y()) + ", " + std::to_string(rect->width()) +
           " x " + std::to_string(rect->height()) + ")";
}

// Presence is compared before any number, so the dereferences below are reached only when both
// sides hold a rectangle. The ASSERT leaves this helper alone, and the caller goes on to check its
// other pieces; the trace tells them apart.
void expectRect(const std::optional<QRectF>& actual, const std::optional<QRectF>& expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << "actual " << describe(actual);
    if (!expected) return;
    EXPECT_NEAR(actual->x(), expected->x(), tolerance) << describe(actual);
    EXPECT_NEAR(actual->y(), expected->y(), tolerance) << describe(actual);
    EXPECT_NEAR(actual->width(), expected->width(), tolerance) << describe(actual);
    EXPECT_NEAR(actual->height(), expected->height(), tolerance) << describe(actual);
}

// ---- surface placement -------------------------------------------------------------------------

struct PlacementCase {
    // Serves as the test's name as well, after the generator at the end of the list has replaced
    // the characters that are not allowed there.
    const char* name;
    VideoSurfaceLayoutInput input;
    // A rectangle left out of a row stays empty and means that the piece must not be placed, not
    // that it goes unchecked. The preview keeps 14 px from the right edge: on 1280 px a 176 px
    // tile starts at 1280 - 14 - 176 = 1090.
    std::optional<QRectF> local;
    // Takes the upper place when both tiles are shown. The preview then follows 8 px below it on a
    // tall stage: 88 + 234.667 + 8 = 330.667. At a height of 200 px both tiles shrink to 93.5 px
    // and the gap to 3 px, so that they still fit.
    std::optional<QRectF> screen;
    // Sits at the top right, 1280 - 14 - 120 = 1146 for a width of 120, and no preview is placed
    // beside it even when the input has one. On a 300 px stage its width is cut to 300 - 2 * 12 =
    // 276.
    std::optional<QRectF> cameraNotice;
    // Edge-aligned beside a notice, it ends 8 px before it: 236 - 8 - 14 = 214 wide. A 250 px
    // notice would leave just 114, so the header takes 0.61 * 400 = 244 and the notice moves below
    // it, to 14 + 60 + 8 = 82.
    std::optional<QRectF> header;
    // Stands 14 px off the bottom of a 720 px stage, 720 - 14 - 100 = 606, or higher if the inset
    // asks for more: 720 - 40 - 100 = 580. On a stage of 260 px that margin shrinks to 6.5 px.
    std::optional<QRectF> footer;
};

// A stage with nothing but its size and tiles; the other inputs keep their defaults until with()
// or the test sets them.
VideoSurfaceLayoutInput stage(double w, double h, bool local, bool screen = false) {
    VideoSurfaceLayoutInput in;
    in.width = w;
    in.height = h;
    in.local = local;
    in.screen = screen;
    return in;
}

// Works on its own copy, so a stage can be reused. It overwrites all five inputs: an empty
// argument clears what was there, and a second call would not add to the first.
VideoSurfaceLayoutInput with(VideoSurfaceLayoutInput in, std::optional<QSizeF> notice, std::optional<QSizeF> header,
                             std::optional<QSizeF> footer, bool edgeAligned = false, double bottomInset = 0) {
    in.cameraNotice = notice;
    in.header = header;
    in.footer = footer;
    in.edgeAligned = edgeAligned;
    in.bottomInset = bottomInset;
    return in;
}

// Tiles are three wide to four high, which gives heights with thirds: 176 / 0.75 = 234 + 2/3 and
// 92 / 0.75 = 122 + 2/3.
const double third = 1.0 / 3.0;

class VideoSurfacePlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The remote picture has no column in the rows because it is expected to fill the stage in every
// one of them, down to the stage of 0 by 0.
TEST_P(VideoSurfacePlacementTest, PlacesEveryPieceWhereTheStageRulesPutIt) {
    const PlacementCase& c = GetParam();
    const VideoSurfaceLayout out = layoutVideoSurface(c.input);
    expectRect(out.remote, QRectF(0, 0, c.input.width, c.input.height), "remote");
    expectRect(out.local, c.local, "local");
    expectRect(out.screen, c.screen, "screen");
    expectRect(out.cameraNotice, c.cameraNotice, "camera notice");
    expectRect(out.header, c.header, "header");
    expectRect(out.footer, c.footer, "footer");
}

// The rows go from bare tiles through the camera notice and the header to the footers, so a
// failure in an early row often explains later ones. In the row where a footer reaches under the
// tile column, the footer's top is 260 - 6.5 - 60 = 193.5 and the tile must end 3.9 px above it,
// which puts its top at 189.6 - 122.667 = 66.933. On the empty stage the preview is still placed,
// with no size.
INSTANTIATE_TEST_SUITE_P(
    Stages, VideoSurfacePlacementTest,
    ::testing::Values(
        // The Windows accepted video call: no chrome on the stage.
        PlacementCase{"wide preview only", stage(1280, 720, true), QRectF(1090, 88, 176, 234 + 2 * third)},
        PlacementCase{"wide preview under the screen thumbnail", stage(1280, 720, true, true),
                      QRectF(1090, 330 + 2 * third, 176, 234 + 2 * third), QRectF(1090, 88, 176, 234 + 2 * third)},
        PlacementCase{"small stage keeps the least tile", stage(480, 360, true), QRectF(374, 88, 92, 122 + 2 * third)},
        PlacementCase{"short stage lifts the tile to the lowest top", stage(480, 200, true),
                      QRectF(374, 72 + third, 92, 122 + 2 * third)},
        PlacementCase{"short stage shrinks two tiles", stage(480, 200, true, true), QRectF(395.875, 101.5, 70.125, 93.5),
                      QRectF(395.875, 5, 70.125, 93.5)},
        // The camera notice takes the preview's place; a screen thumbnail goes below it.
        PlacementCase{"camera notice alone", with(stage(1280, 720, false), QSizeF(120, 40), {}, {}), {}, {},
                      QRectF(1146, 14, 120, 40)},
        PlacementCase{"camera notice and preview never together", with(stage(1280, 720, true), QSizeF(120, 40), {}, {}),
                      {}, {}, QRectF(1146, 14, 120, 40)},
        PlacementCase{"thumbnail below the camera notice", with(stage(1280, 720, false, true), QSizeF(120, 40), {}, {}),
                      {}, QRectF(1090, 88, 176, 234 + 2 * third), QRectF(1146, 14, 120, 40)},
        PlacementCase{"a notice wider than the stage is held inside the margins",
                      with(stage(300, 600, false), QSizeF(400, 30), {}, {}), {}, {}, QRectF(12, 14, 276, 30)},
        // Phone placement: the header starts at the edge and keeps clear of the notice.
        PlacementCase{"header beside the notice", with(stage(400, 800, false), QSizeF(150, 40), QSizeF(300, 60), {}, true),
                      {}, {}, QRectF(236, 14, 150, 40), QRectF(14, 14, 214, 60)},
        PlacementCase{"header too wide for the room beside the notice falls back to 0.61 W",
                      with(stage(400, 800, false), QSizeF(250, 40), QSizeF(300, 60), {}, true), {}, {},
                      QRectF(136, 82, 250, 40), QRectF(14, 14, 244, 60)},
        PlacementCase{"header without tiles takes the width less the margins",
                      with(stage(400, 800, false), {}, QSizeF(390, 60), {}, true), {}, {}, {}, QRectF(14, 14, 372, 60)},
        PlacementCase{"centred header", with(stage(1280, 720, false), {}, QSizeF(400, 80), {}), {}, {}, {},
                      QRectF(440, 14, 400, 80)},
        PlacementCase{"header never wider than 560 nor higher than 0.28 H",
                      with(stage(1280, 720, false), {}, QSizeF(900, 300), {}), {}, {}, {},
                      QRectF(360, 14, 560, 201.6)},
        // Footers: centred, off the bottom by the edge margin or the inset, and the tiles keep
        // above one that reaches under their column.
        PlacementCase{"footer clear of the tile column", with(stage(1280, 720, true), {}, {}, QSizeF(600, 100)),
                      QRectF(1090, 88, 176, 234 + 2 * third), {}, {}, {}, QRectF(340, 606, 600, 100)},
        PlacementCase{"footer within its limits", with(stage(1280, 720, false), {}, {}, QSizeF(900, 500)), {}, {}, {},
                      {}, QRectF(280, 346, 720, 360)},
        PlacementCase{"footer kept off the bottom by the inset",
                      with(stage(1280, 720, false), {}, {}, QSizeF(600, 100), false, 40), {}, {}, {}, {},
                      QRectF(340, 580, 600, 100)},
        PlacementCase{"tile lifted above a footer under its column",
                      with(stage(480, 260, true), {}, {}, QSizeF(470, 60)), QRectF(374, 66.9333, 92, 122 + 2 * third),
                      {}, {}, {}, QRectF(12, 193.5, 456, 60)},
        PlacementCase{"nothing to place on an empty stage", stage(0, 0, true), QRectF(0, 0, 0, 0)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique, so two rows must differ in more than their punctuation.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The solid part of a scrim is 0.625 of its height. The header ends at 14 + 80 = 94, so the top
// scrim is 94 / 0.625 = 150.4 high; the footer begins 14 + 100 = 114 above the bottom, which gives
// 182.4.
TEST(VideoSurfaceScrims, EndTheirSolidPartWhereTheChromeEnds) {
    VideoSurfaceLayoutInput in = with(stage(1280, 720, false), {}, QSizeF(400, 80), QSizeF(600, 100));
    in.topScrim = true;
    in.bottomScrim = true;
    const VideoSurfaceLayout out = layoutVideoSurface(in);
    expectRect(out.topScrim, QRectF(0, 0, 1280, 94 / 0.625), "top scrim");
    expectRect(out.bottomScrim, QRectF(0, 720 - 114 / 0.625, 1280, 114 / 0.625), "bottom scrim");

    // Without the chrome a scrim has no height; it never grows past the stage.
    VideoSurfaceLayoutInput bare = stage(1280, 720, false);
    // A requested scrim is still returned when there is no chrome, as a rectangle without height
    // at its own edge: y is 0 at the top and 720 at the bottom.
    bare.topScrim = true;
    bare.bottomScrim = true;
    expectRect(layoutVideoSurface(bare).topScrim, QRectF(0, 0, 1280, 0), "bare top");
    expectRect(layoutVideoSurface(bare).bottomScrim, QRectF(0, 720, 1280, 0), "bare bottom");
    // The footer and its inset reach 50 + 60 = 110 px up, which would ask for 110 / 0.625 = 176 px
    // of scrim on a stage only 100 px high.
    VideoSurfaceLayoutInput tall = with(stage(400, 100, false), {}, {}, QSizeF(300, 50), false, 60);
    tall.bottomScrim = true;
    expectRect(layoutVideoSurface(tall).bottomScrim, QRectF(0, 0, 400, 100), "capped");
}

// Each change signal must stand for a real move, because bindings on a rectangle run again
// whenever it fires.
TEST(VideoSurfaceLayoutDelegateTest, AnnouncesOnlyTheRectanglesThatMoved) {
    VideoSurfaceLayoutDelegate delegate;
    int localMoves = 0;
    int headerMoves = 0;
    QObject::connect(&delegate, &VideoSurfaceLayoutDelegate::localRectChanged, [&] { ++localMoves; });
    QObject::connect(&delegate, &VideoSurfaceLayoutDelegate::headerRectChanged, [&] { ++headerMoves; });
    delegate.setStageWidth(1280);
    delegate.setStageHeight(720);
    delegate.setHasLocal(true);
    EXPECT_EQ(delegate.localRect(), QRectF(1090, 88, 176, 176 / 0.75));
    // The setters above may have announced several moves on the way to the final rectangle, so
    // only the count from here on is compared.
    const int movesSoFar = localMoves;
    // Neither step can move the preview: the height is the one already set, and a scrim does not
    // take part in placing the tiles.
    delegate.setStageHeight(720);
    delegate.setHasBottomScrim(true);
    EXPECT_EQ(localMoves, movesSoFar);
    EXPECT_EQ(headerMoves, 0);
    // A piece that is not placed reads as a null rectangle here, where the plain layout function
    // returns an empty optional.
    EXPECT_EQ(delegate.headerRect(), QRectF());
}

// ---- platform switches and arrangements --------------------------------------------------------

TEST(CallChromePlatformSwitches, FollowThePlatform) {
    // Windows is the row to watch: it has floating chrome like the phones, but not their native
    // mobile chrome, so the switches cannot be folded into one.
    struct Row {
        TargetPlatform platform;
        bool nativeMobile, floating, videoFloating;
    };
    for (const Row& row : {Row{TargetPlatform::android, true, true, true}, Row{TargetPlatform::iOS, true, true, true},
                           Row{TargetPlatform::windows, false, true, true},
                           Row{TargetPlatform::linuxDesktop, false, false, false},
                           Row{TargetPlatform::macOS, false, false, false}}) {
        SCOPED_TRACE(static_cast<int>(row.platform));
        EXPECT_EQ(usesNativeMobileCallChrome(row.platform), row.nativeMobile);
        EXPECT_EQ(usesFloatingCallChrome(row.platform), row.floating);
        EXPECT_EQ(usesVideoFloatingChrome(row.platform), row.videoFloating);
    }
}

TEST(ProductionCallArrangementChoice, VideoFirstThenThePhoneVoiceArrangementDrawnAsTheDesktopOne) {
    using A = ProductionCallArrangement;
    // Video wins whatever the platform flag says. Choosing and drawing are separate steps: phone
    // voice is chosen as an arrangement of its own and then drawn as the desktop one.
    struct Row {
        bool showsVideo, mobile;
        A chosen, drawn;
    };
    for (const Row& row : {Row{true, false, A::video, A::video}, Row{true, true, A::video, A::video},
                           Row{false, true, A::mobileVoice, A::desktopVoice},
                           Row{false, false, A::desktopVoice, A::desktopVoice}}) {
        EXPECT_EQ(chooseProductionCallArrangement(row.showsVideo, row.mobile), row.chosen);
        EXPECT_EQ(drawnProductionCallArrangement(row.chosen), row.drawn);
    }
}

// 520 itself still counts as wide and 519.5 is the first compact row. The fifth measure is the
// height less the two before it: 500 - 36 - 24 = 440 when wide, 500 - 20 - 24 = 456 when compact.
TEST(AudioCallLayoutMeasures, CompactBelow520) {
    // Stands for a layout with no height limit. The measure taken from the height is then 0, the
    // same as for a height of 30, where the subtraction would go below zero.
    const double unbounded = std::numeric_limits<double>::infinity();
    struct Row {
        double w, h;
        AudioCallLayoutMetrics expected;
    };
    for (const Row& row : {Row{640, 500, {false, 32, 36, 24, 440, 680, 28, 48}},
                           Row{520, 500, {false, 32, 36, 24, 440, 680, 28, 48}},
                           Row{519.5, 500, {true, 20, 20, 24, 456, 680, 20, 32}},
                           Row{500, 500, {true, 20, 20, 24, 456, 680, 20, 32}},
                           Row{500, 30, {true, 20, 20, 24, 0, 680, 20, 32}},
                           Row{800, unbounded, {false, 32, 36, 24, 0, 680, 28, 48}}}) {
        SCOPED_TRACE(row.w);
        EXPECT_EQ(audioCallLayoutMetrics(row.w, row.h), row.expected);
    }
}

// The frame appears from 900 px on. The last measure is the width less 24, held between 0 and 720:
// 600 gives 576, 899 stops at 720 and 20 gives 0. The one before it is set only in the phone rows:
// 28 at a height of 700, with 24 and 32 as the ends of its range.
TEST(VideoCallLayoutMeasures, WideFrameAndPhoneInset) {
    struct Row {
        double w, h;
        TargetPlatform platform;
        VideoCallLayoutMetrics expected;
    };
    for (const Row& row : {Row{900, 700, TargetPlatform::linuxDesktop, {true, 20, 24, 0, 720}},
                           Row{899, 700, TargetPlatform::linuxDesktop, {false, 0, 0, 0, 720}},
                           Row{600, 700, TargetPlatform::linuxDesktop, {false, 0, 0, 0, 576}},
                           Row{390, 700, TargetPlatform::android, {false, 0, 0, 28, 366}},
                           Row{390, 400, TargetPlatform::iOS, {false, 0, 0, 24, 366}},
                           Row{390, 2000, TargetPlatform::android, {false, 0, 0, 32, 366}},
                           Row{20, 700, TargetPlatform::linuxDesktop, {false, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(row.w);
        EXPECT_EQ(videoCallLayoutMetrics(row.w, row.h, row.platform), row.expected);
    }
}

TEST(VideoChromeHiding, OnlyPhonesWithNothingThatMustStayInSight) {
    // The one combination that lets the chrome hide. Every row of the loop below differs from it
    // in a single flag, so each flag is shown to hold the chrome by itself.
    const VideoChromeInputs free{true, false, false, false, false, false};
    EXPECT_TRUE(videoChromeMayHide(free, TargetPlatform::android));
    EXPECT_FALSE(videoChromeMayHide(free, TargetPlatform::windows));
    EXPECT_FALSE(videoChromeMayHide(free, TargetPlatform::linuxDesktop));
    for (VideoChromeInputs held : {VideoChromeInputs{false, false, false, false, false, false},
                                   VideoChromeInputs{true, true, false, false, false, false},
                                   VideoChromeInputs{true, false, true, false, false, false},
                                   VideoChromeInputs{true, false, false, true, false, false},
                                   VideoChromeInputs{true, false, false, false, true, false},
                                   VideoChromeInputs{true, false, false, false, false, true}}) {
        EXPECT_FALSE(videoChromeMayHide(held, TargetPlatform::android));
    }
}

// Follows one call through a tap, a notice and further taps, because the result depends on what
// happened before and not just on the current inputs.
TEST(ProductionCallLayoutModelTest, ChromeHiddenByATapComesBackWithANoticeAndStaysBack) {
    ProductionCallLayoutModel model;
    model.setPlatform(TargetPlatform::android);
    model.setShowsVideo(true);
    model.setMobilePlatform(true);
    // Without this the first tap would change nothing, and the steps below would test another
    // situation.
    ASSERT_TRUE(model.chromeMayHide());
    model.toggleChrome();
    EXPECT_FALSE(model.chromeShown());

    model.setHasNotice(true);
    EXPECT_TRUE(model.chromeShown());
    // A tap while the notice holds the chrome is dropped, not remembered. Otherwise the chrome
    // would vanish as soon as the notice goes, which the next check rules out.
    model.toggleChrome();
    EXPECT_TRUE(model.chromeShown());
    model.setHasNotice(false);
    EXPECT_TRUE(model.chromeShown()) << "the notice brought the chrome back for good";
    model.toggleChrome();
    EXPECT_FALSE(model.chromeShown());
}

TEST(ProductionCallLayoutModelTest, OnWindowsTheChromeNeverHides) {
    ProductionCallLayoutModel model;
    model.setPlatform(TargetPlatform::windows);
    model.setShowsVideo(true);
    // The flag is set although the platform is Windows, to show that hiding follows the platform.
    // The flag still decides the arrangement, which becomes the phone voice one once the video
    // ends.
    model.setMobilePlatform(true);
    model.toggleChrome();
    EXPECT_TRUE(model.chromeShown());
    EXPECT_EQ(model.drawnArrangement(), ProductionCallLayoutModel::Arrangement::Video);
    model.setShowsVideo(false);
    EXPECT_EQ(model.arrangement(), ProductionCallLayoutModel::Arrangement::MobileVoice);
    EXPECT_EQ(model.drawnArrangement(), ProductionCallLayoutModel::Arrangement::DesktopVoice);
}

// ---- the video stage's texts and pieces --------------------------------------------------------

TEST(ProductionVideoStageModelTest, PlaceholderAndLabelByWhatThereIsToShow) {
    // Declared outside the loop so that it outlives each model that is given its address. It never
    // receives a picture; having a renderer or not is what counts.
    quorvel::RTCVideoRenderer renderer;
    struct Row {
        const char* phase;
        bool renderer;
        QString status;
        bool screen;
        bool shows;
        QString placeholder;
        QString label;
    };
    const QString waiting = QStringLiteral("Aguardando mídia");
    // The picture shows only with both the attached phase and a renderer: the second row lacks the
    // renderer, the third has one in the wrong phase. A status text replaces placeholder and label
    // alike, while a shared screen changes the label only.
    for (const Row& row : {
             Row{"attached", true, {}, false, true, QStringLiteral("A ligar o vídeo…"), QStringLiteral("Vídeo remoto")},
             Row{"attached", false, {}, false, false, QStringLiteral("A ligar o vídeo…"),
                 QStringLiteral("A aguardar vídeo remoto")},
             Row{"waiting", true, waiting, false, false, waiting, waiting},
             // A failed picture says so whatever the page's waiting text is.
             Row{"failed", false, waiting, false, false, QStringLiteral("Vídeo indisponível"), waiting},
             Row{"attached", true, {}, true, true, QStringLiteral("A ligar o vídeo…"),
                 QStringLiteral("Tela compartilhada")},
         }) {
        SCOPED_TRACE(std::string(row.phase) + (row.renderer ? " with renderer" : ""));
        // A fresh model for each row, so no phase, renderer or status is carried over from the row
        // before.
        ProductionVideoStageModel model;
        model.setRemotePhase(QString::fromLatin1(row.phase));
        model.setRemoteRenderer(row.renderer ? &renderer : nullptr);
        model.setRemoteStatus(row.status);
        model.setHasScreenView(row.screen);
        EXPECT_EQ(model.showsRemoteVideo(), row.shows);
        EXPECT_EQ(model.placeholderText(), row.placeholder);
        EXPECT_EQ(model.accessibleLabel(), row.label);
        EXPECT_EQ(model.remoteFailed(), QString::fromLatin1(row.phase) == QLatin1String("failed"));
    }
}

// Starts from an untouched model, so it also fixes the texts shown before any phase has been set.
TEST(ProductionVideoStageModelTest, EnglishTexts) {
    ::trivalo::testing::InterfaceLanguage english(true);
    ProductionVideoStageModel model;
    EXPECT_EQ(model.placeholderText(), QStringLiteral("Connecting video…"));
    EXPECT_EQ(model.accessibleLabel(), QStringLiteral("Waiting for the other person's video"));
    model.setRemotePhase(QStringLiteral("failed"));
    EXPECT_EQ(model.placeholderText(), QStringLiteral("Video unavailable"));
    // The phase is still failed at this point; the label names the shared screen all the same.
    model.setHasScreenView(true);
    EXPECT_EQ(model.accessibleLabel(), QStringLiteral("Shared screen"));
}

// The preview needs the attached phase and a renderer together, so the two are set one at a time.
TEST(ProductionVideoStageModelTest, LocalTileAndScrims) {
    quorvel::RTCVideoRenderer renderer;
    ProductionVideoStageModel model;
    model.setPlatform(TargetPlatform::windows);
    model.setLocalPhase(QStringLiteral("attached"));
    EXPECT_FALSE(model.showsLocalPreview()) << "no renderer, no preview";
    model.setLocalRenderer(&renderer);
    EXPECT_TRUE(model.showsLocalPreview());
    EXPECT_FALSE(model.showsCameraNotice());
    // The renderer stays set, so the phase alone takes the preview away. Preview and camera notice
    // change places here and are never shown together.
    model.setLocalPhase(QStringLiteral("cameraUnavailable"));
    EXPECT_FALSE(model.showsLocalPreview());
    EXPECT_TRUE(model.showsCameraNotice());

    // Only a header is present, so only the top scrim appears. On Linux it goes away with the
    // header still there, in line with the switch that denies floating video chrome to that
    // platform.
    model.setHasHeader(true);
    EXPECT_TRUE(model.showsTopScrim());
    EXPECT_FALSE(model.showsBottomScrim());
    model.setPlatform(TargetPlatform::linuxDesktop);
    EXPECT_FALSE(model.showsTopScrim());
}

// ---- the Windows accepted-call layout ----------------------------------------------------------

TEST(WindowsActiveCallMeasures, NarrowAndShortWindows) {
    // A window that is narrow or short gets 92 and 8 in place of 128 and 14. The fifth measure is
    // 0.47 of the height, 0.47 * 600 = 282, but half of it in a short window, 470 / 2 = 235, and
    // never below 0. The last is 6 for voice and 3 for video.
    struct Row {
        double w, h;
        bool video;
        WindowsActiveCallMetrics expected;
    };
    for (const Row& row : {Row{460, 600, false, {true, false, 92, 8, 282, 8, 6}},
                           Row{800, 470, false, {false, true, 92, 8, 235, 16, 6}},
                           Row{800, 600, false, {false, false, 128, 14, 282, 16, 6}},
                           Row{470, 480, true, {false, false, 128, 14, 225.6, 16, 3}},
                           Row{300, -10, true, {true, true, 92, 8, 0, 8, 3}}}) {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        EXPECT_EQ(windowsActiveCallMetrics(row.w, row.h, row.video), row.expected);
    }
}

class WindowsActiveCallControlsTest : public ::testing::Test {
protected:
    WindowsActiveCallLayoutModel model;

    // Brings the model into the one state in which the controls can be hidden: a video call with
    // nothing that requires them. Tests then change one thing at a time.
    void SetUp() override {
        model.setLayoutKey(QStringLiteral("call-layout-c1"));
        model.setShowsVideo(true);
        model.setLayoutWidth(1024);
        model.setLayoutHeight(700);
    }

    // Toggles and does not set, so the controls must be showing when it is called. The ASSERT
    // leaves this helper only; the test itself goes on.
    void hide() {
        model.toggleControls();
        ASSERT_FALSE(model.controlsShown());
    }
};

TEST_F(WindowsActiveCallControlsTest, TheUserHidesAndShowsThem) {
    EXPECT_TRUE(model.controlsShown());
    EXPECT_EQ(model.stageToggleLabel(), QStringLiteral("Ocultar controles"));
    hide();
    EXPECT_EQ(model.stageToggleLabel(), QStringLiteral("Mostrar controles"));
    // Setting the key again to the same value must not be taken for a new call, which would bring
    // the controls back.
    model.setLayoutWidth(800);
    model.setLayoutKey(QStringLiteral("call-layout-c1"));
    EXPECT_FALSE(model.controlsShown()) << "a new size of the same call keeps them hidden";
    model.toggleControls();
    EXPECT_TRUE(model.controlsShown());
}

TEST_F(WindowsActiveCallControlsTest, WhatBringsThemBack) {
    struct Change {
        const char* what;
        // Plain function pointers are enough because the lambdas below capture nothing; the
        // compiler deduces their auto& as the model from this type.
        void (*apply)(WindowsActiveCallLayoutModel&);
        void (*undo)(WindowsActiveCallLayoutModel&);
    };
    const Change changes[] = {
        {"a notice", [](auto& m) { m.setHasNotice(true); }, [](auto& m) { m.setHasNotice(false); }},
        {"a media notice", [](auto& m) { m.setHasMediaNotice(true); }, [](auto& m) { m.setHasMediaNotice(false); }},
        {"a running operation", [](auto& m) { m.setHasProgress(true); }, [](auto& m) { m.setHasProgress(false); }},
        {"screen sharing", [](auto& m) { m.setControlsRequired(true); }, [](auto& m) { m.setControlsRequired(false); }},
        {"the switch to voice", [](auto& m) { m.setShowsVideo(false); }, [](auto& m) { m.setShowsVideo(true); }},
        {"another call", [](auto& m) { m.setLayoutKey(QStringLiteral("call-layout-c2")); },
         [](auto& m) { m.setLayoutKey(QStringLiteral("call-layout-c1")); }},
    };
    // One model runs through all the changes, so each undo has to restore the video call. It must
    // also leave the controls shown, or the next hide() would show them instead.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        hide();
        change.apply(model);
        EXPECT_TRUE(model.controlsShown());
        change.undo(model);
        EXPECT_TRUE(model.controlsShown()) << "they stay back once the cause is gone";
    }
}

// A toggle is refused while an operation runs, and the empty label tells the stage to offer none.
TEST_F(WindowsActiveCallControlsTest, RequiredControlsCannotBeHidden) {
    model.setHasProgress(true);
    EXPECT_TRUE(model.required());
    model.toggleControls();
    EXPECT_TRUE(model.controlsShown());
    EXPECT_TRUE(model.controlsVisible());
    EXPECT_EQ(model.stageToggleLabel(), QString()) << "the stage offers no toggle while they are required";
}

// The toggle made during voice must leave no trace. If it were stored, the controls would be
// hidden the moment video starts.
TEST_F(WindowsActiveCallControlsTest, VoiceAlwaysShowsThemAndNothingToggledThereCarriesIntoVideo) {
    model.setShowsVideo(false);
    model.toggleControls();
    EXPECT_TRUE(model.controlsShown());
    model.setShowsVideo(true);
    EXPECT_TRUE(model.controlsShown());
}

TEST_F(WindowsActiveCallControlsTest, EnglishToggleLabels) {
    ::trivalo::testing::InterfaceLanguage english(true);
    // The label names what a press would do next, so it reads "Hide" while the controls are
    // showing.
    EXPECT_EQ(model.stageToggleLabel(), QStringLiteral("Hide controls"));
    hide();
    EXPECT_EQ(model.stageToggleLabel(), QStringLiteral("Show controls"));
}

}  // namespace
}  // namespace trivalo::calls
