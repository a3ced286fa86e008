/*
 * Presses the image and video save buttons and checks the snack bar texts, names and visibility
 * that follow. A press goes through a real export controller to a scripted exporter, whose answer
 * is set beforehand or held back until finish() supplies it. The fake clock has to be pumped after
 * a press or a finish() before the outcome can be read.
 */
#include "attachment_saving_fakes.h"

#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace trivalo::conversations {
namespace {

using testing::photo;
using testing::ScriptedExporter;
using testing::video;

const auth::AuthenticatedSessionIdentity me{QStringLiteral("user-b"), 1};

template <class Result, class Controller>
struct Fixture {
    // The controller is built from the exporter and this clock, so both are declared above it;
    // members are destroyed in reverse order, which keeps the clock alive for as long as the
    // controller.
    async::FakeClock clock;
    std::shared_ptr<ScriptedExporter<Result>> exporter = std::make_shared<ScriptedExporter<Result>>();
    std::unique_ptr<Controller> controller = std::make_unique<Controller>(exporter, me, clock);
    QStringList snackBars;

    // The button gets a raw controller pointer and its signal handler captures this fixture, so
    // the fixture must outlive its buttons and must not be moved.
    template <class Button>
    std::unique_ptr<Button> button(const Attachment& attachment, bool offered = true, bool signedIn = true) {
        auto made = std::make_unique<Button>(attachment, offered, signedIn, controller.get());
        QObject::connect(made.get(), &MediaSaveButton::snackBar, [this](const QString& text) { snackBars << text; });
        return made;
    }
};
using ImageFixture = Fixture<ImageGalleryExportResult, ImageGalleryExportController>;
using VideoFixture = Fixture<VideoGalleryExportResult, VideoGalleryExportController>;

TEST(MediaSaveButtons, AnswerAPressWithTheTextOfTheOutcome) {
    using R = ImageGalleryExportResult;
    // The expected texts are a list so that an empty one can demand that no snack bar appears, as
    // for a discarded export.
    const struct {
        const char* name;
        ScriptedExporter<R>::Answer answer;
        QStringList snackBars;
    } imageCases[] = {
        {"saved", R::saved, {QStringLiteral("Imagem guardada na galeria.")}},
        {"not offered here", R::unsupported,
         {QStringLiteral("Guardar na galeria não está disponível neste dispositivo.")}},
        {"gone from the cache", R::unavailable, {QStringLiteral("A imagem já não está disponível no cache.")}},
        {"not an image it saves", R::invalidImage, {QStringLiteral("Este ficheiro não é uma imagem suportada.")}},
        {"nothing to show", R::discarded, {}},
        {"the copy failed", std::make_exception_ptr(std::runtime_error("disk full")),
         {QStringLiteral("Não foi possível guardar a imagem na galeria.")}},
    };
    for (const auto& c : imageCases) {
        SCOPED_TRACE(c.name);
        // The cases share the attachment id "a", so a new fixture keeps the saved state and snack
        // bars of one case out of the next.
        ImageFixture f;
        f.exporter->answer = c.answer;
        auto button = f.button<SaveImageToGalleryButton>(photo(QStringLiteral("a")));
        button->press();
        f.clock.pump();
        EXPECT_EQ(f.snackBars, c.snackBars);
    }

    VideoFixture v;
    v.exporter->answer = VideoGalleryExportResult::saved;
    auto button = v.button<SaveVideoToGalleryButton>(video(QStringLiteral("v")));
    EXPECT_EQ(button->key(), QStringLiteral("save-video-to-gallery-v"));
    button->press();
    v.clock.pump();
    EXPECT_EQ(v.snackBars, QStringList{QStringLiteral("Vídeo salvo na galeria.")});
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Vídeo salvo na galeria"));
}

TEST(MediaSaveButtons, FollowTheSaveAndCopyOnceForAQuickSecondPress) {
    ImageFixture f;
    // With the answer held back, the button stays in its saving state long enough to be pressed
    // again.
    f.exporter->hold = true;
    auto button = f.button<SaveImageToGalleryButton>(photo(QStringLiteral("a")));
    EXPECT_TRUE(button->shown());
    EXPECT_EQ(button->key(), QStringLiteral("save-image-to-gallery-a"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Salvar imagem na galeria"));

    button->press();
    f.clock.pump();
    EXPECT_TRUE(button->saving());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("A guardar imagem na galeria"));
    button->press();  // disabled while saving
    f.clock.pump();
    EXPECT_EQ(f.exporter->heldCount(), 1);

    f.exporter->finish(ImageGalleryExportResult::saved);
    f.clock.pump();
    EXPECT_TRUE(button->saved());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Guardada na galeria"));

    // The hold is lifted so that a second export, if one started, would finish and raise the copy
    // count instead of waiting unseen.
    f.exporter->hold = false;
    // 500 ms after the save is still inside the second during which a press is ignored.
    f.clock.advance(std::chrono::milliseconds(500));
    button->press();
    f.clock.pump();
    EXPECT_EQ(f.exporter->copies, 1) << "a press within a second of a save does nothing";
    EXPECT_EQ(f.snackBars.size(), 1);
}

TEST(MediaSaveButtons, DrawNothingWithoutADestinationOrASessionAndStaySilentOnceGone) {
    ImageFixture f;
    EXPECT_FALSE(f.button<SaveImageToGalleryButton>(photo(QStringLiteral("a")), false)->shown());
    EXPECT_FALSE(f.button<SaveImageToGalleryButton>(photo(QStringLiteral("a")), true, false)->shown());

    f.exporter->hold = true;
    auto button = f.button<SaveImageToGalleryButton>(photo(QStringLiteral("a")));
    button->press();
    f.clock.pump();
    // The button goes while its export is still held, so the answer below arrives with no button
    // left to report it.
    button.reset();
    f.exporter->finish(ImageGalleryExportResult::saved);
    f.clock.pump();
    EXPECT_TRUE(f.snackBars.isEmpty()) << "a button no longer on screen shows nothing";

    // The session ends: its controller goes, and the button with it.
    auto survivor = f.button<SaveImageToGalleryButton>(photo(QStringLiteral("b")));
    // The button was given only a raw pointer to this controller, so the press below must cope
    // with the controller being gone.
    f.controller.reset();
    EXPECT_FALSE(survivor->shown());
    survivor->press();
    f.clock.pump();
    EXPECT_TRUE(f.snackBars.isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
