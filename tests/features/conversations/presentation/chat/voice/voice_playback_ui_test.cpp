// The voice bubbles offscreen: the player row in each state of its note, sent and received, left
// to right and right to left, with large text and in a narrow chat, in Portuguese and English,
// light and dark, as PNG files under <build>/screenshots/voice/playback. Other views of voice
// playback (pending notes and their menu, transcripts, the transcript setting) add their scenes
// and pictures here through the same fixture: `showScene` takes any QML scene, `shoot` names the
// picture, and `eachLook` walks the languages and themes.
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

// One bubble per entry of `notes`: received ones first, own ones after, as a chat shows them.
const char* kBubblesQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

ChatBackdrop {
    id: scene
    property var notes: []
    property bool rightToLeft: false
    property string heard: ""
    readonly property real contentHeight: column.implicitHeight

    LayoutMirroring.enabled: scene.rightToLeft
    LayoutMirroring.childrenInherit: true

    Column {
        id: column
        width: scene.width
        y: 8
        spacing: 4
        Repeater {
            model: scene.notes
            delegate: VoiceMessageSurface {
                id: bubble
                required property var modelData
                width: column.width
                mine: bubble.modelData.mine
                emphasised: bubble.modelData.emphasised === true
                bubbleKey: "bubble-" + bubble.modelData.id
                avatarKey: "avatar-" + bubble.modelData.id
                avatarName: bubble.modelData.mine ? "Marina Lopes" : "Ana Souza"

                InlineVoiceNoteControls {
                    noteId: bubble.modelData.id
                    duration: bubble.modelData.duration
                    position: bubble.modelData.position
                    playing: bubble.modelData.playing
                    preparing: bubble.modelData.preparing
                    waveform: bubble.modelData.waveform
                    rate: bubble.modelData.rate
                    footer: Text {
                        text: "09:41"
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 11 * Theme.textScale
                    }
                    onToggle: scene.heard += "toggle " + bubble.modelData.id + ";"
                    onSeek: position => scene.heard += "seek " + bubble.modelData.id + " " + Math.round(position) + ";"
                    onCycleRate: scene.heard += "rate " + bubble.modelData.id + ";"
                }
            }
        }
    }
}
)";

// Each level lies between 0.15 and 1, because the squared product of two sines stays between 0 and
// 1. At i = 0 the first sine is 0, so the level is exactly 0.15. Nothing here is random, which
// keeps the pictures comparable from run to run.
QVariantList levels() {
    QVariantList out;
    for (int i = 0; i < 48; ++i) out.append(0.15 + 0.85 * std::pow(std::sin(i * 0.37) * std::sin(i * 0.11 + 0.4), 2));
    return out;
}

// One row of the bubble scene, with `duration` and `position` in milliseconds. `emphasised` stays
// last with a default, so the initialiser lists can leave it out.
struct Note {
    const char* id;
    bool mine;
    double duration;
    double position;
    bool playing;
    bool preparing;
    bool waveform;
    double rate;
    bool emphasised = false;

    // The keys are the names the delegate reads from `modelData`. A key that differs reaches the
    // QML as undefined and no compiler reports it, so both sides change together.
    QVariantMap map() const {
        return {{"id", QString::fromLatin1(id)}, {"mine", mine},           {"duration", duration},
                {"position", position},          {"playing", playing},     {"preparing", preparing},
                {"waveform", waveform ? levels() : QVariantList()},       {"rate", rate},
                {"emphasised", emphasised}};
    }
};

