/*
 * Tests DirectCallPageModel over a real DirectCallController whose server side is a fake
 * repository. FakeSources feeds the model: it merges the controller's state with values a test
 * overrides, and its changed signal makes the model rebuild its picture. FakeReplySender holds
 * each conversation request open until the test answers it, so a test can place an event between
 * two steps of a reply. The usual order is open(), then an event or announce(), then clock.pump(),
 * then checks on the picture, the controls row or the recorded posts. Derived fixtures add a
 * stalled media change and a screen-share runtime.
 */
#include "features/calls/presentation/page/direct_call_page_model.h"

#include "../application/direct_call_controller_fixture.h"
#include "call_screen_panel_fakes.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <deque>
#include <memory>

namespace trivalo::calls::testing {
namespace {

// The reply's conversation side: each request waits for the test's answer.
class FakeReplySender final : public DirectCallReplySender {
public:
    // One sendText() call: the values it received and the completer that ends it.
    struct Send {
        QString clientId;
        QString text;
        QString conversationId;
        async::Completer<void> answer;
    };
    // Records the peer and then suspends until the test completes the entry in `creates`. The
    // coroutine shares ownership of the completer, so a test may pop the entry right after
    // answering it.
    QCoro::Task<QString> createDirect(QString peerUserId) override {
        createdFor << peerUserId;
        auto answer = std::make_shared<async::Completer<QString>>();
        creates.push_back(answer);
        co_return co_await answer->future();
    }
    // Works like createDirect(): the arguments can be inspected in `sends` while the send is still
    // waiting.
    QCoro::Task<void> sendText(QString clientId, QString text, QString conversationId) override {
        auto send = std::make_shared<Send>(Send{clientId, text, conversationId, {}});
        sends.push_back(send);
        co_await send->answer.future();
    }
    // Fails everything still waiting, so no reply coroutine stays suspended when the model is
    // destroyed. Each request is completed before it is popped.
    void answerEverything() {
        while (!creates.empty()) {
            creates.front()->completeError(std::make_exception_ptr(Exception(QStringLiteral("gone"))));
            creates.pop_front();
        }
        while (!sends.empty()) {
            sends.front()->answer.completeError(std::make_exception_ptr(Exception(QStringLiteral("gone"))));
            sends.pop_front();
        }
    }
    QStringList createdFor;
    std::deque<std::shared_ptr<async::Completer<QString>>> creates;
    std::deque<std::shared_ptr<Send>> sends;
};

// The page's sources over the test's controller.
class FakeSources final : public DirectCallPageSources {
public:
    FakeSources(DirectCallController* controller, std::shared_ptr<FakeReplySender> sender)
        : _controller(controller), _sender(std::move(sender)) {
        // Both the call state and the start intent feed inputs(), so a change in either has to
        // reach the model as `changed`.
        connect(controller, &state::ControllerBase::stateChanged, this, &DirectCallPageSources::changed);
        connect(controller, &DirectCallController::startIntentChanged, this, &DirectCallPageSources::changed);
    }
    // Starts from `extra` and lays the controller's live values over it. A test can therefore
    // preset only fields that are not written below, such as hasMediaControls.
    DirectCallPictureInputs inputs() const override {
        DirectCallPictureInputs in = extra;
        in.hasController = _controller != nullptr;
        if (_controller) {
            in.state = _controller->state();
            in.startIntent = _controller->startIntent();
        }
        in.userId = session ? std::optional<QString>(session->userId) : std::nullopt;
        in.session = session;
        // The override needs a call state to sit in; with no state it is left out. When `media` is
        // empty, the controller's own media state stays as it is.
        if (media && in.state) in.state->media = media;
        return in;
    }
    QPointer<DirectCallController> controller() const override { return _controller; }
    QPointer<CallMediaControls> mediaControls() const override { return nullptr; }
    DirectCallIdentityLookup lookupIdentity(const auth::AuthenticatedSessionIdentity&, const QString& peer,
                                            const std::optional<QString>& callId) override {
        ++lookups;
        DirectCallIdentityLookup lookup = identity;
        // A lookup made with a call id is marked as the callee's kind, whatever the test put in
        // `identity`.
        lookup.viaCallLookup = callId.has_value();
        // An identity set for one user is never returned for another peer.
        if (lookup.found && lookup.found->userId != peer) lookup.found.reset();
        return lookup;
    }
    std::shared_ptr<DirectCallReplySender> replySender() const override { return _sender; }
    bool foreground() const override { return inFront; }
    // Remembers which call the page asked about, then hands out the runtime only for
    // `screenCallId`. Any other call gets null.
    CallScreenPanelRuntime* screenRuntime(const QString& callId) override {
        askedForScreen = callId;
        return screen && callId == screenCallId ? screen.get() : nullptr;
    }
    DirectCallControlActions controlActions() const override {
        // Keeps the base class's actions and replaces just the synchronization, which is counted
        // and finishes at once.
        DirectCallControlActions actions = DirectCallPageSources::controlActions();
        actions.synchronizeMedia = [this] {
            ++synchronizes;
            return async::Future<void>::ready();
        };
        return actions;
    }

