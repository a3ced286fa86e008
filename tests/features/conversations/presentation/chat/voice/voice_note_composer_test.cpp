/*
 * Follows a voice note through the composer's phases, from starting and recording over review and
 * playing to staging and back to idle. The fixture supplies a fake recorder, a fake clock and
 * callbacks that record what was sent, shown or reported. Tests call the composer, pump the clock
 * so that answers arrive, and compare the phase and the recorder's log. Throughout, a take that
 * was started is discarded in the host once it is sent, dropped or failed, but not while a send
 * still needs its file. Held answers let the tests place an event between a request and its reply.
 */
#include "features/conversations/presentation/chat/voice/voice_note_composer.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"
#include "voice_recording_test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace trivalo::conversations::testing {
namespace {

using namespace std::chrono_literals;
using Phase = VoiceNoteComposer::Phase;
using platform::AppLifecycleState;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::RecordedVoiceNote;
using platform::VoiceNoteEventKind;

// Lets a failed comparison print the phase by name instead of as a bare number.
const char* phaseName(Phase phase) {
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::armed: return "armed";
    case Phase::starting: return "starting";
    case Phase::recording: return "recording";
    case Phase::stopping: return "stopping";
    case Phase::review: return "review";
    case Phase::playing: return "playing";
    case Phase::staging: return "staging";
    }
    return "?";
}

class VoiceNoteComposerTest : public ::testing::Test {
protected:
    void SetUp() override { composer = make(); }
    // Calls still waiting are failed and pumped through twice: first while the composer exists,
    // then for whatever its destruction has asked of the recorder. Holding is switched off first
    // so that new calls do not queue up behind the old ones.
    void TearDown() override {
        recorder->hold = false;
        recorder->failPending();
        clock.pump();
        composer.reset();
        recorder->failPending();
        clock.pump();
    }

    std::unique_ptr<VoiceNoteComposer> make(bool enabled = true) {
        VoiceNoteComposer::Inputs in;
        in.recorder = recorder;
        // Reads the flag at every question, so a test can withdraw the permission in the middle of
        // a take.
        in.canRecord = [this] { return allowed; };
        in.onSend = [this](RecordedVoiceNote note) { return send(std::move(note)); };
        in.onTakeChanged = [this](QString id, bool recording) { return takeChanged(std::move(id), recording); };
        in.showNotice = [this](const QString& text) { notices.push_back(text); };
        in.clock = &clock;
        // Predictable ids, take-1 and take-2, let the log be compared word for word. Tables that
        // expect take-1 in every row set the counter back first.
        in.newTakeId = [this] { return QStringLiteral("take-%1").arg(++takes); };
        return std::make_unique<VoiceNoteComposer>(std::move(in), enabled);
    }

    // Adds itself to the recorder's call list, so one log shows the order of sending relative to
    // stop and discard. The note is recorded before any failure, which means that failed attempts
    // are counted in sent too.
    QCoro::Task<void> send(RecordedVoiceNote note) {
        sent.push_back(note);
        recorder->calls.push_back(std::make_shared<FakeVoiceNoteRecorder::Call>(
            FakeVoiceNoteRecorder::Call{QStringLiteral("onSend"), note.path(), {}}));
        if (sendFailure) throw Exception(QStringLiteral("Conversa indisponível."));
        // With holdSend set, the send stays open until the test completes it, and the composer
        // remains in staging meanwhile. Without it the send finishes at once.
        if (holdSend) {
            async::Future<void> staged = holdSend->future();
            co_await staged;
        }
    }

    // Writes the id and the on or off state as one text, so a missing or doubled report shows in
    // the list.
    QCoro::Task<void> takeChanged(QString id, bool recording) {
        taken.push_back(id + (recording ? QStringLiteral(" on") : QStringLiteral(" off")));
        co_return;
    }