// The player's states, received and own: nothing selected yet, being prepared, playing at 1,5×,
// paused part-way, played to the end, and a failed playback (which keeps the position and shows
// the note ready to be tried again), one without its waveform yet, and a selected own note.
const Note kStates[] = {
    {"idle", false, 4'200, 0, false, false, true, 1.0},
    {"preparing", false, 4'200, 0, false, true, true, 1.0},
    {"playing", false, 65'000, 21'500, true, false, true, 1.5},
    {"paused", true, 65'000, 40'200, false, false, true, 1.0},
    {"ended", true, 4'200, 4'200, false, false, true, 2.0},
    {"failed", true, 12'000, 3'000, false, false, true, 1.0},
    {"no-waveform", false, 59'500, 0, false, false, false, 1.0},
    {"selected", true, 30'000, 0, false, false, true, 1.0, true},
};

// Holds one scene per test. A test shows its notes, finds items by name, sends mouse events to the
// window and reads back what the QML handlers wrote into `heard`.
class VoicePlaybackUiTest : public ::testing::Test {
protected:
    // Declared before `stage`, which is built from it; members are destroyed in reverse order, so
    // the clock also outlives the stage.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    // Owns the root item. The window's content item is only its visual parent and does not delete
    // it.
    std::unique_ptr<QObject> object;

    void SetUp() override { stage.look(TrivaloUiLayout::graphiteCopper, false); }
    void TearDown() override {
        // The scene goes first, while the engine that made it and the window that shows it still
        // exist. The text scale is put back here as well, for a test that stops early at 1.6.
        object.reset();
        stage.bridge->setTextScale(1);
        stage.end();
    }

    // Makes `qml` the scene (once per test) with `properties`, `width` wide and as tall as its
    // `contentHeight`.
    void showScene(const char* qml, const QVariantMap& properties, int width) {
        // Only the first call compiles `qml`; later calls in the same test ignore it and update
        // the existing scene.
        if (!object) {
            QQmlComponent component(stage.engine.get());
            component.setData(qml, QUrl(QStringLiteral("qrc:/voice-playback-scene.qml")));
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            // Initial properties are in place before the bindings first run, so the Repeater
            // starts with its notes instead of an empty list.
            object.reset(component.createWithInitialProperties(properties));
            ASSERT_TRUE(scene()) << component.errorString().toStdString();
            scene()->setParentItem(stage.window->contentItem());
        } else {
            // A property that is not in the map keeps its value from the previous call.
            for (auto it = properties.begin(); it != properties.end(); ++it) object->setProperty(it.key().toUtf8(), it.value());
        }
        // The content's height depends on the width, so the scene is first laid out at a
        // provisional 900 px and measured after that.
        resize(width, 900);
        stage.window->show();
        settle();
        // The extra 16 px are the column's 8 px offset at the top and as much below. The result is
        // held between 120 and 3000: a content height of 500 gives 516, and 60 gives 120 instead
        // of 76.
        resize(width, int(std::min(3000.0, std::max(120.0, object->property("contentHeight").toDouble() + 16))));
        settle();
    }
    void showBubbles(const std::vector<Note>& notes, int width, bool rightToLeft = false) {
        QVariantList list;
        for (const Note& n : notes) list.append(n.map());
        // `rightToLeft` is passed on every call, so a plain call after a mirrored one turns the
        // mirroring off again.
        showScene(kBubblesQml, {{"notes", list}, {"rightToLeft", rightToLeft}}, width);
    }
    static std::vector<Note> allStates() { return {std::begin(kStates), std::end(kStates)}; }

    // The root item is not anchored to the window, so both need the new size.
    void resize(int width, int height) {
        stage.window->resize(width, height);
        scene()->setSize(QSizeF(width, height));
    }
    void settle() {
        clock.pump();
        // The image is thrown away; grabbing it forces a frame to be rendered, and with it the
        // pending layout. The pump after it handles what that frame set off.
        stage.window->grabWindow();
        clock.pump();
    }
    QQuickItem* scene() const { return qobject_cast<QQuickItem*>(object.get()); }
    // Look items up again after each `showBubbles`: new notes make the Repeater build new
    // delegates, and pointers to the old ones no longer hold.
    QQuickItem* item(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        // A missing item gives a text that no test expects, so the comparison fails with a
        // readable value instead of a null pointer being followed.
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    // Scene coordinates are the window's coordinates, which is what the QTest mouse functions
    // take.
    QRectF sceneRect(QQuickItem* target) const {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    }
    // Reading also clears the record, so each check sees only what happened since the one before.
    QString heard() {
        const QString value = object->property("heard").toString();
        object->setProperty("heard", QString());
        return value;
    }
    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        // The event goes through the window and not straight to the item, so a disabled control is
        // passed over as it would be for a real tap.
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, sceneRect(target).center().toPoint());
        settle();
    }
    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("voice/playback"), name);
    }
    // Runs `body` in Portuguese and English, light and dark, with the picture names' suffix.
    void eachLook(const std::function<void(const QString& suffix)>& body) {
        // The suffixes come in the order light-pt, dark-pt, light-en, dark-en. The language object
        // lives for one pass of this loop and so covers both themes.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                stage.look(TrivaloUiLayout::graphiteCopper, dark);
                body(QStringLiteral("%1-%2").arg(dark ? "dark" : "light", english ? "en" : "pt"));
            }
        }
    }
};

