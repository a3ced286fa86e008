/*
 * Tests the camera page's states, the choice among the system's cameras and the route that returns
 * a photo to its caller. Most cases run a ChatCameraPageModel over a scripted rig that counts
 * opens and captures and can hold them until the test answers. Opens and captures complete when
 * the harness clock is pumped, so a check made before the pump sees the state in between. The
 * route tests go through a Navigator instead and collect the answer of the coroutine that shows
 * the page.
 */
#include "features/conversations/presentation/camera/chat_camera_page_model.h"

#include "base/json_reading.h"
#include "camera_test_support.h"
#include "core/localization/ui_language.h"
#include "core/navigation/navigator.h"
#include "features/conversations/presentation/camera/chat_camera_page.h"
#include "features/conversations/presentation/camera/native_photo_camera.h"
#include "support/qml_test_support.h"

#include <QCameraDevice>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::conversations::testing {
namespace {

using Face = ChatCameraPageModel::Face;
using platform::AppLifecycleState;

// The expected texts are Portuguese, which is what the page shows when a test sets no other
// language.
const QString noCameraText = QStringLiteral("Nenhuma câmera foi encontrada neste aparelho.");
const QString genericText =
    QStringLiteral("Não foi possível usar a câmera. Confira se ela está disponível e tente novamente.");
const QString accessText = QStringLiteral("Permita o acesso do Trivalo à câmera nas configurações do aparelho.");

// The message is a mere "x", which matches none of the expected texts, so a passing test proves
// that the page picks its text from the code.
std::exception_ptr cameraFailure(const char* code) {
    return std::make_exception_ptr(ChatCameraFailure(QString::fromUtf8(code), QStringLiteral("x")));
}

// Follows one photo from opening to handing back, with repeated presses at each step that must
// have no further effect.
TEST(ChatCameraPage, OpensTakesOnePhotoForTwoShuttersReviewsAndHandsItBackOnce) {
    CameraPageHarness h;
    // Held captures stay pending until answerCapture(), which leaves time to press the shutter
    // again while one is running.
    h.rig.holdCaptures = true;
    auto page = h.page();
    EXPECT_EQ(page->face(), Face::Starting);
    EXPECT_FALSE(page->shutterEnabled());
    h.clock.pump();
    ASSERT_EQ(page->face(), Face::Live);
    ASSERT_TRUE(page->preview());
    EXPECT_FALSE(page->preview()->image().isNull());
    EXPECT_EQ(page->title(), QStringLiteral("Câmera"));

    // The second press comes before the clock has run, so the page must already be busy when the
    // first call returns. A third press follows with the capture pending, and the rig still counts
    // one.
    page->takeShot();
    page->takeShot();
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->shutterEnabled());
    h.clock.pump();
    page->takeShot();
    h.clock.pump();
    EXPECT_EQ(h.rig.captures, 1);
    h.rig.answerCapture();
    h.clock.pump();
    ASSERT_EQ(page->face(), Face::Reviewing);
    EXPECT_EQ(page->title(), QStringLiteral("Prévia da foto"));
    EXPECT_FALSE(page->busy());
    EXPECT_FALSE(page->reviewPhoto()->image().isNull());
    EXPECT_EQ(h.rig.open, 0) << "the camera is closed while reviewing";
    EXPECT_EQ(h.rig.captures, 1);
    EXPECT_TRUE(h.rig.pendingCaptures.empty());

    // The first confirm finishes the page. The second confirm and the cancel must neither close it
    // again nor take the photo away.
    page->confirm();
    page->confirm();
    page->cancel();
    EXPECT_EQ(h.closes, 1);
    ASSERT_TRUE(page->result());
    EXPECT_EQ(page->result()->bytes(), h.rig.photo);
}

TEST(ChatCameraPage, RetakeForgetsThePhotoAndOpensAgain) {
    CameraPageHarness h;
    auto page = h.page();
    h.clock.pump();
    page->takeShot();
    h.clock.pump();
    ASSERT_EQ(page->face(), Face::Reviewing);
    // Retaking drops the photo at once, before any pump, while the new open still has to wait for
    // the clock.
    page->retake();
    EXPECT_EQ(page->face(), Face::Starting);
    EXPECT_TRUE(page->reviewPhoto()->image().isNull());
    h.clock.pump();
    EXPECT_EQ(page->face(), Face::Live);
    // opened counts all successful opens so far and open those held now: two in total, with the
    // first one closed before the review.
    EXPECT_EQ(h.rig.opened, 2);
    EXPECT_EQ(h.rig.open, 1);
}