    // Starts a hands-free take and lets the host confirm it.
    void record() {
        composer->start();
        clock.pump();
        ASSERT_EQ(composer->phase(), Phase::recording);
    }
    void review() {
        record();
        composer->stop();
        clock.pump();
        ASSERT_EQ(composer->phase(), Phase::review);
    }
    // The press begins at (100, 500), the point that slides are measured from.
    VoiceRecordingPress* holdPress() {
        auto* press = new VoiceRecordingPress(7, QPointF(100, 500), composer.get());
        composer->start(press);
        clock.pump();
        return press;
    }

    async::FakeClock clock;
    std::shared_ptr<FakeVoiceNoteRecorder> recorder = std::make_shared<FakeVoiceNoteRecorder>();
    bool allowed = true;
    bool sendFailure = false;
    std::optional<async::Completer<void>> holdSend;
    int takes = 0;
    std::vector<RecordedVoiceNote> sent;
    QStringList taken;
    QStringList notices;
    // Declared last and so destroyed first: the composer's callbacks capture the fixture, and its
    // clock and recorder must still exist while it goes.
    std::unique_ptr<VoiceNoteComposer> composer;
};

TEST_F(VoiceNoteComposerTest, AHandsFreeTakeIsSentAndOnlyThenDiscardedInTheHost) {
    record();
    EXPECT_EQ(taken, QStringList{QStringLiteral("take-1 on")});
    // 61 seconds show as 1:01, which proves that the text follows the composer's clock.
    clock.advance(61s);
    EXPECT_EQ(composer->statusText(), QStringLiteral("A gravar · 1:01"));
    EXPECT_TRUE(composer->sendShown());
    EXPECT_TRUE(composer->stopShown());

    holdSend.emplace();
    // Sent straight from recording, without a stop from the test: the composer stops the host
    // itself and stages the answer, as the log below shows.
    composer->send();
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::staging);
    EXPECT_FALSE(composer->discardShown());
    // No discard yet, because the file at that path is still needed by the open send.
    EXPECT_EQ(recorder->log(), (QStringList{"start take-1", "stop take-1", "onSend /notes/take.m4a"}));

    holdSend->complete();
    clock.pump();
    EXPECT_EQ(recorder->log(),
              (QStringList{"start take-1", "stop take-1", "onSend /notes/take.m4a", "discard take-1"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].durationMs(), 2400);
    EXPECT_EQ(sent[0].size(), 5000);
    EXPECT_EQ(composer->phase(), Phase::idle);
    EXPECT_FALSE(composer->takeId());
    // Exactly one on and one off: the pair must close even though the take passed through stopping
    // and staging.
    EXPECT_EQ(taken, (QStringList{"take-1 on", "take-1 off"}));
    EXPECT_TRUE(notices.isEmpty());

    // The next take has an id of its own.
    record();
    EXPECT_EQ(recorder->log().last(), QStringLiteral("start take-2"));
}