TEST_F(VoicePlaybackUiTest, EachStateShowsItsButtonTimesAndSpeed) {
    showBubbles(allStates(), 420);
    // The total rounds up to whole seconds and the position rounds down: 4,200 ms shows as 0:05
    // and 59,500 as 1:00, while a position of 21,500 shows as 0:21. At the very end the position
    // equals the total, hence 0:05 / 0:05 and not 0:04 / 0:05. An unplayed note shows its total
    // alone.
    const struct {
        const char* id;
        const char* time;
        const char* button;
        bool enabled;
        const char* rate;
    } rows[] = {
        {"idle", "0:05", "Reproduzir mensagem de voz", true, "1×"},
        {"preparing", "0:05", "Preparando mensagem de voz", false, "1×"},
        {"playing", "0:21 / 1:05", "Pausar mensagem de voz", true, "1,5×"},
        {"paused", "0:40 / 1:05", "Reproduzir mensagem de voz", true, "1×"},
        {"ended", "0:05 / 0:05", "Reproduzir mensagem de voz", true, "2×"},
        {"no-waveform", "1:00", "Reproduzir mensagem de voz", true, "1×"},
    };
    for (const auto& r : rows) {
        const QString id = QString::fromLatin1(r.id);
        // The expected texts hold accents and the × sign, so they are read as UTF-8; the ids are
        // plain ASCII.
        EXPECT_EQ(text("voice-time-" + id), QString::fromUtf8(r.time)) << r.id;
        QQuickItem* play = item("voice-play-" + id);
        ASSERT_TRUE(play) << r.id;
        EXPECT_EQ(play->property("tip").toString(), QString::fromUtf8(r.button)) << r.id;
        EXPECT_EQ(play->isEnabled(), r.enabled) << r.id;
        EXPECT_EQ(item("voice-rate-" + id)->isEnabled(), r.enabled) << r.id;
        EXPECT_EQ(text("voice-rate-" + id), QString::fromUtf8(r.rate)) << r.id;
    }
    EXPECT_FALSE(item("voice-waveform-no-waveform")) << "no levels: the time takes the slider's place";
    EXPECT_TRUE(item("voice-waveform-idle"));
    EXPECT_FALSE(item("voice-waveform-preparing")->isEnabled());

    click(item("voice-play-idle"));
    click(item("voice-play-preparing"));
    click(item("voice-rate-playing"));
    click(item("voice-rate-preparing"));
    // Four clicks leave two entries, in click order; the two on the preparing note must add
    // nothing.
    EXPECT_EQ(heard(), "toggle idle;rate playing;") << "a note being prepared takes no tap";
}

TEST_F(VoicePlaybackUiTest, DraggingTheWaveformSeeksWhereTheFingerLetsGo) {
    showBubbles({{"a", false, 10'000, 0, true, false, true, 1.0}, {"b", false, 10'000, 0, false, true, true, 1.0}}, 420);
    QQuickItem* slider = item("voice-waveform-a");
    ASSERT_TRUE(slider);
    const QRectF track = sceneRect(slider);
    // The usable track starts 10.5 px inside the slider and ends 10.5 px before its right edge. A
    // slider 200 px wide has a span of 179 px, from 10.5 to 189.5.
    const double left = track.left() + 6 + 4.5;
    const double span = track.width() - 12 - 9;
    const int y = int(track.center().y());
    // The press lands at 20%, far from the release at 75%, so a seek to the starting point (2,000)
    // could not pass for the right one (7,500).
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, QPoint(int(left + 0.2 * span), y));
    QTest::mouseMove(stage.window.get(), QPoint(int(left + 0.5 * span), y));
    QTest::mouseMove(stage.window.get(), QPoint(int(left + 0.75 * span), y));
    settle();
    // Checked before the release: 7,500 ms of 10,000 rounds down to 0:07 while the button is still
    // held.
    EXPECT_EQ(text("voice-time-a"), "0:07 / 0:10") << "the time follows the finger";
    QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, QPoint(int(left + 0.75 * span), y));
    settle();
    const QString seek = heard();
    ASSERT_TRUE(seek.startsWith("seek a ")) << seek.toStdString();
    // From "seek a 7500;" this drops the seven leading characters and the semicolon. A second seek
    // in the record would leave text that does not parse and reads as 0, so the check also proves
    // there was just one. The 150 ms allow for whole-pixel mouse positions: on a 200 px span one
    // pixel is 50 ms.
    EXPECT_NEAR(seek.mid(7).chopped(1).toDouble(), 7'500, 150);

    QQuickItem* busy = item("voice-waveform-b");
    const QRectF other = sceneRect(busy);
    QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, other.center().toPoint());
    settle();
    EXPECT_EQ(heard(), "") << "a note being prepared is not sought";
}

