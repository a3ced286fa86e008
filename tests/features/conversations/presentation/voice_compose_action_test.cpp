/*
 * Drives a VoiceComposeAction with taps, holds, keys, draft edits and dialog answers, and checks
 * what reaches the composer and which dialog is open. FakeTarget plays the composer and counts the
 * calls it gets, ScriptedDictation answers for the dictation service, and a FakeClock decides when
 * time passes and pending work runs. ActionFixture wires these to one action. A test acts on the
 * action, pumps the clock where the result needs it, and then reads the counters and dialog().
 */
#include "voice_compose_test_support.h"

#include "features/conversations/presentation/chat/voice_compose/voice_compose_action.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;
using Dialog = VoiceComposeAction::Dialog;

class FakeTarget final : public VoiceComposeTarget {
public:
    QString text;
    bool offered = true;
    bool hasComposer = false;
    int records = 0;
    int arms = 0;
    int focuses = 0;
    QStringList dictated;

    QString draft() const override { return text; }
    bool recordingOffered() const override { return offered; }
    void record() override { ++records; }
    // The comma operator counts the call even when there is no composer, so arms holds attempts,
    // while the returned value says whether a press pad was there to arm.
    bool arm() override { return ++arms, hasComposer; }
    // The words also become the draft, so a later draft() returns them, but the action is not told
    // of the change through inputsChanged.
    void applyDictation(const QString& dictatedText) override {
        dictated.append(dictatedText);
        text = dictatedText;
    }
    void focusField() override { ++focuses; }
    void placeCaret(int) override {}
    void showNotice(const QString&) override {}
};

struct ActionFixture {
    // The order of the members matters: the action is built last, from target and services(), and
    // is destroyed first, while the clock, target and service it uses still exist.
    async::FakeClock clock;
    FakeTarget target;
    std::shared_ptr<ScriptedDictation> service = std::make_shared<ScriptedDictation>();
    // Read through a lambda whenever the action asks, so a test can change it after the fixture is
    // built.
    bool english = true;
    VoiceComposeAction action{target, services()};