TEST_F(VoiceNoteComposerTest, EachTakeGetsAFreshLowerCaseUuid) {
    // No newTakeId is given here, so the ids come from the composer itself. The callbacks for
    // sending, take changes and notices are left out too, and the take has to run without them.
    VoiceNoteComposer::Inputs in;
    in.recorder = recorder;
    in.canRecord = [] { return true; };
    in.clock = &clock;
    VoiceNoteComposer real(std::move(in), true);
    // A version 4 UUID has a 4 at the start of its third group and one of 8, 9, a or b at the
    // start of the fourth. Capital letters do not match.
    const QRegularExpression uuid4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        real.start();
        clock.pump();
        ASSERT_TRUE(real.takeId());
        ids.push_back(*real.takeId());
        EXPECT_TRUE(uuid4.match(ids.last()).hasMatch()) << ids.last().toStdString();
        // Ends the take so that the next round starts a new one with a new id.
        real.discard();
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(VoiceNoteComposerTest, FailuresEndInTheirNotice) {
    // An answer that arrives without an error code but reports a duration of zero; it must end
    // like a failed stop.
    const EncodableValue badStop = EncodableMap{{QStringLiteral("path"), QStringLiteral("/x")},
                                                {QStringLiteral("durationMs"), 0},
                                                {QStringLiteral("size"), 10}};
    const struct {
        const char* method;
        const char* code;  // null: the stop answer is malformed
        const char* notice;
        Phase after;
        const char* lastCall;
    } cases[] = {
        {"start", "permission_denied", "Permita o acesso ao microfone para gravar uma mensagem de voz.", Phase::idle,
         "discard take-1"},
        {"start", "audio_unavailable", "Não foi possível iniciar a gravação.", Phase::idle, "discard take-1"},
        {"stop", "too_short", "A gravação ficou muito curta. Tente novamente.", Phase::idle, "discard take-1"},
        {"stop", "recording_failed", "Não foi possível concluir a gravação.", Phase::idle, "discard take-1"},
        {"stop", nullptr, "Não foi possível concluir a gravação.", Phase::idle, "discard take-1"},
        {"play", "playback_failed", "Não foi possível ouvir a mensagem de voz.", Phase::review, "play take-1"},
    };
    // Every row goes through start, stop and preview, whichever step fails. After a failed start
    // or stop the remaining calls find an idle composer and must do nothing, so exactly one notice
    // is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.code ? c.code : "malformed"));
        // Replaced before make, since the composer receives its recorder when it is built.
        recorder = std::make_shared<FakeVoiceNoteRecorder>();
        if (c.code) recorder->failures[QString::fromUtf8(c.method)] = QString::fromUtf8(c.code);
        else recorder->stopAnswer = badStop;
        takes = 0;
        notices.clear();
        composer = make();
        composer->start();
        clock.pump();
        composer->stop();
        clock.pump();
        composer->togglePreview();
        clock.pump();
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(c.notice)});
        // A failed preview is the exception: the recording itself is intact, so the composer
        // returns to review and the log ends with play, without a discard.
        EXPECT_STREQ(phaseName(composer->phase()), phaseName(c.after));
        EXPECT_EQ(recorder->log().last(), QString::fromUtf8(c.lastCall));
    }
}

TEST_F(VoiceNoteComposerTest, AFailedSendKeepsTheTakeForARetryWithTheSameRecording) {
    review();
    sendFailure = true;
    composer->send();
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::review);
    EXPECT_EQ(notices, QStringList{"Não foi possível guardar a mensagem de voz para envio. Tente novamente."});
    // Discarding here would delete the only recording before the user could try again.
    EXPECT_FALSE(recorder->log().contains("discard take-1"));

    sendFailure = false;
    composer->send();
    clock.pump();
    ASSERT_EQ(sent.size(), 2u);
    // Both attempts carry an equal note: the retry uses the stored answer and does not stop or
    // record again.
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(recorder->log().last(), QStringLiteral("discard take-1"));
    EXPECT_EQ(composer->phase(), Phase::idle);
}

TEST_F(VoiceNoteComposerTest, SendingWhilePreviewingStopsThePreviewFirst) {
    review();
    composer->togglePreview();
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::playing);
    // In review and playback the text shows the recorded length: 2,400 ms are two whole seconds,
    // so 0:02.
    EXPECT_EQ(composer->statusText(), QStringLiteral("Mensagem de voz · 0:02"));
    composer->send();
    clock.pump();
    // The first two entries, start and stop, are skipped. The preview has to end before the file
    // is handed over for sending.
    EXPECT_EQ(recorder->log().mid(2),
              (QStringList{"play take-1", "stopPlayback take-1", "onSend /notes/take.m4a", "discard take-1"}));
}