    // Tells the model to read the sources again. Setting a field on this fake has no effect on the
    // picture by itself, so tests call this after their edits.
    void announce() { emit changed(); }

    std::optional<auth::AuthenticatedSessionIdentity> session = auth::AuthenticatedSessionIdentity{kMe, 3};
    DirectCallPictureInputs extra;
    DirectCallIdentityLookup identity;
    int lookups = 0;
    // The media state shown over the controller's, and the app's foreground state.
    std::optional<DirectCallMediaState> media;
    bool inFront = true;
    // Mutable because the action that counts is created in a const method.
    mutable int synchronizes = 0;
    // The screen-share runtime, given only for the page of `screenCallId`.
    std::unique_ptr<FakeCallScreenRuntime> screen;
    QString screenCallId;
    QString askedForScreen;

private:
    QPointer<DirectCallController> _controller;
    std::shared_ptr<FakeReplySender> _sender;
};

// Adds the page model to the controller fixture. There is no SetUp() here: each test calls open()
// itself, so it can choose the call the page starts with.
class DirectCallPageModelTest : public DirectCallControllerTest {
public:
    void open(std::optional<DirectCallSession> active = std::nullopt) {
        buildReady(std::move(active));
        sender = std::make_shared<FakeReplySender>();
        auto owned = std::make_unique<FakeSources>(controller.get(), sender);
        // Ownership moves into the model's dependencies below; this plain pointer is kept for the
        // test's edits and must not be used after the model is reset.
        sources = owned.get();
        messenger = std::make_unique<navigation::Messenger>(clock);
        model = std::make_unique<DirectCallPageModel>(DirectCallPageModel::Dependencies{
            .sources = std::move(owned),
            .messenger = messenger.get(),
            .newClientId = [this] { return QStringLiteral("client-%1").arg(++clientIds); },
            .clock = &clock,
        });
    }

    // The order matters. Waiting replies are failed and pumped while the model is alive, then the
    // model goes before the controller its sources point to. The messenger goes last, as the model
    // holds a plain pointer to it. `sender` is null when a test never reached open().
    void TearDown() override {
        if (sender) sender->answerEverything();
        clock.pump();
        model.reset();
        DirectCallControllerTest::TearDown();
        messenger.reset();
    }

    // Delivers an incoming call as an invitation event and checks that the page shows it ringing.
    void ring() {
        sendInvited(eventOf(incoming()));
        ASSERT_TRUE(model->picture().incomingRinging);
    }