    // Ends a choice or a dictation left open, so that its flow does not outlive the test.
    ~ActionFixture() {
        action.dismissOptions();
        service->cancel();
        // The two calls above end what is open; pumping lets the waiting flow run to its end while
        // all members are still alive.
        clock.pump();
        // Deferred deletes need an event loop, and none runs in these tests, so they are delivered
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The lambdas capture this and read the fixture's current members, so the fixture must stay at
    // one address for as long as the action lives.
    VoiceComposeAction::Services services() {
        VoiceComposeAction::Services s;
        s.clock = &clock;
        s.dictation = [this] { return service; };
        s.usesEnglish = [this] { return english; };
        return s;
    }
    // Sets the text before the notice, because the action reads the draft back from the target,
    // and changing the text alone tells it nothing.
    void edit(const QString& text) {
        target.text = text;
        action.inputsChanged();
        clock.pump();
    }
};

TEST(VoiceComposeActionTest, TapsAndKeysRecordPressesOfASecondAndMenuKeysChoose) {
    using Steps = std::function<void(ActionFixture&)>;
    const auto key = [](int k, int modifiers = Qt::NoModifier) {
        return Steps([k, modifiers](ActionFixture& f) { f.action.keyPressed(k, modifiers); });
    };
    struct Case {
        const char* name;
        Steps steps;
        int records;
        Dialog dialog;
    } cases[] = {
        {"tap", [](ActionFixture& f) { f.action.pressed(); f.action.released(); }, 1, Dialog::None},
        {"held 999 ms", [](ActionFixture& f) {
             f.action.pressed();
             // One millisecond short of the limit still counts as a tap, so the release records.
             // In the next case 1000 ms opens the options instead, and the release that follows
             // adds no recording.
             f.clock.advance(999ms);
             f.action.released();
         }, 1, Dialog::None},
        {"held 1 s", [](ActionFixture& f) {
             f.action.pressed();
             f.clock.advance(1000ms);
             f.action.released();
         }, 0, Dialog::Options},
        {"press taken away", [](ActionFixture& f) {
             f.action.pressed();
             // After the press is taken away, neither the two seconds that pass nor the late
             // release has an effect: no options and no recording.
             f.action.pressCancelled();
             f.clock.advance(2s);
             f.action.released();
         }, 0, Dialog::None},
        {"right click", [](ActionFixture& f) { f.action.secondaryClicked(); }, 0, Dialog::Options},
        {"Enter", key(Qt::Key_Return), 1, Dialog::None},
        {"keypad Enter", key(Qt::Key_Enter, Qt::KeypadModifier), 1, Dialog::None},
        {"Space", key(Qt::Key_Space), 1, Dialog::None},
        {"Ctrl+Space", key(Qt::Key_Space, Qt::ControlModifier), 0, Dialog::None},
        {"Shift+Enter", key(Qt::Key_Return, Qt::ShiftModifier), 0, Dialog::None},
        {"Shift+F10", key(Qt::Key_F10, Qt::ShiftModifier), 0, Dialog::Options},
        {"F10", key(Qt::Key_F10), 0, Dialog::None},
        {"context-menu key", key(Qt::Key_Menu), 0, Dialog::Options},
        {"a tap while choosing", [](ActionFixture& f) {
             f.action.secondaryClicked();
             f.action.pressed();
             f.action.released();
         }, 0, Dialog::Options},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the counters at zero and no dialog open at the start.
        ActionFixture f;
        c.steps(f);
        f.clock.pump();
        EXPECT_EQ(f.target.records, c.records) << c.name;
        EXPECT_EQ(f.action.dialog(), c.dialog) << c.name;
    }
}

TEST(VoiceComposeActionTest, TheMicrophoneStandsOnlyForABlankDraftWhileRecordingIsOffered) {
    struct Case {
        const char* draft;
        bool offered;
        bool shown;
    } cases[] = {
        {"", true, true}, {"   ", true, true}, {"\n\t", true, true}, {"a", true, false}, {" a ", true, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        ActionFixture f;
        f.target.offered = c.offered;
        f.edit(QString::fromLatin1(c.draft));
        EXPECT_EQ(f.action.shown(), c.shown) << '"' << c.draft << '"';
        // Both ways in are tried on the same draft, Space first while no options are open. A
        // hidden microphone must ignore both; a shown one gives one recording and then the
        // options.
        f.action.keyPressed(Qt::Key_Space, Qt::NoModifier);
        f.action.secondaryClicked();
        EXPECT_EQ(f.target.records, c.shown ? 1 : 0) << '"' << c.draft << '"';
        EXPECT_EQ(f.action.dialog() == Dialog::Options, c.shown) << '"' << c.draft << '"';
    }
}

TEST(VoiceComposeActionTest, ADraftEditClosesTheOptionsAndChoosingWorksAgainAfterwards) {
    ActionFixture f;
    f.action.secondaryClicked();
    ASSERT_EQ(f.action.dialog(), Dialog::Options);
    // The draft goes from empty to one blank, so the microphone would still be shown; it is the
    // change itself that closes the options.
    f.edit(QStringLiteral(" "));
    EXPECT_EQ(f.action.dialog(), Dialog::None) << "still blank, but not the draft the choice was made for";
    EXPECT_FALSE(f.action.choosing());
    f.action.chooseRecord();
    // Neither counter can go below zero, so a sum of 0 proves that both record and arm were left
    // alone.
    EXPECT_EQ(f.target.records + f.target.arms, 0) << "a late answer of the closed dialog does nothing";

    f.action.secondaryClicked();
    ASSERT_EQ(f.action.dialog(), Dialog::Options);
    // Here the draft stays as it was and only the offer is withdrawn, so inputsChanged is called
    // directly rather than through edit.
    f.target.offered = false;
    f.action.inputsChanged();
    f.clock.pump();
    EXPECT_EQ(f.action.dialog(), Dialog::None) << "recording no longer offered";
}

TEST(VoiceComposeActionTest, RecordingFromTheOptionsArmsThePressPadOrStartsAtOnceWithoutOne) {
    for (const bool hasComposer : {true, false}) {
        ActionFixture f;
        f.target.hasComposer = hasComposer;
        f.action.secondaryClicked();
        f.action.chooseRecord();
        f.clock.pump();
        EXPECT_EQ(f.action.dialog(), Dialog::None);
        EXPECT_EQ(f.target.arms, 1);
        // arm is tried first in both rounds. When it returns true the press pad takes over and
        // nothing is recorded yet; when it returns false, record is called once as the fallback.
        EXPECT_EQ(f.target.records, hasComposer ? 0 : 1);
        // The choice has already been answered, so this late dismissal must not get in the way of
        // the next one.
        f.action.dismissOptions();
        f.action.secondaryClicked();
        EXPECT_EQ(f.action.dialog(), Dialog::Options) << "the flow has ended: choosing again";
    }
}

TEST(VoiceComposeActionTest, DictationReplacesTheDraftTrimmedOrEndsWithoutEffect) {
    {
        ActionFixture f;
        // Set before the dictation is chosen, since it decides both the locale passed to
        // transcribe and the language of the title; the last block shows en-US for the default.
        f.english = false;
        f.action.secondaryClicked();
        f.action.chooseDictate();
        f.clock.pump();
        ASSERT_EQ(f.action.dialog(), Dialog::Dictation);
        ASSERT_NE(f.action.dictation(), nullptr);
        EXPECT_EQ(f.service->localeId, QStringLiteral("pt-BR"));
        EXPECT_EQ(f.action.dictation()->title(), QStringLiteral("Transcrever para texto"));
        f.service->answer.complete(QStringLiteral("  go forward ten meters  "));
        f.clock.pump();
        EXPECT_EQ(f.action.dialog(), Dialog::None);
        // Comparing the whole list checks the trimming and also that the words were applied
        // exactly once.
        EXPECT_EQ(f.target.dictated, QStringList{QStringLiteral("go forward ten meters")});
        EXPECT_EQ(f.target.focuses, 1);
        EXPECT_FALSE(f.action.choosing());
    }
    {
        // Typing while the dictation dialog listens: the dialog closes, the utterance is
        // cancelled and the draft keeps what was typed.
        ActionFixture f;
        f.action.secondaryClicked();
        f.action.chooseDictate();
        f.clock.pump();
        ASSERT_EQ(f.action.dialog(), Dialog::Dictation);
        f.edit(QStringLiteral("h"));
        EXPECT_EQ(f.action.dialog(), Dialog::None);
        // Counted before the fixture's destructor runs, which calls cancel once more.
        EXPECT_EQ(f.service->cancels, 1);
        EXPECT_TRUE(f.target.dictated.isEmpty());
        EXPECT_EQ(f.target.text, QStringLiteral("h"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        ActionFixture f;
        f.action.secondaryClicked();
        f.action.chooseDictate();
        f.clock.pump();
        // Dismissing the dictation dialog itself ends the flow like an utterance without words:
        // the dialog closes and the draft is not touched.
        f.action.dictation()->dismiss();
        f.clock.pump();
        EXPECT_EQ(f.action.dialog(), Dialog::None);
        EXPECT_TRUE(f.target.dictated.isEmpty());
        EXPECT_EQ(f.service->localeId, QStringLiteral("en-US"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace trivalo::conversations