TEST_F(VoicePlaybackUiTest, TheBubbleKeepsToItsWidthAndItsTailPointsToTheAvatar) {
    // `limit` is the most that bubble, gap and avatar slot may take together. In the 240 px chat
    // it is 224, which leaves 8 px on either side.
    const struct {
        int width;
        double textScale;
        bool rightToLeft;
        double limit;
    } cases[] = {
        {720, 1.0, false, 292},
        {720, 1.0, true, 292},
        {720, 1.6, false, 320},
        {240, 1.0, false, 224},
    };
    for (const auto& c : cases) {
        // Set before the bubbles are shown, so that the scene is measured with this scale.
        stage.bridge->setTextScale(c.textScale);
        showBubbles({{"in", false, 4'200, 0, false, false, true, 1.0}, {"out", true, 4'200, 0, false, false, true, 1.0}},
                    c.width, c.rightToLeft);
        for (const char* id : {"in", "out"}) {
            const QString key = QString::fromLatin1(id);
            QQuickItem* bubble = item("bubble-" + key);
            QQuickItem* avatar = item("avatar-" + key);
            ASSERT_TRUE(bubble && avatar) << id;
            const QRectF b = sceneRect(bubble);
            const QRectF a = sceneRect(avatar);
            // 4 is the gap and 38 the avatar slot, so a limit of 292 allows a bubble of 250, plus
            // half a pixel for rounding.
            EXPECT_LE(b.width() + 4 + 38, c.limit + 0.5) << id << " at " << c.width;
            const bool avatarRight = a.center().x() > b.center().x();
            const bool mine = key == "out";
            // Own notes have the avatar on the right, and mirroring swaps the sides. For "in"
            // right to left, false != true gives true: the received note's avatar is on the right.
            EXPECT_EQ(avatarRight, mine != c.rightToLeft) << id << " at " << c.width;
            // `tailLeft` is read from the bubble's first child item, so a child placed before that
            // one would break this lookup.
            EXPECT_EQ(bubble->childItems().front()->property("tailLeft").toBool(), !avatarRight) << id;
            // The own note sits at the end edge, the received one at the start edge, 8 px in.
            const double edge = avatarRight ? c.width - a.right() : a.left() - 0;
            // The avatar is centred in its 38 px slot: one 32 px wide sits 8 + 3 = 11 px from the
            // edge.
            EXPECT_NEAR(edge, 8 + (38 - a.width()) / 2, 0.6) << id << " at " << c.width;
        }
        EXPECT_TRUE(item("voice-own-badge-bubble-out"));
        EXPECT_FALSE(item("voice-own-badge-bubble-in"));
    }
}

// Pictures of every state in each language and theme, and right to left, with large text and in
// a narrow chat.
TEST_F(VoicePlaybackUiTest, Pictures) {
    eachLook([&](const QString& suffix) {
        showBubbles(allStates(), 420);
        shoot("states-" + suffix);
        showBubbles(allStates(), 420, true);
        shoot("states-rtl-" + suffix);
        // The entries are picked by index: 0 is idle, 2 playing, 3 paused and, further down, 6 the
        // note without a waveform. Reordering `kStates` changes these pictures.
        showBubbles({kStates[0], kStates[2], kStates[3]}, 260);
        shoot("narrow-" + suffix);
        stage.bridge->setTextScale(1.6);
        showBubbles({kStates[0], kStates[2], kStates[3], kStates[6]}, 420);
        shoot("large-text-" + suffix);
        // Put back inside the loop, or the next look's first pictures would also get the large
        // text.
        stage.bridge->setTextScale(1);
    });
}

}  // namespace
}  // namespace trivalo::conversations::testing
