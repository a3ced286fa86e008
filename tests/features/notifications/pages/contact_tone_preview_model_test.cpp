/*
 * Drives the tone picker's model with fake preferences and a fake player, then compares the call
 * tone files with the copies among the app's resources. A press goes to preview(), which takes a
 * player from the fixture's factory at the first start; the outcome is read back from the rows,
 * the busy flag and the player's own records. The fakes finish at once unless told to hold, so
 * checks can follow a call directly. Choosing a tone goes through the preferences instead and
 * comes back as the row's chosen mark.
 */
#include "features/notifications/presentation/tone_picker/contact_tone_preview_model.h"

#include "fake_notice_preferences.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

namespace trivalo::notifications {
namespace {

using testing::FakeNoticePreferences;
using testing::FakeTonePlayer;

// The model stands last because its callbacks write to the members above it: members are built in
// order and destroyed in reverse, so those outlive the model. The factory copies holdNext and
// failNext while making a player, so a test sets them before the first preview; a later change
// does not reach a player already made.
struct PickerFixture : ::testing::Test {
    async::FakeClock clock;
    FakeNoticePreferences preferences{clock};
    int playersMade = 0;
    QPointer<FakeTonePlayer> player;
    std::vector<QString> transient;
    bool holdNext = false;
    bool failNext = false;
    ContactTonePreviewModel model{preferences,
                                  [this] {
                                      ++playersMade;
                                      auto made = std::make_unique<FakeTonePlayer>();
                                      made->hold = holdNext;
                                      made->fail = failNext;
                                      player = made.get();
                                      return made;
                                  },
                                  [this](const QString& text) { transient.push_back(text); }};

    // A list of another row type or an unknown id throws, which fails the test. Tests look the row
    // up again for each check rather than keep the reference, since an update may change the list.
    const CallToneRow& row(const QString& id) {
        const auto& rows = dynamic_cast<models::IdListModelOf<CallToneRow>&>(*model.tones()).items();
        for (const CallToneRow& r : rows) {
            if (r.id == id) return r;
        }
        throw std::runtime_error("no such row");
    }
    // deleteLater() waits for an event loop and none runs around a test body, so pending deletions
    // are delivered by hand before a pointer is checked for null.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(PickerFixture, EveryToneButTheDefaultHasAPreview) {
    ASSERT_EQ(model.tones()->count(), 9);
    for (CallTone tone : allCallTones) {
        EXPECT_EQ(row(toWire(tone)).hasPreview, tone != CallTone::standard) << toWire(tone).toStdString();
    }
    EXPECT_TRUE(row(QStringLiteral("default")).chosen);
    // The default row has nothing to play, so the press must be dropped before the factory is
    // asked for a player.
    model.preview(QStringLiteral("default"));
    EXPECT_EQ(playersMade, 0);
}

TEST_F(PickerFixture, ASecondPressStopsAndAnotherToneReplacesThePlayingOne) {
    model.preview(QStringLiteral("aurora"));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->playing, QStringLiteral("qrc:/audio/call_tones/aurora.wav"));
    EXPECT_TRUE(row(QStringLiteral("aurora")).playing);
    EXPECT_FALSE(model.previewBusy());

    model.preview(QStringLiteral("luar"));
    EXPECT_FALSE(row(QStringLiteral("aurora")).playing);
    EXPECT_TRUE(row(QStringLiteral("luar")).playing);
    EXPECT_EQ(player->played.size(), 2u);

