/*
 * Exercises the controller behind the button that saves a picture or video to the gallery: the
 * state it holds for an attachment, and the result or failure a press ends with. Most tests use a
 * harness whose scripted exporter supplies the answers and whose fake clock runs the tasks, so a
 * save can be held open and time moved in exact steps. A press calls the controller's save, and a
 * small coroutine awaits it and leaves the ending in a shared outcome. The last test puts the real
 * image service and Pictures gateway underneath and looks at the files on disk.
 */
#include "attachment_saving_fakes.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include "features/conversations/data/media_export/pictures_copy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>
#include <typeinfo>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;
using testing::photo;
using testing::ScriptedExporter;
using testing::video;

// The user id and session generation the controllers act for, unless a test passes no identity.
const auth::AuthenticatedSessionIdentity me{QStringLiteral("user-a"), 4};

// How often the controller published.
struct ChangeCount {
    int count = 0;
    QMetaObject::Connection connection;
    explicit ChangeCount(MediaExportStatesController* states)
        : connection(QObject::connect(states, &state::ControllerBase::stateChanged, [this] { ++count; })) {}
    // The lambda holds a pointer to this object, so a signal arriving after its end would write to
    // a dead counter. For the same reason the object must stay where it was built.
    ~ChangeCount() { QObject::disconnect(connection); }
};

// What one press ended with: a result, or a failure and its text.
template <class Result>
struct Outcome {
    // Tells a save that is still held from one that failed, since the result is empty in both.
    bool done = false;
    std::optional<Result> result;
    bool memberException = false;
    QString failure;
};

// Awaits one save and turns its ending into data, so that a failure can be checked like a result.
// The arguments are taken by value and the outcome is shared, because a held save keeps this
// coroutine suspended long after the press has returned.
template <class Member>
QCoro::Task<void> capture(QCoro::Task<typename Member::Result> saving,
                          std::shared_ptr<Outcome<typename Member::Result>> outcome) {
    try {
        outcome->result = co_await std::move(saving);
    } catch (const typename Member::Exception& error) {
        // This handler stands before the general one, so the flag is set only for the exception
        // type that belongs to the member.
        outcome->memberException = true;
        outcome->failure = error.message();
    } catch (const std::exception& error) {
        outcome->failure = QString::fromUtf8(error.what());
    }
    // Set last, so a test that sees it true can rely on the result or the failure text being
    // filled in.
    outcome->done = true;
}

// Wires a controller to a scripted exporter and a fake clock. Members are built in the order they
// are declared, so the clock and the exporter have to stay above the controller, whose
// construction uses both.
template <class Member>
struct Harness {
    using Result = typename Member::Result;
    async::FakeClock clock;
    std::shared_ptr<ScriptedExporter<Result>> exporter = std::make_shared<ScriptedExporter<Result>>();
    std::shared_ptr<MediaExportController<Member>> controller;

    explicit Harness(std::optional<auth::AuthenticatedSessionIdentity> identity = me)
        : controller(std::make_shared<MediaExportController<Member>>(exporter, identity, clock)) {}

    // Saves a test left open are answered and run to their end while the members still exist, so
    // no coroutine stays suspended on the exporter.
    ~Harness() {
        while (exporter->heldCount() > 0) exporter->finish(Result::discarded);
        clock.pump();
    }

    // Starts a save and pumps once. With a ready answer the outcome is done on return; with the
    // exporter on hold it comes back open and is filled in later.
    std::shared_ptr<Outcome<Result>> press(const Attachment& attachment) {
        auto outcome = std::make_shared<Outcome<Result>>();
        async::toFuture(capture<Member>(controller->save(attachment), outcome));
        clock.pump();
        return outcome;
    }

    // Answers one held save, the one begun first, and runs whatever was waiting for it.
    void finish(typename ScriptedExporter<Result>::Answer answer) {
        exporter->finish(std::move(answer));
        clock.pump();
    }
};

using ImageHarness = Harness<ImageGalleryMember>;
using VideoHarness = Harness<VideoGalleryMember>;