// A refused cancel must not use up the single finish: the page ignores it while covered and
// accepts the next one when it is current again.
TEST(ChatCameraPage, FinishingNeedsTheCurrentRouteAndHappensOnce) {
    CameraPageHarness h;
    auto page = h.page();
    h.clock.pump();
    h.onRoute = false;  // another page lies on top
    page->cancel();
    EXPECT_EQ(h.closes, 0);
    EXPECT_FALSE(page->finished());
    h.onRoute = true;
    page->cancel();
    page->cancel();
    EXPECT_EQ(h.closes, 1);
    EXPECT_TRUE(page->finished());
    EXPECT_FALSE(page->result());
    // Even while the route is still current (its removal on its way), no second result.
    h.onRoute = true;
    // A finished page must also ignore the shutter and the confirmation, otherwise a photo could
    // appear after the caller has been told there is none.
    page->takeShot();
    h.clock.pump();
    page->confirm();
    EXPECT_EQ(h.closes, 1);
    EXPECT_FALSE(page->result());
}

// Covers leaving and returning first with an idle preview, then with a capture still running.
TEST(ChatCameraPage, TheBackgroundClosesTheCameraAndTheForegroundOpensItAgain) {
    CameraPageHarness h;
    auto page = h.page();
    h.clock.pump();
    ASSERT_EQ(h.rig.open, 1);

    h.lifecycle->setState(AppLifecycleState::inactive);  // still in front: nothing changes
    h.clock.pump();
    EXPECT_EQ(h.rig.open, 1);

    h.lifecycle->setState(AppLifecycleState::hidden);
    h.clock.pump();
    EXPECT_EQ(h.rig.open, 0);
    EXPECT_EQ(page->face(), Face::Starting);
    // Passing through paused on the way back must not open an extra camera; the total of two is
    // the first open and the one after resuming.
    h.lifecycle->setState(AppLifecycleState::paused);
    h.lifecycle->setState(AppLifecycleState::resumed);
    h.clock.pump();
    EXPECT_EQ(page->face(), Face::Live);
    EXPECT_EQ(h.rig.open, 1);
    EXPECT_EQ(h.rig.opened, 2);

    // A capture running when the app leaves is dropped with its camera.
    h.rig.holdCaptures = true;
    page->takeShot();
    h.clock.pump();
    h.lifecycle->setState(AppLifecycleState::hidden);
    // Busy is cleared as soon as the app is hidden, without waiting for the clock or for the
    // capture's answer.
    EXPECT_FALSE(page->busy());
    // The answer arrives after its camera was given up, so it must not lead to the review.
    h.rig.answerCapture();
    h.clock.pump();
    EXPECT_NE(page->face(), Face::Reviewing);
    EXPECT_EQ(h.rig.open, 0);
    // The highest number open at the same time stays at one over the whole test, reopening
    // included.
    EXPECT_EQ(h.rig.maxOpen, 1);
}

// Returning to the foreground opens a camera only when the page needs one; during the review it
// does not, so the count of opens stays at one.
TEST(ChatCameraPage, ComingBackWhileReviewingKeepsThePhotoAndTheCameraClosed) {
    CameraPageHarness h;
    auto page = h.page();
    h.clock.pump();
    page->takeShot();
    h.clock.pump();
    ASSERT_EQ(page->face(), Face::Reviewing);
    h.lifecycle->setState(AppLifecycleState::hidden);
    h.lifecycle->setState(AppLifecycleState::resumed);
    h.clock.pump();
    EXPECT_EQ(page->face(), Face::Reviewing);
    EXPECT_EQ(h.rig.opened, 1);
    EXPECT_EQ(h.rig.open, 0);
}