    std::shared_ptr<FakeReplySender> sender;
    FakeSources* sources = nullptr;
    std::unique_ptr<navigation::Messenger> messenger;
    std::unique_ptr<DirectCallPageModel> model;
    int clientIds = 0;
};

TEST_F(DirectCallPageModelTest, BackIsIgnoredDuringAStartAndOverTheEnd) {
    open();
    controller->startVoiceCall(kPeer);
    clock.pump();
    // The start's post is still unanswered, so there is an intent but no call to ask about.
    ASSERT_TRUE(model->picture().hasStartIntent());
    model->requestBack();
    EXPECT_FALSE(model->backConfirmation().open);

    failPost(DirectCallErrorKind::network);
    EXPECT_TRUE(model->picture().offersRetry);
    EXPECT_EQ(model->picture().errorLine, QStringLiteral("Sem ligação. Tente novamente."));
    // A failed start offers a retry on the page, and back still opens no question.
    model->requestBack();
    EXPECT_FALSE(model->backConfirmation().open);
}

TEST_F(DirectCallPageModelTest, BackAsksBeforeCancellingAndStayChangesNothing) {
    open(outgoing());
    model->requestBack();
    ASSERT_TRUE(model->backConfirmation().open);
    EXPECT_EQ(model->backConfirmation().title, QStringLiteral("Cancelar chamada?"));
    EXPECT_EQ(model->backConfirmation().confirmLabel, QStringLiteral("Cancelar"));
    EXPECT_EQ(model->backConfirmation().stayLabel, QStringLiteral("Permanecer"));
    EXPECT_EQ(model->backConfirmation().text,
              QStringLiteral("A chamada ativa não será ocultada sem atualizar o seu estado."));
    // Staying closes the question and posts nothing to the repository.
    model->confirmBack(false);
    clock.pump();
    EXPECT_FALSE(model->backConfirmation().open);
    EXPECT_TRUE(repository->posts.empty());

    // The question can be asked again after staying; this time the answer cancels the outgoing
    // call.
    model->requestBack();
    model->confirmBack(true);
    clock.pump();
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QStringLiteral("cancel"));
}

TEST_F(DirectCallPageModelTest, BackOnAnAcceptedCallMinimizesOnlyWithTheCoordinatorsAction) {
    // No minimize action is set yet, so back on an accepted call has to ask whether to end it.
    open(makeCall({.status = DirectCallStatus::accepted}));
    model->requestBack();
    ASSERT_TRUE(model->backConfirmation().open);
    EXPECT_EQ(model->backConfirmation().title, QStringLiteral("Encerrar chamada?"));
    model->confirmBack(false);

    int minimized = 0;
    // With an action installed, the same back press runs it and skips the question.
    model->setMinimizeAction([&minimized] { ++minimized; });
    EXPECT_TRUE(model->layoutCanMinimize());
    model->requestBack();
    EXPECT_EQ(minimized, 1);
    EXPECT_FALSE(model->backConfirmation().open);
}

TEST_F(DirectCallPageModelTest, BackTitleInEnglishUsesTheButtonsLabel) {
    // Set before the page opens, so the model is built and asked while the interface is in
    // English.
    localization::UiLanguage::instance().setEnglish(true);
    open(incoming());
    model->requestBack();
    EXPECT_EQ(model->backConfirmation().title, QStringLiteral("Decline call?"));
    EXPECT_EQ(model->backConfirmation().stayLabel, QStringLiteral("Stay"));
    model->confirmBack(true);
    clock.pump();
    // Restored before the ASSERT below, which would leave the test early on failure and let
    // English reach the tests that follow.
    localization::UiLanguage::instance().setEnglish(false);
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QStringLiteral("decline"));
}

TEST_F(DirectCallPageModelTest, ReplyAfterTheCallerCancelledSendsNothing) {
    open();
    ring();
    EXPECT_TRUE(model->replyEnabled());
    model->replyWithMessage();
    ASSERT_TRUE(model->replySheetOpen());
    // The cancellation carries revision 2 and arrives while the sheet is open. The choice made
    // after it must start no conversation, since the call it would answer is gone.
    sendUpdated(eventOf(incoming(DirectCallStatus::cancelled, 2)));
    model->chooseReply(model->texts().replies.at(0));
    clock.pump();
    EXPECT_FALSE(model->replySheetOpen());
    EXPECT_TRUE(sender->createdFor.isEmpty());
    EXPECT_FALSE(model->replying());
}