TEST(MediaExportController, EachServiceAnswerBecomesTheStateTheButtonShows) {
    using R = ImageGalleryExportResult;
    using Answer = ScriptedExporter<R>::Answer;
    struct Case {
        const char* name;
        Answer answer;
        std::optional<R> result;  // none: the save fails with the image exception
        MediaExportStatus status;
        QString text;
    };
    // Stands in for failures whose own text is not shown, such as a failed copy or a runtime
    // error; only the service's own exception keeps its words.
    const QString generic = QStringLiteral("Não foi possível guardar a imagem na galeria.");
    const Case cases[] = {
        {"saved", R::saved, R::saved, MediaExportStatus::saved, {}},
        {"not offered", R::unsupported, R::unsupported, MediaExportStatus::unsupported, {}},
        {"nothing done", R::discarded, R::discarded, MediaExportStatus::idle, {}},
        {"not cached", R::unavailable, R::unavailable, MediaExportStatus::failed,
         QStringLiteral("A imagem já não está disponível no cache.")},
        {"not an image type", R::invalidImage, R::invalidImage, MediaExportStatus::failed,
         QStringLiteral("Este ficheiro não é uma imagem suportada.")},
        {"the service's own failure keeps its text",
         std::make_exception_ptr(ImageGalleryExportException(QStringLiteral("Sem espaço."))), std::nullopt,
         MediaExportStatus::failed, QStringLiteral("Sem espaço.")},
        {"a copy that failed shows the generic text",
         std::make_exception_ptr(MediaSaveFileException(QStringLiteral("Pasta Imagens indisponível."))), std::nullopt,
         MediaExportStatus::failed, generic},
        {"any other failure too", std::make_exception_ptr(std::runtime_error("disk")), std::nullopt,
         MediaExportStatus::failed, generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh controller: after a case that saved a1, another press at the
        // same clock time would be discarded without asking the exporter.
        ImageHarness h;
        h.exporter->answer = c.answer;
        const auto outcome = h.press(photo(QStringLiteral("a1")));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->result, c.result);
        // An empty expected result means the save threw. The exception and the state below must
        // then carry the same text.
        if (!c.result) {
            EXPECT_TRUE(outcome->memberException);
            EXPECT_EQ(outcome->failure, c.text);
        }
        const MediaExportState state = h.controller->stateFor(QStringLiteral("a1"));
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.errorMessage, c.text);
        EXPECT_EQ(state.savedAt.has_value(), c.status == MediaExportStatus::saved);
        // State is kept by attachment id, and an id that was not pressed reads as the default
        // state.
        EXPECT_EQ(h.controller->stateFor(QStringLiteral("other")), MediaExportState{});
    }
}

TEST(MediaExportController, TheVideoMemberHasItsOwnTexts) {
    using R = VideoGalleryExportResult;
    // One harness can serve all the cases here because these endings are failures, which do not
    // block the next press.
    VideoHarness h;
    const struct {
        R answer;
        QString text;
    } cases[] = {
        {R::unavailable, QStringLiteral("O vídeo já não está disponível no cache.")},
        {R::invalidVideo, QStringLiteral("Este ficheiro não é um vídeo suportado.")},
    };
    for (const auto& c : cases) {
        h.exporter->answer = c.answer;
        h.press(video(QStringLiteral("v1")));
        EXPECT_EQ(h.controller->stateFor(QStringLiteral("v1")).errorMessage, c.text);
    }
    h.exporter->answer = std::make_exception_ptr(std::runtime_error("disk"));
    const auto failed = h.press(video(QStringLiteral("v1")));
    EXPECT_TRUE(failed->memberException);
    EXPECT_EQ(failed->failure, QStringLiteral("Não foi possível guardar o vídeo na galeria."));
}

TEST(MediaExportController, WithoutASessionNothingIsSavedOrShown) {
    ImageHarness image(std::nullopt);
    ChangeCount imageChanges(image.controller.get());
    // The two members answer differently without a session: an image reports unavailable, a video
    // discarded. In both cases the exporter is not reached.
    EXPECT_EQ(image.press(photo(QStringLiteral("a1")))->result, ImageGalleryExportResult::unavailable);
    VideoHarness video(std::nullopt);
    EXPECT_EQ(video.press(testing::video(QStringLiteral("v1")))->result, VideoGalleryExportResult::discarded);
    EXPECT_TRUE(image.exporter->calls.empty());
    EXPECT_TRUE(video.exporter->calls.empty());
    EXPECT_EQ(imageChanges.count, 0);
}