TEST(ChatCameraPage, AnOpenThatArrivesTooLateIsClosedAtOnce) {
    // Left in the background while opening, and left altogether after a failed open.
    CameraPageHarness h;
    // Held opens wait for answerOpen(), so the page can be hidden or destroyed between asking for
    // a camera and getting it.
    h.rig.holdOpens = true;
    auto page = h.page();
    h.clock.pump();
    h.lifecycle->setState(AppLifecycleState::hidden);
    // The camera arrives while the app is hidden. The page must close it and stay in Starting,
    // ready to open again on return.
    h.rig.answerOpen();
    h.clock.pump();
    EXPECT_EQ(h.rig.open, 0);
    EXPECT_EQ(page->face(), Face::Starting);

    // Set while no open is pending, so it applies to the one that resuming asks for.
    h.rig.openFailure = cameraFailure("CameraError");
    h.lifecycle->setState(AppLifecycleState::resumed);
    h.clock.pump();
    h.rig.answerOpen();
    h.clock.pump();
    ASSERT_EQ(page->face(), Face::Failed);
    EXPECT_EQ(page->errorText(), genericText);

    h.rig.openFailure = nullptr;
    page->retry();
    EXPECT_EQ(page->face(), Face::Starting);
    h.clock.pump();
    page.reset();  // leaves while the new open is pending
    h.rig.answerOpen();
    h.clock.pump();
    // The open answered while hidden and the one answered after the page was gone both succeeded;
    // the failed one between them is not counted.
    EXPECT_EQ(h.rig.opened, 2);
    EXPECT_EQ(h.rig.open, 0);
}

// Destroying the model is enough to release the camera, with no cancel or confirm before it. The
// count is read after a pump, so the closing has had its turn.
TEST(ChatCameraPage, LeavingDuringThePreviewClosesTheCamera) {
    CameraPageHarness h;
    auto page = h.page();
    h.clock.pump();
    ASSERT_EQ(h.rig.open, 1);
    page.reset();
    h.clock.pump();
    EXPECT_EQ(h.rig.open, 0);
}