TEST_F(DirectCallPageModelTest, ReplySentThenCancelledIsNotDeclined) {
    open();
    ring();
    model->replyWithMessage();
    model->chooseReply(QStringLiteral("Já te retorno"));
    clock.pump();
    EXPECT_TRUE(model->replying());
    EXPECT_FALSE(model->replyEnabled());
    // A reply takes two steps: the direct conversation is created first, then the text is sent
    // with the id that came back, here "conv-1".
    ASSERT_EQ(sender->createdFor, QStringList{kPeer});
    sender->creates.front()->complete(QStringLiteral("conv-1"));
    sender->creates.pop_front();
    clock.pump();
    ASSERT_EQ(sender->sends.size(), 1u);
    EXPECT_EQ(sender->sends.front()->text, QStringLiteral("Já te retorno"));
    EXPECT_EQ(sender->sends.front()->conversationId, QStringLiteral("conv-1"));

    // The caller cancels after the text went out but before the send is confirmed. The reply then
    // finishes quietly: no decline is posted for a call that is already over, and no error is
    // shown.
    sendUpdated(eventOf(incoming(DirectCallStatus::cancelled, 2)));
    sender->sends.front()->answer.complete();
    sender->sends.pop_front();
    clock.pump();
    EXPECT_TRUE(repository->posts.empty());
    EXPECT_FALSE(model->replying());
    EXPECT_FALSE(messenger->visible());
}

TEST_F(DirectCallPageModelTest, ReplyDeclinesAStillRingingCall) {
    open();
    ring();
    model->replyWithMessage();
    model->chooseReply(QStringLiteral("Estou ocupado(a)"));
    clock.pump();
    sender->creates.front()->complete(QStringLiteral("conv-1"));
    sender->creates.pop_front();
    clock.pump();
    // The call still rings when the send succeeds, so the model goes on to decline it. The text
    // always goes first; the decline follows its confirmation.
    sender->sends.front()->answer.complete();
    sender->sends.pop_front();
    clock.pump();
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QStringLiteral("decline"));
    EXPECT_TRUE(model->replying());  // until the decline settles
    answerPost(incoming(DirectCallStatus::declined, 2));
    EXPECT_FALSE(model->replying());
}

TEST_F(DirectCallPageModelTest, AFailedReplyShowsTheSnackBarAndTheSameReplyKeepsItsClientId) {
    open();
    ring();
    model->replyWithMessage();
    model->chooseReply(QStringLiteral("Já te retorno"));
    clock.pump();
    sender->creates.front()->complete(QStringLiteral("conv-1"));
    sender->creates.pop_front();
    clock.pump();
    // Copied, because the entry that holds it is popped just below.
    const QString firstId = sender->sends.front()->clientId;
    sender->sends.front()->answer.completeError(std::make_exception_ptr(Exception(QStringLiteral("offline"))));
    sender->sends.pop_front();
    clock.pump();
    EXPECT_TRUE(messenger->visible());
    EXPECT_EQ(messenger->text(), QStringLiteral("Não foi possível concluir a resposta. Confira a conversa."));
    EXPECT_FALSE(model->replying());
    // A failed send leaves the call alone: nothing is declined, and the user can reply again.
    EXPECT_TRUE(repository->posts.empty());

    model->replyWithMessage();
    // The same text counts as a retry of the same message, so it must carry the first client id
    // although the conversation is requested again. The fixture's counter gives a new id on each
    // call, so equal ids prove that the model kept the old one.
    model->chooseReply(QStringLiteral("Já te retorno"));
    clock.pump();
    sender->creates.front()->complete(QStringLiteral("conv-1"));
    sender->creates.pop_front();
    clock.pump();
    ASSERT_EQ(sender->sends.size(), 1u);
    EXPECT_EQ(sender->sends.front()->clientId, firstId);

    // Another text is another message.
    sender->sends.front()->answer.completeError(std::make_exception_ptr(Exception(QStringLiteral("offline"))));
    sender->sends.pop_front();
    clock.pump();
    model->replyWithMessage();
    model->chooseReply(QStringLiteral("Estou ocupado(a)"));
    clock.pump();
    sender->creates.front()->complete(QStringLiteral("conv-1"));
    sender->creates.pop_front();
    clock.pump();
    ASSERT_EQ(sender->sends.size(), 1u);
    EXPECT_NE(sender->sends.front()->clientId, firstId);
}