TEST_F(VoiceNoteComposerTest, AnswersForAnAbandonedTakeNeverTouchTheNextOne) {
    recorder->hold = true;
    composer->start();
    clock.pump();
    // Kept because this call is answered only after the second take has started, when the same
    // method has another call waiting.
    const auto firstStart = recorder->pending("start");
    ASSERT_TRUE(firstStart);
    composer->discard();
    clock.pump();
    composer->start();
    clock.pump();
    ASSERT_EQ(composer->takeId(), QStringLiteral("take-2"));

    // The host fails the first take's start late: no notice, the second take waits on.
    FakeVoiceNoteRecorder::fail(*firstStart, QStringLiteral("permission_denied"));
    clock.pump();
    // Had the late failure been matched by phase alone, it would have ended take-2, which is in
    // the same starting phase.
    EXPECT_EQ(composer->phase(), Phase::starting);
    EXPECT_TRUE(notices.isEmpty());

    recorder->pending("start")->answer.complete(EncodableValue());
    clock.pump();
    ASSERT_EQ(composer->phase(), Phase::recording);
    composer->stop();
    clock.pump();
    // An event of the first take, or of another recorder user, changes nothing.
    recorder->emitEvent(QStringLiteral("take-1"), VoiceNoteEventKind::interrupted);
    recorder->emitEvent(QStringLiteral("status-take"), VoiceNoteEventKind::limitReached);
    EXPECT_EQ(composer->phase(), Phase::stopping);
    EXPECT_TRUE(notices.isEmpty());
    recorder->pending("stop")->answer.complete(recorder->stopAnswer);
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::review);
    // Take-1 was discarded once, when it was abandoned. Its late failure adds no second discard.
    EXPECT_EQ(recorder->log(), (QStringList{"start take-1", "discard take-1", "start take-2", "stop take-2"}));
}

TEST_F(VoiceNoteComposerTest, HostEventsByPhase) {
    // An interruption drops the take with a notice, except in staging, where the recording is
    // already complete and on its way. The end of playback matters only while playing. Reaching
    // the limit works like a stop: a running take goes to review, and one already there stays as
    // it is.
    const struct {
        Phase phase;
        VoiceNoteEventKind kind;
        Phase after;
        bool notice;
    } cases[] = {
        {Phase::recording, VoiceNoteEventKind::interrupted, Phase::idle, true},
        {Phase::review, VoiceNoteEventKind::interrupted, Phase::idle, true},
        {Phase::staging, VoiceNoteEventKind::interrupted, Phase::staging, false},
        {Phase::playing, VoiceNoteEventKind::playbackEnded, Phase::review, false},
        {Phase::review, VoiceNoteEventKind::playbackEnded, Phase::review, false},
        {Phase::recording, VoiceNoteEventKind::limitReached, Phase::review, false},
        {Phase::review, VoiceNoteEventKind::limitReached, Phase::review, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(phaseName(c.phase)) + " event " + std::to_string(int(c.kind)));
        recorder = std::make_shared<FakeVoiceNoteRecorder>();
        notices.clear();
        // Cleared before each row, or the completer used by the staging row would also hold back
        // later sends.
        holdSend.reset();
        composer = make();
        composer->start();
        clock.pump();
        // Review, playing and staging are all reached through a stop, so only the recording row
        // skips it.
        if (c.phase != Phase::recording) {
            composer->stop();
            clock.pump();
        }
        if (c.phase == Phase::playing) composer->togglePreview();
        if (c.phase == Phase::staging) {
            holdSend.emplace();
            composer->send();
        }
        clock.pump();
        ASSERT_STREQ(phaseName(composer->phase()), phaseName(c.phase));
        // The event uses the composer's current take id, so here the phase alone decides what
        // happens.
        recorder->emitEvent(*composer->takeId(), c.kind);
        clock.pump();
        EXPECT_STREQ(phaseName(composer->phase()), phaseName(c.after));
        EXPECT_EQ(notices.size(), c.notice ? 1 : 0);
        if (c.notice) EXPECT_EQ(notices[0], QStringLiteral("Gravação interrompida."));
        // After the limit the host is still asked for its recording, so the length must be there
        // just as after an ordinary stop.
        if (c.after == Phase::review) EXPECT_EQ(composer->recorded()->durationMs(), 2400);
        // Lets the open send finish before the next row replaces the composer and the recorder.
        if (holdSend) holdSend->complete();
        clock.pump();
    }
}