TEST(ChatCameraPage, TheSwitchNeedsASecondCameraAndWaitsForTheCapture) {
    {
        CameraPageHarness h;
        auto page = h.page();
        h.clock.pump();
        EXPECT_FALSE(page->switchVisible());
        // With a single camera the call does nothing even when made directly, not just because the
        // button is hidden.
        page->switchCamera();
        h.clock.pump();
        EXPECT_EQ(h.rig.opened, 1);
    }
    CameraPageHarness h;
    h.rig.alternative = true;
    h.rig.holdCaptures = true;
    auto page = h.page();
    h.clock.pump();
    ASSERT_TRUE(page->switchVisible());
    page->switchCamera();
    EXPECT_FALSE(page->switchVisible()) << "no camera held while the other one opens";
    h.clock.pump();
    page->switchCamera();
    h.clock.pump();
    // These are the preferences passed to the opener: the main camera at first, the alternative
    // after one switch and the main one again after the second.
    EXPECT_EQ(h.rig.preferred, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(h.rig.maxOpen, 1) << "a camera is closed before the next opens";

    page->takeShot();
    page->switchCamera();  // disabled while capturing
    h.clock.pump();
    // Still three requests, so the switch pressed during the capture was dropped and not kept for
    // later.
    EXPECT_EQ(h.rig.preferred.size(), 3u);
    h.rig.answerCapture();
    h.clock.pump();
    EXPECT_EQ(page->face(), Face::Reviewing);
    EXPECT_FALSE(page->switchVisible());
}

// The two format failures carry readable messages of their own, yet the page shows the general
// text for them as well.
TEST(ChatCameraPage, AFailedCaptureShowsTheErrorWithTheCameraClosedAndRetryOpensIt) {
    for (std::exception_ptr failure :
         {cameraFailure("CaptureError"),
          std::make_exception_ptr(formatting::FormatException(QStringLiteral("A foto é muito grande."))),
          std::make_exception_ptr(formatting::FormatException(QStringLiteral("Formato de foto indisponível.")))}) {
        CameraPageHarness h;
        h.rig.captureFailure = failure;
        auto page = h.page();
        h.clock.pump();
        page->takeShot();
        h.clock.pump();
        ASSERT_EQ(page->face(), Face::Failed);
        EXPECT_EQ(page->errorText(), genericText);
        EXPECT_FALSE(page->busy());
        EXPECT_EQ(h.rig.open, 0);
        // The capture failure is still set in the rig, but retrying only opens the camera, so the
        // page becomes live.
        page->retry();
        h.clock.pump();
        EXPECT_EQ(page->face(), Face::Live);
        EXPECT_EQ(h.rig.open, 1);
    }
}

TEST(ChatCameraPage, ErrorTexts) {
    struct Case {
        std::exception_ptr failure;
        QString text;
    };
    // Access is found anywhere in the code and in any case, as "cameraAccessRestricted" and
    // "ACCESS" show. NoCamera has to match exactly: "nocamera" gets the general text. Exceptions
    // of other types get it too.
    const Case cases[] = {
        {cameraFailure("CameraAccessDenied"), accessText},
        {cameraFailure("cameraAccessRestricted"), accessText},
        {cameraFailure("ACCESS"), accessText},
        {cameraFailure("NoCamera"), noCameraText},
        {cameraFailure("nocamera"), genericText},
        {cameraFailure("CameraError"), genericText},
        {std::make_exception_ptr(formatting::FormatException(QStringLiteral("A foto é muito grande."))), genericText},
        {std::make_exception_ptr(std::runtime_error("broken")), genericText},
    };
    for (const Case& c : cases) EXPECT_EQ(chatCameraErrorText(c.failure), c.text) << c.text.toStdString();

    // Shown in the interface language; the English of the permission text is its own.
    CameraPageHarness h;
    h.rig.openFailure = cameraFailure("CameraAccessDenied");
    auto page = h.page();
    h.clock.pump();
    ::trivalo::testing::InterfaceLanguage english(true);
    // The open failed while the interface was Portuguese, so the text has to follow the language
    // in force when it is read, not the one at the time of the failure.
    EXPECT_EQ(page->errorText(), QStringLiteral("Allow Trivalo to use the camera in your device settings."));
}

TEST(NativePhotoCamera, ChoosesTheBackCameraAndTheFrontOneAsItsAlternative) {
    using F = CameraFacing;
    // main and alternative are positions in the cameras list.
    struct Case {
        const char* name;
        std::vector<CameraListing> cameras;
        int main;
        int alternative;  // -1: none
    };
    // Cameras are told apart by name. With A back, A front and B other, the front entry shares the
    // main one's name and is skipped, so the alternative is position 2. With A back, B other and C
    // front, the front camera at 2 wins over the earlier B.
    const Case cases[] = {
        {"one camera", {{"A", F::other}}, 0, -1},
        {"back camera first of all", {{"A", F::front}, {"B", F::back}}, 1, 0},
        {"no back: the first", {{"A", F::other}, {"B", F::other}}, 0, 1},
        {"front preferred as the alternative", {{"A", F::back}, {"B", F::other}, {"C", F::front}}, 0, 2},
        {"same name is no alternative", {{"A", F::back}, {"A", F::front}}, 0, -1},
        {"first unlike the main one", {{"A", F::back}, {"A", F::front}, {"B", F::other}}, 0, 2},
    };
    for (const Case& c : cases) {
        const CameraChoice main = chooseCamera(c.cameras, false);
        EXPECT_EQ(main.index, c.main) << c.name;
        EXPECT_EQ(main.hasAlternative, c.alternative >= 0) << c.name;
        // Asking for the alternative where there is none falls back to the main camera, so a
        // single camera gives position 0 for both requests.
        EXPECT_EQ(chooseCamera(c.cameras, true).index, c.alternative >= 0 ? c.alternative : c.main) << c.name;
    }
}

// An empty list has no valid position to return, so the choice throws, and the code it carries
// selects the page's text.
TEST(NativePhotoCamera, NoCameraFailsWithNoCamera) {
    try {
        (void)chooseCamera({}, false);
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "an empty list must fail";
    } catch (const ChatCameraFailure& error) {
        EXPECT_EQ(error.code(), QStringLiteral("NoCamera"));
        EXPECT_EQ(error.message(), QStringLiteral("Nenhuma câmera disponível."));
    }
    // The opener over an empty list of the system's cameras, as the page sees it.
    CameraPageHarness h;
    // This host says the route is always current and does nothing on close, since the test looks
    // only at the failed open.
    auto page = std::make_unique<ChatCameraPageModel>(
        CameraPageHarness::chatTexts(), [](bool prefer) { return NativePhotoCamera::open(prefer, {}); }, h.lifecycle,
        ChatCameraPageHost{[] { return true; }, [] {}});
    h.clock.pump();
    EXPECT_EQ(page->face(), Face::Failed);
    EXPECT_EQ(page->errorText(), noCameraText);
}

// done tells an answer without a photo from no answer yet; in both cases photo is empty.
struct Outcome {
    bool done = false;
    std::optional<ChatCameraPhoto> photo;
};

// Both parameters are taken by value because the coroutine can outlive the call that started it;
// the shared outcome stays valid for whichever side ends last.
QCoro::Task<void> collect(QCoro::Task<std::optional<ChatCameraPhoto>> task, std::shared_ptr<Outcome> outcome) {
    outcome->photo = co_await task;
    outcome->done = true;
}

// Runs the route once with a confirmed photo and once with a plain cancel.
TEST(ChatCameraPageRoute, AnswersTheConfirmedPhotoOrNothingOnce) {
    for (const bool confirming : {true, false}) {
        CameraPageHarness h;
        navigation::Navigator navigator;
        // A home route lies underneath, so the depth goes from 1 to 2 when the camera page opens
        // and back to 1 when it leaves.
        navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
        ChatCameraPageOptions options = ChatCameraPageOptions::forChat(QStringLiteral("Ana Souza"));
        options.openCamera = h.rig.opener();
        options.lifecycle = h.lifecycle;
        auto outcome = std::make_shared<Outcome>();
        QCoro::Task<void> running = collect(openChatCameraPage(navigator, options), outcome);
        h.clock.pump();
        ASSERT_EQ(navigator.depth(), 2);
        // The route carries the page's model among its arguments as a plain QObject pointer, so
        // the cast also checks its type.
        auto* page = qobject_cast<ChatCameraPageModel*>(
            navigator.current()->arguments().value(QStringLiteral("model")).value<QObject*>());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->subtitle(), QStringLiteral("Ana Souza"));
        EXPECT_EQ(page->confirmLabel(), QStringLiteral("Enviar foto"));
        if (confirming) {
            page->takeShot();
            h.clock.pump();
            page->confirm();
        }
        // After a confirm both cancels must change nothing and the photo must still reach the
        // caller. In the other run the first cancel finishes the page and the second is the
        // repeat.
        page->cancel();
        page->cancel();
        h.clock.pump();
        // No event loop is running here, so deferred deletions have to be delivered by hand. The
        // page may be gone afterwards, and the pump then lets the work it left behind complete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.clock.pump();
        EXPECT_EQ(navigator.depth(), 1);
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->photo.has_value(), confirming);
        EXPECT_EQ(h.rig.open, 0);
    }
}