TEST_F(DirectCallPageModelTest, ADismissedSheetSendsNothing) {
    open();
    ring();
    model->replyWithMessage();
    model->dismissReplySheet();
    // After the sheet is dismissed a late choice is ignored, and not even the conversation is
    // requested.
    model->chooseReply(QStringLiteral("Já te retorno"));
    clock.pump();
    EXPECT_TRUE(sender->createdFor.isEmpty());
}

TEST_F(DirectCallPageModelTest, StartFailureActionsRetryAndAbandon) {
    open();
    controller->startVideoCall(kPeer);
    clock.pump();
    // While the start is running the failure actions are already shown, but retry is not offered
    // yet and the page is busy.
    EXPECT_TRUE(model->picture().showsStartFailureActions);
    EXPECT_FALSE(model->picture().offersRetry);
    EXPECT_TRUE(model->picture().busy);
    // Refused while the start runs: nothing changes and nothing escapes.
    model->abandonStartCall();
    EXPECT_TRUE(model->picture().hasStartIntent());

    failPost(DirectCallErrorKind::busy);
    EXPECT_TRUE(model->picture().offersRetry);
    EXPECT_EQ(model->picture().errorLine, QStringLiteral("Esta pessoa está noutra chamada."));
    // The retry repeats the original request, so the new post is again a "create" of the video
    // kind, not a voice call.
    model->retryStartCall();
    clock.pump();
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QStringLiteral("create"));
    EXPECT_EQ(repository->posts.front()->kind, DirectCallKind::video);
    failPost(DirectCallErrorKind::network);

    // With the second attempt failed and nothing running, abandoning now works and clears both the
    // intent and the error line.
    model->abandonStartCall();
    clock.pump();
    EXPECT_FALSE(model->picture().hasStartIntent());
    EXPECT_TRUE(model->picture().errorLine.isEmpty());
}

TEST_F(DirectCallPageModelTest, IdentityIsCachedForTheSameSessionAndPeerOnly) {
    open(outgoing());
    sources->identity.found =
        DirectCallPictureIdentity{.userId = kPeer, .displayName = QStringLiteral("Ana"), .hasName = true, .avatarUrl = {}};
    sources->announce();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Ana"));
    // The lookup finds nothing from here on, so the name can come only from what the model
    // remembered.
    sources->identity.found.reset();
    sources->announce();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Ana"));  // from the cache
    // The same user with another session value: the remembered name must not carry over, and the
    // page falls back to "Contacto".
    sources->session = auth::AuthenticatedSessionIdentity{kMe, 4};
    sources->announce();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
}

TEST_F(DirectCallPageModelTest, TheCalleesLookupShowsContactoUntilItSettles) {
    open();
    // The name is already in the lookup but not settled. For an incoming call it must stay hidden
    // until it is.
    sources->identity.settled = false;
    sources->identity.found =
        DirectCallPictureIdentity{.userId = kPeer, .displayName = QStringLiteral("Ana"), .hasName = true, .avatarUrl = {}};
    ring();
    // The incoming call's id goes along with the lookup, which is what makes it the callee's kind.
    EXPECT_EQ(model->picture().lookupCallId, kCallA);
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
    sources->identity.settled = true;
    sources->announce();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Ana"));
    // Nothing is cached through the callee's lookup.
    sources->identity.found.reset();
    sources->announce();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
}

// ---- a media change stuck "being applied" ----------------------------------------------------------

// Accepted by the other side at `revision`, not yet applied on both devices.
DirectCallMediaState applying(std::int64_t revision) {
    DirectCallMediaState media = mediaAt(revision, DirectCallMediaMode::video);
    // One behind the media revision, which is what marks the change as still being applied:
    // applying(2) has 1 as its applied revision.
    media.appliedMediaRevision = revision - 1;
    DirectCallMediaTransition t;
    t.revision = revision;
    t.requesterUserId = kPeer;
    t.targetUserId = kMe;
    t.targetMode = DirectCallMediaMode::video;
    t.status = DirectCallMediaTransitionStatus::accepted;
    t.requestedAt = at(0);
    t.resolvedAt = at(1);
    media.transition = t;
    return media;
}