TEST(MediaExportController, ASecondPressWhileSavingJoinsTheRunningSave) {
    ImageHarness h;
    // Holding keeps the first save running, so the second press on a1 arrives in the middle of it.
    h.exporter->hold = true;
    const auto first = h.press(photo(QStringLiteral("a1")));
    EXPECT_EQ(h.controller->stateFor(QStringLiteral("a1")).status, MediaExportStatus::saving);
    const auto second = h.press(photo(QStringLiteral("a1")));
    const auto otherAttachment = h.press(photo(QStringLiteral("a2")));
    EXPECT_EQ(h.exporter->calls.size(), 2u) << "one save for a1, one for a2";

    // This single answer completes both presses on a1, while a2 has a save of its own and stays
    // open.
    h.finish(ImageGalleryExportResult::saved);
    EXPECT_EQ(first->result, ImageGalleryExportResult::saved);
    EXPECT_EQ(second->result, ImageGalleryExportResult::saved);
    EXPECT_FALSE(otherAttachment->done);
}

TEST(MediaExportController, APressWithinASecondOfASaveMakesNoSecondCopy) {
    ImageHarness h;
    EXPECT_EQ(h.press(photo(QStringLiteral("a1")))->result, ImageGalleryExportResult::saved);
    // At 999 ms the press is still discarded and the state stays saved. One more millisecond makes
    // exactly 1000, and the next press copies again, so the limit itself already counts as past.
    h.clock.advance(999ms);
    EXPECT_EQ(h.press(photo(QStringLiteral("a1")))->result, ImageGalleryExportResult::discarded);
    EXPECT_EQ(h.exporter->copies, 1);
    EXPECT_EQ(h.controller->stateFor(QStringLiteral("a1")).status, MediaExportStatus::saved);

    h.clock.advance(1ms);
    EXPECT_EQ(h.press(photo(QStringLiteral("a1")))->result, ImageGalleryExportResult::saved);
    EXPECT_EQ(h.exporter->copies, 2);
    // The clock has moved one second since the first save, so this also shows that the time is
    // renewed by the second.
    EXPECT_EQ(h.controller->stateFor(QStringLiteral("a1")).savedAt, h.clock.now());
}

TEST(MediaExportController, AFailedSaveCanBePressedAgainAtOnce) {
    ImageHarness h;
    // A failure starts no pause, so the second press succeeds without the clock moving at all.
    h.exporter->answer = std::make_exception_ptr(std::runtime_error("disk"));
    EXPECT_FALSE(h.press(photo(QStringLiteral("a1")))->result);
    h.exporter->answer = ImageGalleryExportResult::saved;
    EXPECT_EQ(h.press(photo(QStringLiteral("a1")))->result, ImageGalleryExportResult::saved);
    EXPECT_EQ(h.exporter->calls.size(), 2u);
}

TEST(MediaExportController, ASaveThatEndsAfterDisposalPublishesNothing) {
    using R = ImageGalleryExportResult;
    // A success and a failure are both tried, since after disposal either must reach the caller as
    // discarded, with no exception.
    const ScriptedExporter<R>::Answer endings[] = {
        R::saved, std::make_exception_ptr(std::runtime_error("disk"))};
    for (const auto& ending : endings) {
        ImageHarness h;
        h.exporter->hold = true;
        const auto outcome = h.press(photo(QStringLiteral("a1")));
        // Counting starts once the press has already published its saving state, so anything
        // counted would come from the disposal or the late ending.
        ChangeCount changes(h.controller.get());
        h.controller->dispose();
        h.finish(ending);
        EXPECT_EQ(outcome->result, R::discarded);
        EXPECT_EQ(changes.count, 0);
        // A press on a disposed controller is answered without the exporter, whose only call
        // remains the one for a1.
        EXPECT_EQ(h.press(photo(QStringLiteral("a2")))->result, R::unavailable);
        EXPECT_EQ(h.exporter->calls.size(), 1u);
    }
}

TEST(MediaExportController, ASaveOutlivingItsControllerEndsQuietly) {
    ImageHarness h;
    h.exporter->hold = true;
    const auto outcome = h.press(photo(QStringLiteral("a1")));
    // The harness lets go of the controller while the save is held. The exporter still answers
    // saved, but the caller gets discarded, the same ending as after disposal.
    h.controller.reset();
    h.finish(ImageGalleryExportResult::saved);
    EXPECT_EQ(outcome->result, ImageGalleryExportResult::discarded);
}