// The profile's subtitle is an interface text; a conversation's title is a name and never one,
// even when it reads like a label.
TEST(ChatCameraPageRoute, TheCallersTextsInEnglish) {
    struct Case {
        ChatCameraPageOptions options;
        QString subtitle;
        QString confirm;
    };
    ::trivalo::testing::InterfaceLanguage english(true);
    // Built after the language has been set, because translate() answers for the current one. The
    // chat title must come through unchanged while the profile subtitle is translated.
    const Case cases[] = {
        {ChatCameraPageOptions::forChat(QStringLiteral("Conversas")), QStringLiteral("Conversas"),
         localization::translate(QStringLiteral("Enviar foto"))},
        {ChatCameraPageOptions::forProfilePhoto(), QStringLiteral("Profile photo"),
         QStringLiteral("Use as profile photo")},
    };
    for (const Case& c : cases) {
        CameraPageHarness h;
        navigation::Navigator navigator;
        navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
        // The case is const, so each run fills in the opener and the lifecycle on its own copy.
        ChatCameraPageOptions options = c.options;
        options.openCamera = h.rig.opener();
        options.lifecycle = h.lifecycle;
        auto outcome = std::make_shared<Outcome>();
        QCoro::Task<void> running = collect(openChatCameraPage(navigator, options), outcome);
        h.clock.pump();
        auto* page = qobject_cast<ChatCameraPageModel*>(
            navigator.current()->arguments().value(QStringLiteral("model")).value<QObject*>());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->subtitle(), c.subtitle);
        EXPECT_EQ(page->confirmLabel(), c.confirm);
        page->cancel();
        h.clock.pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.clock.pump();
        EXPECT_TRUE(outcome->done);
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