TEST_F(VoiceNoteComposerTest, AHeldTakeEndsByItsSlideOrRelease) {
    // Sliding 64 px sideways from x = 100 cancels: 164 and 36 end the take, while 163 and 37 are
    // 63 px away and lead to review on release. Height does not count, so 200 px upwards is still
    // an ordinary release.
    const struct {
        const char* name;
        QPointF to;
        VoiceRecordingPress::PointerChange last;
        Phase after;
    } cases[] = {
        {"63 px right, released", {163, 500}, VoiceRecordingPress::PointerChange::released, Phase::review},
        {"64 px right", {164, 500}, VoiceRecordingPress::PointerChange::moved, Phase::idle},
        {"64 px left", {36, 500}, VoiceRecordingPress::PointerChange::moved, Phase::idle},
        {"63 px left, released", {37, 500}, VoiceRecordingPress::PointerChange::released, Phase::review},
        {"200 px up, released", {100, 300}, VoiceRecordingPress::PointerChange::released, Phase::review},
        {"pointer cancelled", {100, 500}, VoiceRecordingPress::PointerChange::cancelled, Phase::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<FakeVoiceNoteRecorder>();
        takes = 0;
        composer = make();
        VoiceRecordingPress* press = holdPress();
        ASSERT_EQ(composer->phase(), Phase::recording);
        // While the finger holds the take, letting go is what ends it, so no send button is shown
        // and the text explains the slide.
        EXPECT_FALSE(composer->sendShown());
        EXPECT_EQ(composer->statusText(), QStringLiteral("0:00 · Deslize para cancelar"));
        // First the sideways move alone, then the row's last change at its final point. In the 64
        // px rows the take is already abandoned by then, and the second call must change nothing.
        press->track(VoiceRecordingPress::PointerChange::moved, QPointF(c.to.x(), 500));
        press->track(c.last, c.to);
        clock.pump();
        EXPECT_STREQ(phaseName(composer->phase()), phaseName(c.after));
        EXPECT_EQ(recorder->log().contains("discard take-1"), c.after == Phase::idle);
    }
}

TEST_F(VoiceNoteComposerTest, ReleasingBeforeTheHostStartedAbandonsTheTake) {
    // With the answer held back, the composer stays in starting, so the release comes before there
    // is any recording to review.
    recorder->hold = true;
    VoiceRecordingPress* press = holdPress();
    EXPECT_EQ(composer->phase(), Phase::starting);
    press->track(VoiceRecordingPress::PointerChange::released, QPointF(100, 500));
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::idle);
    // A discard goes out although the start was never confirmed, because the host may yet begin
    // recording. No stop is sent, as there is nothing to keep.
    EXPECT_EQ(recorder->log(), (QStringList{"start take-1", "discard take-1"}));
    // The host's late confirmation finds no take.
    recorder->calls[0]->answer.complete(EncodableValue());
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::idle);
}

TEST_F(VoiceNoteComposerTest, ARefusedStartFinishesThePressAndAsksNothing) {
    allowed = false;
    // A refused start must still finish the press, and as cancelled, or it would stay active with
    // no take behind it.
    auto* press = new VoiceRecordingPress(3, QPointF(), composer.get());
    bool cancelled = false;
    QObject::connect(press, &VoiceRecordingPress::finished, [&](bool c) { cancelled = c; });
    composer->start(press);
    // The hands-free start meets the same refusal, so neither way of starting reaches the
    // recorder.
    composer->start();
    clock.pump();
    EXPECT_FALSE(press->active());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(composer->phase(), Phase::idle);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    // Arming asks the same questions, yet still reports a composer.
    EXPECT_TRUE(composer->arm());
    EXPECT_EQ(composer->phase(), Phase::idle);
}