// The same revision as applying(), but still in audio and with the transition unanswered. Going
// from this to applying() with the same number changes the status and not the revision.
DirectCallMediaState pendingRequest(std::int64_t revision) {
    DirectCallMediaState media = applying(revision);
    media.mediaMode = DirectCallMediaMode::audio;
    media.transition->status = DirectCallMediaTransitionStatus::pending;
    media.transition->resolvedAt.reset();
    return media;
}

class DirectCallStalledMediaChangeTest : public DirectCallPageModelTest {
public:
    // One step of the page's life: what it is shown, then how long passes, then what it offers.
    struct Step {
        const char* what;
        std::optional<DirectCallMediaState> media;
        bool foreground;
        int seconds;
        bool offersSync;
    };

    void SetUp() override {
        open(makeCall({.status = DirectCallStatus::accepted}));
        // Set after the model was built and without an announcement, so it reaches the picture
        // with the first announce() in play().
        sources->extra.hasMediaControls = true;
    }

    // Looks for the sync control in the row itself, so it checks what the user would be offered
    // and not an internal timer.
    bool offersSync() const {
        for (const DirectCallControl& c : model->controls()->row().controls)
            if (c.key == QStringLiteral("synchronize-call-media")) return true;
        return false;
    }

    void play(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            // News is sent only when a step changes something. A step that repeats the last state
            // just lets time pass, so the sync has to appear through the clock alone.
            if (step.media != sources->media || step.foreground != sources->inFront) {
                sources->media = step.media;
                sources->inFront = step.foreground;
                sources->announce();
            }
            // Time advances after the news, so a step's seconds belong to the state it has just
            // set. Steps with the same state add up: 19 and then 1 reach 20.
            clock.advance(std::chrono::seconds(step.seconds));
            EXPECT_EQ(offersSync(), step.offersSync);
        }
    }
};

TEST_F(DirectCallStalledMediaChangeTest, TheSyncReplacesNothingAfterTwentySecondsInTheForeground) {
    play({
        {"just accepted", applying(1), true, 0, false},
        {"a moment before the limit", applying(1), true, 19, false},
        {"at the limit", applying(1), true, 1, true},
    });
    // The notice stays; the sync stands where the switch would be and runs the media controls.
    EXPECT_EQ(model->controls()->mediaNoticeText(), QStringLiteral("Aplicando mudança nos dois aparelhos…"));
    const DirectCallControlsRow& row = model->controls()->row();
    // Needed before the size() - 2 index below, which would wrap around on a shorter row.
    ASSERT_GE(row.controls.size(), 2u);
    // Last but one, directly before "end-call". This refers to an element of the row, so it must
    // not be read once the row has been rebuilt.
    const DirectCallControl& sync = row.controls.at(row.controls.size() - 2);
    EXPECT_EQ(sync.key, QStringLiteral("synchronize-call-media"));
    EXPECT_EQ(sync.label, QStringLiteral("Sincronizar"));
    EXPECT_EQ(sync.tooltip, QStringLiteral("Sincronizar: verificar o estado sem repetir a solicitação."));
    EXPECT_EQ(row.controls.back().key, QStringLiteral("end-call"));
    // Goes through the model's actions to the one FakeSources replaced, so the counter shows that
    // the control is really connected.
    model->controls()->trigger(QStringLiteral("synchronize-call-media"));
    clock.pump();
    EXPECT_EQ(sources->synchronizes, 1);

    play({
        {"converged: the switch comes back", mediaAt(1, DirectCallMediaMode::video), true, 30, false},
    });
    // `row` is a reference, so it now shows the controls after the second play(): the more menu is
    // back in the place the sync had.
    EXPECT_EQ(row.controls.at(row.controls.size() - 2).key, QStringLiteral("call-more-actions"));
}

// The time must be spent in the foreground in one stretch.
TEST_F(DirectCallStalledMediaChangeTest, TheCountRunsOnlyInTheForeground) {
    // The 60 seconds in the background count for nothing. The 15 in front are dropped when the
    // page is hidden: had they been kept, the next 19 would make 34 and show the sync too early.
    // Hiding also withdraws a sync that is already offered, and coming back needs a full 20 again.
    play({
        {"applying in the background", applying(1), false, 60, false},
        {"back in front", applying(1), true, 15, false},
        {"hidden again before the limit", applying(1), false, 10, false},
        {"in front: a fresh count", applying(1), true, 19, false},
        {"twenty seconds in one stretch", applying(1), true, 1, true},
        {"hidden: nothing is offered", applying(1), false, 0, false},
        {"in front again: twenty more", applying(1), true, 19, false},
        {"and then the sync", applying(1), true, 1, true},
    });
}