    model.preview(QStringLiteral("luar"));
    EXPECT_FALSE(row(QStringLiteral("luar")).playing);
    EXPECT_EQ(model.previewing(), std::nullopt);
    EXPECT_TRUE(player->playing.isEmpty());
    // Three presses give three stops but two starts: aurora, then luar, then the second press on
    // luar, which adds a stop and no entry in played.
    EXPECT_EQ(player->stops, 3);
    EXPECT_EQ(player->played.size(), 2u) << "a stop plays nothing";
    EXPECT_EQ(playersMade, 1) << "one player per open picker";
}

TEST_F(PickerFixture, APressWhileAStartIsInProgressIsIgnored) {
    holdNext = true;
    model.preview(QStringLiteral("farol"));
    ASSERT_TRUE(model.previewBusy());
    // The fake records farol and then suspends, so the model is still busy here. Neither another
    // tone nor the same one may get through: a queued press would make played two entries long,
    // and a press taken as a stop would leave farol unmarked.
    model.preview(QStringLiteral("brisa"));
    model.preview(QStringLiteral("farol"));
    player->release();
    EXPECT_TRUE(trivalo::testing::pumpUntil([&] { return !model.previewBusy(); }));
    EXPECT_EQ(player->played.size(), 1u);
    EXPECT_TRUE(row(QStringLiteral("farol")).playing);
    EXPECT_FALSE(row(QStringLiteral("brisa")).playing);
}

TEST_F(PickerFixture, APreviewThatEndsBringsBackThePlayIcon) {
    model.preview(QStringLiteral("prisma"));
    ASSERT_TRUE(row(QStringLiteral("prisma")).playing);
    // The sound runs out by itself here: the player emits finished() without a stop() call, and
    // the row has to follow that signal.
    player->end();
    EXPECT_FALSE(row(QStringLiteral("prisma")).playing);
    EXPECT_EQ(row(QStringLiteral("prisma")).previewTip, QStringLiteral("Ouvir prévia de Prisma"));
}

TEST_F(PickerFixture, ClosingReleasesThePlayerAndIgnoresLaterPresses) {
    holdNext = true;
    model.preview(QStringLiteral("cristal"));
    // A QPointer turns null when its object is deleted, so it shows that the player is gone
    // without owning it. The start is still held at this point; the fake's destructor resumes it,
    // so closing also has to cope with a start that completes during the deletion.
    QPointer<FakeTonePlayer> held = player;
    model.close();
    settle();
    EXPECT_FALSE(held) << "the player goes with the sheet, ending its sound";
    model.preview(QStringLiteral("aurora"));
    EXPECT_EQ(playersMade, 1);

    // Opened again: a new player at its first preview, not held by the old sheet's start.
    holdNext = false;
    model.open();
    // The start cut off by close() must not leave the busy flag set, or the reopened picker would
    // ignore its first press.
    EXPECT_FALSE(model.previewBusy());
    model.preview(QStringLiteral("aurora"));
    EXPECT_EQ(playersMade, 2);
    EXPECT_TRUE(row(QStringLiteral("aurora")).playing);
}

TEST_F(PickerFixture, AFailedPreviewShowsTheTransientTextAndMarksNothing) {
    failNext = true;
    // The fake throws inside play() after recording the source, so the model has to catch the
    // error, clear its busy flag and report once through the transient callback.
    model.preview(QStringLiteral("orbita"));
    EXPECT_FALSE(row(QStringLiteral("orbita")).playing);
    EXPECT_FALSE(model.previewBusy());
    EXPECT_EQ(transient, (std::vector<QString>{QStringLiteral("Não foi possível ouvir a prévia.")}));
}

TEST_F(PickerFixture, TooltipsNameTheToneInTheActiveLanguage) {
    EXPECT_EQ(row(QStringLiteral("mare")).previewTip, QStringLiteral("Ouvir prévia de Maré"));
    // The language holds for as long as this object lives. The same row must then give a new tip
    // with no press or settings change in between; Maré becomes Tide, while Aurora is spelled
    // alike in both.
    trivalo::testing::InterfaceLanguage english;
    EXPECT_EQ(row(QStringLiteral("mare")).previewTip, QStringLiteral("Play preview for Tide"));
    EXPECT_EQ(row(QStringLiteral("aurora")).previewTip, QStringLiteral("Play preview for Aurora"));
    model.preview(QStringLiteral("mare"));
    EXPECT_EQ(row(QStringLiteral("mare")).previewTip, QStringLiteral("Stop preview for Tide"));
    EXPECT_EQ(row(QStringLiteral("default")).label, QStringLiteral("Device default"));
}

TEST_F(PickerFixture, RowsChooseOnlyWhileReadyAndNotBusy) {
    const struct {
        bool ready;
        bool busy;
        bool chooses;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SystemNoticeState state;
        // The settings are carried over from the previous round, so the brisa chosen in the first
        // case survives the two that refuse a choice and is still marked after the loop.
        state.settings = preferences.state().settings;
        state.ready = c.ready;
        state.busy = c.busy;
        preferences.setState(state);
        preferences.tones.clear();
        EXPECT_EQ(model.choosable(), c.chooses);
        model.choose(QStringLiteral("brisa"));
        EXPECT_EQ(preferences.tones.size(), c.chooses ? 1u : 0u) << c.ready << c.busy;
    }
    EXPECT_TRUE(row(QStringLiteral("brisa")).chosen) << "the mark follows the settings";
    EXPECT_FALSE(row(QStringLiteral("default")).chosen);
    EXPECT_EQ(playersMade, 0) << "choosing starts no preview";
}

}  // namespace
}  // namespace trivalo::notifications

namespace trivalo::notifications {
namespace {

// The previews play the very bytes the host rings, carried as the app's assets.
TEST(CallToneAssets, EveryOwnToneIsTheHostsFile) {
    for (CallTone tone : allCallTones) {
        // The default tone has no sound file of its own, so there is nothing to compare.
        if (tone == CallTone::standard) continue;
        const QUrl asset = callToneAsset(toWire(tone));
        EXPECT_EQ(asset.toString(), QStringLiteral("qrc:/audio/call_tones/") + toWire(tone) + QStringLiteral(".wav"));
        // QFile opens resources by a path starting with a colon, not by a qrc URL:
        // qrc:/audio/call_tones/aurora.wav has the path /audio/call_tones/aurora.wav and is opened
        // as :/audio/call_tones/aurora.wav.
        QFile carried(QStringLiteral(":") + asset.path());
        QFile rung(QStringLiteral(TRIVALO_BINARY_DIR "/share/trivalo/call_tones/") + toWire(tone) + QStringLiteral(".wav"));
        ASSERT_TRUE(carried.open(QIODevice::ReadOnly)) << asset.toString().toStdString();
        ASSERT_TRUE(rung.open(QIODevice::ReadOnly)) << rung.fileName().toStdString();
        const QByteArray bytes = carried.readAll();
        // A WAV file starts with RIFF, four bytes of size, then WAVE at offset 8. Without this
        // check two empty files would pass as equal.
        EXPECT_TRUE(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE");
        EXPECT_EQ(bytes, rung.readAll()) << toWire(tone).toStdString();
    }
}

}  // namespace
}  // namespace trivalo::notifications