TEST_F(VoiceNoteComposerTest, TheLifecycleAbandonsOnlyWhenTheAppLeavesTheScreen) {
    // Inactive does not end a take, because the app can lose focus while it is still on the
    // screen. Hidden and paused do.
    const struct {
        AppLifecycleState state;
        bool abandons;
    } cases[] = {
        {AppLifecycleState::hidden, true},
        {AppLifecycleState::paused, true},
        {AppLifecycleState::inactive, false},
        {AppLifecycleState::resumed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toWire(c.state).toStdString());
        recorder = std::make_shared<FakeVoiceNoteRecorder>();
        takes = 0;
        composer = make();
        record();
        composer->lifecycleChanged(c.state);
        clock.pump();
        // A single flag covers both directions: the row fails if the take survives when it should
        // end, or ends when it should go on.
        EXPECT_EQ(composer->phase() == Phase::idle, c.abandons);
        EXPECT_EQ(recorder->log().contains("discard take-1"), c.abandons);
    }
}

TEST_F(VoiceNoteComposerTest, HidingDuringStagingResetsAtOnceAndDiscardsOnlyAfterTheSend) {
    review();
    holdSend.emplace();
    composer->send();
    clock.pump();
    composer->lifecycleChanged(AppLifecycleState::hidden);
    // Checked without pumping: the reset happens within the call and does not wait for the open
    // send.
    EXPECT_EQ(composer->phase(), Phase::idle);
    EXPECT_FALSE(recorder->log().contains("discard take-1"));
    holdSend->complete();
    clock.pump();
    EXPECT_EQ(recorder->log().last(), QStringLiteral("discard take-1"));
    // Hiding and the end of the send both lead towards a discard, yet the host must be asked only
    // once.
    EXPECT_EQ(recorder->log().count("discard take-1"), 1);
}

TEST_F(VoiceNoteComposerTest, TurningRecordingOffAbandonsTheTakeAndTheArmedPad) {
    EXPECT_TRUE(composer->arm());
    EXPECT_TRUE(composer->armedShown());
    // Closing the armed pad returns to idle without a host call, since no take has been started
    // yet.
    composer->closeArmed();
    EXPECT_EQ(composer->phase(), Phase::idle);
    composer->arm();
    // Switching off also clears an armed pad, not just a running take.
    composer->setEnabled(false);
    EXPECT_EQ(composer->phase(), Phase::idle);

    // Recording can be switched on again and works as before; the second switch-off then meets a
    // running take.
    composer->setEnabled(true);
    record();
    composer->setEnabled(false);
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::idle);
    EXPECT_FALSE(composer->startOffered());
    EXPECT_EQ(recorder->log().last(), QStringLiteral("discard take-1"));
    composer->start();
    clock.pump();
    // Only the start and discard of take-1 are logged: a start while switched off does not reach
    // the host.
    EXPECT_EQ(recorder->log().size(), 2);
}

TEST_F(VoiceNoteComposerTest, ANoLongerAllowedSendDropsTheTakeInTheHost) {
    review();
    holdSend.emplace();
    composer->send();
    clock.pump();
    // Withdrawn while the send is open. With permission, this failure would bring the composer
    // back to review with a notice; without it a retry is impossible, so the take is dropped
    // silently.
    allowed = false;
    sendFailure = true;
    holdSend->completeError(std::make_exception_ptr(Exception(QStringLiteral("Conversa indisponível."))));
    clock.pump();
    EXPECT_EQ(composer->phase(), Phase::idle);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(recorder->log().last(), QStringLiteral("discard take-1"));
}

TEST(VoiceNoteDurationTextTest, MinutesAndTwoDigitSeconds) {
    // Seconds are cut, not rounded: 1,999 ms is 0:01 and 59,999 ms is 0:59. A finished note longer
    // than zero shows at least one second, so 400 ms reads 0:01 when complete but 0:00 while still
    // running; a length of zero stays 0:00 either way.
    const struct {
        std::int64_t ms;
        bool complete;
        const char* text;
    } cases[] = {
        {0, false, "0:00"},     {59999, false, "0:59"}, {60000, false, "1:00"}, {300000, false, "5:00"},
        {400, true, "0:01"},    {999, true, "0:01"},    {1999, true, "0:01"},   {400, false, "0:00"},
        {0, true, "0:00"},      {61000, true, "1:01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(voiceNoteDurationText(c.ms, c.complete), QString::fromUtf8(c.text)) << c.ms << " " << c.complete;
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