TEST_F(DirectCallStalledMediaChangeTest, ANewChangeRestartsTheCount) {
    // Revision 1 and revision 2 get 15 seconds each. Together that is 30, yet the sync appears
    // only after 5 more, when revision 2 alone has 20. Without a media override the old count is
    // forgotten, so revision 3 starts again from zero and is still short at 19.
    play({
        {"revision 1 applying", applying(1), true, 15, false},
        {"revision 2 replaces it", applying(2), true, 15, false},
        {"revision 2 reaches twenty seconds", applying(2), true, 5, true},
        {"revision 3 takes the sync away", applying(3), true, 0, false},
        {"until its own twenty seconds", applying(3), true, 20, true},
        {"the media state goes away", std::nullopt, true, 30, false},
        {"the same revision seen again starts over", applying(3), true, 19, false},
    });
}

// A request keeps its media revision once accepted: waiting for the answer is not applying.
TEST_F(DirectCallStalledMediaChangeTest, WaitingForAnAnswerDoesNotCount) {
    // Both steps carry revision 1, so a count tied to the revision alone would already stand at 60
    // when the request is accepted.
    play({
        {"the peer's request waits a long time", pendingRequest(1), true, 60, false},
        {"accepted: the count starts now", applying(1), true, 19, false},
        {"twenty seconds after the acceptance", applying(1), true, 1, true},
    });
}

// The page over a screen-share runtime presenting a controller for its accepted call.
class DirectCallScreenPageTest : public DirectCallPageModelTest {
public:
    // The runtime is created after open(), so the model first saw none. The announce() at the end
    // makes it ask again and find the one for this call.
    void SetUp() override {
        open(makeCall({.status = DirectCallStatus::accepted}));
        sources->screenCallId = kCallA;
        sources->screen = std::make_unique<FakeCallScreenRuntime>();
        // Notes how many posts existed when a runtime command ran, which lets a test tell whether
        // it came before or after the call's own request.
        sources->screen->onRun = [this](const QString& name) {
            order << name + QStringLiteral(" after %1 posts").arg(repository->posts.size());
        };
        share([](CallScreenPanelFacts& f) {
            f.canRequest = true;
            f.canInspectSources = true;
        });
        // A runtime that comes (a sign-in) is news of the sources.
        sources->announce();
    }

    // Each call starts over from the active facts and applies only this edit. Facts from an
    // earlier share() do not carry over, so tests repeat the ones they still need.
    void share(const std::function<void(CallScreenPanelFacts&)>& edit) {
        sources->screen->set(activeScreenFacts(edit));
    }

    bool controlShown(const QString& key) const {
        for (const DirectCallControl& c : model->controls()->row().controls)
            if (c.key == key) return true;
        return false;
    }

    QStringList order;
};