// A separate coroutine with arguments by value keeps them in its own frame. Were the lambdas below
// coroutines themselves, their captures would have to outlive every suspended call.
QCoro::Task<std::optional<CachedAttachment>> cachedAt(QString file, Attachment attachment) {
    co_return CachedAttachment{std::move(attachment), std::move(file)};
}

// The landed image service and the Pictures copy under the controller, over real files.
TEST(MediaExportController, RepeatedPressesIntoARealPicturesFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString cacheFile = root.filePath(QStringLiteral("digest.attachment"));
    QFile source(cacheFile);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // These bytes are no real image, yet the save succeeds; as the bitmap step below shows, the
    // attachment's MIME type is what gets refused.
    source.write(QByteArray(1024, 'x'));
    source.close();
    // Only the path is set up here; the folder does not exist yet, so the first save has to make
    // it.
    const QString pictures = root.filePath(QStringLiteral("Pictures"));

    auto service = std::make_shared<ImageGalleryExportService>(
        [cacheFile](Attachment attachment) { return cachedAt(cacheFile, std::move(attachment)); },
        std::make_shared<PicturesGalleryGateway>([pictures] { return pictures; }, QStringLiteral("trivalo_image")),
        &desktopSavesImages);
    async::FakeClock clock;
    auto controller = std::make_shared<ImageGalleryExportController>(
        std::make_shared<ServiceMediaExporter<ImageGalleryExportResult, ImageGalleryExportService>>(service), me, clock);
    // Holds the controller by reference, so the reassignment further down sends later presses to
    // the blocked service.
    const auto press = [&](const Attachment& attachment) {
        auto outcome = std::make_shared<Outcome<ImageGalleryExportResult>>();
        async::toFuture(capture<ImageGalleryMember>(controller->save(attachment), outcome));
        clock.pump();
        return outcome->result;
    };
    const auto saved = [&] { return QDir(pictures).entryList(QDir::Files, QDir::Name); };

    EXPECT_EQ(press(photo(QStringLiteral("a1"))), ImageGalleryExportResult::saved);
    clock.advance(500ms);
    EXPECT_EQ(press(photo(QStringLiteral("a1"))), ImageGalleryExportResult::discarded);
    EXPECT_EQ(saved(), QStringList{QStringLiteral("beach.jpg")});

    // Together with the 500 ms above this is two seconds after the first save, so the press makes
    // a second copy. It gets a numbered name and leaves the first file in place; the listing puts
    // it first because a space sorts before a dot.
    clock.advance(1500ms);
    EXPECT_EQ(press(photo(QStringLiteral("a1"))), ImageGalleryExportResult::saved);
    EXPECT_EQ(saved(), (QStringList{QStringLiteral("beach (1).jpg"), QStringLiteral("beach.jpg")}));

    // Only the type changes; the cached file behind it is the same one that was saved before.
    Attachment bitmap = photo(QStringLiteral("a2"));
    bitmap.mimeType = QStringLiteral("image/bmp");
    EXPECT_EQ(press(bitmap), ImageGalleryExportResult::invalidImage);
    EXPECT_EQ(controller->stateFor(QStringLiteral("a2")).errorMessage,
              QStringLiteral("Este ficheiro não é uma imagem suportada."));

    // A Pictures folder that cannot be made: the copy's failure becomes the generic text.
    QFile blocker(pictures + QStringLiteral("-file"));
    // Pictures-file is a plain file, so no folder named sub can be made beneath it, whatever
    // rights the user running the test has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto blocked = std::make_shared<ImageGalleryExportService>(
        [cacheFile](Attachment attachment) { return cachedAt(cacheFile, std::move(attachment)); },
        std::make_shared<PicturesGalleryGateway>([pictures] { return pictures + QStringLiteral("-file/sub"); },
                                                 QStringLiteral("trivalo_image")),
        &desktopSavesImages);
    controller = std::make_shared<ImageGalleryExportController>(
        std::make_shared<ServiceMediaExporter<ImageGalleryExportResult, ImageGalleryExportService>>(blocked), me, clock);
    // Nothing comes back because the save threw; the shown text is the generic one, not the reason
    // the folder could not be made.
    EXPECT_EQ(press(photo(QStringLiteral("a3"))), std::nullopt);
    EXPECT_EQ(controller->stateFor(QStringLiteral("a3")).errorMessage,
              QStringLiteral("Não foi possível guardar a imagem na galeria."));
}

}  // namespace
}  // namespace trivalo::conversations