TEST_F(DirectCallScreenPageTest, TheShownCallsRuntimeGivesTheToolbarActionAndThePanel) {
    // The page asked for the runtime of the call it shows, not just for any runtime.
    EXPECT_EQ(sources->askedForScreen, kCallA);
    EXPECT_EQ(model->screenRuntime(), sources->screen.get());
    const DirectCallPicture& p = model->picture();
    ASSERT_TRUE(p.screenShare.has_value());
    EXPECT_TRUE(p.screenToolbarAction);
    EXPECT_EQ(p.secondaryAction, DirectCallSecondaryAction::screenPanel);
    EXPECT_EQ(p.screenPanelSlot(), int(CallScreenPanelSlot::Details));
    EXPECT_TRUE(controlShown(QStringLiteral("screen-action-") + kCallA));
    EXPECT_FALSE(p.controlsRequired);

    // An invitation to watch keeps the controls on screen and the floating form asks to look.
    share([](CallScreenPanelFacts& f) {
        f.status = CallScreenPanelStatus::Pending;
        f.target = true;
        f.canRespond = true;
    });
    // An invitation that waits for this user's answer keeps the controls from hiding, and the
    // toolbar's own screen action gives way to it.
    EXPECT_TRUE(model->picture().controlsRequired);
    EXPECT_EQ(model->picture().floatingNotice, QStringLiteral("Ver solicitação"));
    EXPECT_FALSE(controlShown(QStringLiteral("screen-action-") + kCallA));

    // A shown frame goes to the stage's thumbnail; enlarged, it is the page's video.
    quorvel::RTCVideoRenderer frame;
    sources->screen->frame = &frame;
    share([](CallScreenPanelFacts& f) {
        f.status = CallScreenPanelStatus::Accepted;
        f.frameVisible = true;
    });
    EXPECT_TRUE(model->picture().screenStageThumbnail());
    EXPECT_EQ(model->picture().screenRenderer(), &frame);
    // The fake just counts the request and does not enlarge anything. The next share() plays the
    // runtime's answer by setting `expanded`.
    model->showSharedScreen();
    EXPECT_EQ(sources->screen->showScreens, 1);
    share([](CallScreenPanelFacts& f) {
        f.status = CallScreenPanelStatus::Accepted;
        f.frameVisible = true;
        f.expanded = true;
    });
    EXPECT_TRUE(model->picture().showsVideo);
    EXPECT_FALSE(model->picture().screenStageThumbnail());
    EXPECT_EQ(model->picture().floatingVideo, DirectCallFloatingVideo::screen);

    // No controller presented (or one of another call, which the runtime hides): nothing at all.
    sources->screen->set({});
    EXPECT_FALSE(model->picture().screenShare.has_value());
    EXPECT_EQ(model->picture().secondaryAction, DirectCallSecondaryAction::none);
    // The renderer is local to this test, while the runtime lives on until TearDown(), so the
    // pointer is cleared before the renderer goes out of scope.
    sources->screen->frame = nullptr;
}

TEST_F(DirectCallScreenPageTest, EndingStopsTheShareFirstAndNeverWaitsForIt) {
    // Makes the stop fail, to show that its outcome does not hold up the end of the call.
    sources->screen->failing << QStringLiteral("stop");
    model->controls()->trigger(QStringLiteral("end-call"));
    clock.pump();
    // Zero posts when the stop ran: the share is stopped first and the "end" request follows.
    EXPECT_EQ(order, QStringList{QStringLiteral("stop after 0 posts")});
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QStringLiteral("end"));
}

TEST_F(DirectCallScreenPageTest, TheBackConfirmationsEndStopsTheShareToo) {
    // An empty action means the page cannot minimize, so back asks the question instead.
    model->setMinimizeAction({});
    model->requestBack();
    ASSERT_TRUE(model->backConfirmation().open);
    model->confirmBack(true);
    clock.pump();
    EXPECT_EQ(order, QStringList{QStringLiteral("stop after 0 posts")});
    ASSERT_EQ(repository->posts.size(), 1u);
    EXPECT_EQ(repository->posts.front()->method, QStringLiteral("end"));
}

TEST_F(DirectCallScreenPageTest, NothingIsStoppedWithoutAPresentedController) {
    // Empty facts stand for a runtime with no controller to present. Ending then sends its one
    // post and runs no share command.
    sources->screen->set({});
    model->endCall();
    clock.pump();
    EXPECT_TRUE(order.isEmpty());
    ASSERT_EQ(repository->posts.size(), 1u);
}

TEST_F(DirectCallScreenPageTest, EveryReturnToTheForegroundReadsTheShareAgain) {
    // The page starts in front, so the first true is no return. The fourth and the seventh values
    // each follow a false and are the two returns; repeated values trigger nothing. That gives
    // exactly two synchronizations.
    for (const bool inFront : {true, false, false, true, true, false, true}) {
        sources->inFront = inFront;
        sources->announce();
    }
    clock.pump();
    EXPECT_EQ(sources->screen->ran, QStringList({QStringLiteral("synchronize"), QStringLiteral("synchronize")}));
}

}  // namespace
}  // namespace trivalo::calls::testing
