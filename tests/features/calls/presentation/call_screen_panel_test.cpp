/*
 * Tests the screen sharing panel's model and its source dialog against a fake runtime, with no QML
 * drawn. Facts flow in through runtime.set(), which emits changed(), and the tests read what the
 * model derives from them: notice, buttons, labels and enabled flags. Operations flow out: a press
 * reaches the runtime, clock.pump() lets pending work finish, and the names and selections the
 * fake wrote down show what was sent. Rows of facts start from active(), so a row states only how
 * it differs from an active, idle consent.
 */
#include "core/navigation/messenger.h"
#include "features/calls/presentation/screen_share/call_screen_panel_model.h"
#include "features/calls/presentation/screen_share/call_screen_source_dialog_model.h"
#include "features/calls/presentation/screen_share/call_screen_panel_texts.h"
#include "call_screen_panel_fakes.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::calls {
namespace {

using Status = CallScreenPanelStatus;
using Kind = CallScreenSourceKind;
using Edit = std::function<void(CallScreenPanelFacts&)>;

// An empty edit is allowed and leaves the facts as they are, which the "idle" row below relies on.
CallScreenPanelFacts active(const Edit& edit = {}) { return activeScreenFacts(edit); }

// The last field is the system audio flag. It is false in both, so a request with audio has to get
// its true from the dialog.
const CallScreenCaptureSelection kMonitor{"screen:0", "Monitor 1", Kind::display, false};
const CallScreenCaptureSelection kEditor{"window:7", "Editor", Kind::window, false};

// Members are destroyed in reverse order, so the model goes before the runtime it points to. Keep
// the model declared after it.
class CallScreenPanelTest : public ::testing::Test {
protected:
    // May be called repeatedly: the tables use it to move the same model to another slot. The
    // facts stay those of the last runtime.set(), so a row sets its own facts afterwards.
    CallScreenPanelModel& panel(int slot = CallScreenPanelSlot::Full) {
        model.setRuntime(&runtime);
        model.setSlot(slot);
        return model;
    }

    // The buttons shown, by key, in the order they stand.
    QStringList buttons() const {
        QStringList keys;
        if (model.shareShown()) keys << "request-screen-share";
        // One flag stands for two buttons, decline before accept. The expected lists are compared
        // in order and must keep it.
        if (model.answerShown()) keys << "decline-screen-share" << "accept-screen-share";
        if (model.stopShown()) keys << "stop-screen-share";
        if (model.collapseShown()) keys << "collapse-screen-share";
        if (model.refreshShown()) keys << "refresh-screen-share";
        return keys;
    }

    async::FakeClock clock;
    FakeCallScreenRuntime runtime;
    CallScreenPanelModel model;
};

TEST_F(CallScreenPanelTest, TheFirstNoticeThatAppliesIsShown) {
    // Watching and sharing have the same accepted status; only target tells the invited side from
    // the sharer, and the notice changes with it.
    const auto pending = [](CallScreenPanelFacts& f) { f.status = Status::Pending; };
    const auto watching = [](CallScreenPanelFacts& f) { f.status = Status::Accepted; f.target = true; };
    const auto sharing = [](CallScreenPanelFacts& f) { f.status = Status::Accepted; };
    // Many rows also set a weaker fact to prove which one wins. The first sets stopNeedsRetry,
    // frameFailed, a declined status and an own text together, and must still give the notice of
    // the unconfirmed stop.
    const struct {
        const char* name;
        Edit edit;
        // The panel's own failure text, empty when there is none. With "own" and frameFailed both
        // set, "own" is what shows.
        QString own;
        QString notice;
    } cases[] = {
        {"an unconfirmed stop wins over everything",
         [](auto& f) { f.stopNeedsRetry = true; f.frameFailed = true; f.status = Status::Declined; }, "own",
         "A chamada ainda não confirmou o encerramento do compartilhamento. Você pode tentar parar novamente."},
        {"the panel's own failure", [](auto& f) { f.frameFailed = true; }, "own", "own"},
        {"the frame failed", [](auto& f) { f.frameFailed = true; f.failureCode = "X"; }, "",
         "Não foi possível exibir a tela compartilhada."},
        {"a failure code", [](auto& f) { f.failureCode = "CONTROL_UNAVAILABLE"; f.status = Status::Pending; }, "",
         "Compartilhamento indisponível. Verifique o estado antes de tentar novamente."},
        {"invited to watch a screen", [&](auto& f) { pending(f); f.target = true; }, "",
         "A outra pessoa quer compartilhar a tela."},
        {"invited to watch a screen with audio", [&](auto& f) { pending(f); f.target = true; f.systemAudio = true; }, "",
         "A outra pessoa quer compartilhar a tela e o áudio do sistema."},
        {"invited to watch a picked source",
         [&](auto& f) { pending(f); f.target = true; f.sourceKind = Kind::systemPicker; }, "",
         "A outra pessoa quer compartilhar o conteúdo escolhido no seletor do aparelho."},
        {"waiting as the sharer", pending, "", "Aguardando aceite para compartilhar. Nenhuma imagem foi transmitida."},
        {"watching, interrupted", [&](auto& f) { watching(f); f.needsNewInvitation = true; f.firstFrameOverdue = true; },
         "", "O compartilhamento foi interrompido. Peça à outra pessoa um novo convite."},
        {"sharing, interrupted", [&](auto& f) { sharing(f); f.needsNewInvitation = true; }, "",
         "A captura foi interrompida. Encerre o compartilhamento anterior para enviar um novo convite."},
        {"watching, no picture yet", [&](auto& f) { watching(f); f.firstFrameOverdue = true; f.frameVisible = true; }, "",
         "A imagem ainda não chegou. Se continuar assim, peça à outra pessoa para parar e compartilhar de novo."},
        {"sharing, no preview yet", [&](auto& f) { sharing(f); f.firstFrameOverdue = true; }, "",
         "A prévia ainda não apareceu. Se continuar assim, pare e compartilhe de novo."},
        {"the frame is visible", [&](auto& f) { sharing(f); f.frameVisible = true; }, "", "Tela compartilhada."},
        {"the frame is visible with audio", [&](auto& f) { watching(f); f.frameVisible = true; f.systemAudio = true; }, "",
         "Tela compartilhada com áudio do sistema."},
        {"accepted, waiting", watching, "", "Compartilhamento aceito. Aguardando imagem."},
        {"declined", [](auto& f) { f.status = Status::Declined; }, "", "O compartilhamento foi recusado."},
        {"stopped", [](auto& f) { f.status = Status::Stopped; }, "", "Compartilhamento encerrado. A chamada continua."},
        {"an invitation that expired while shown", [&](auto& f) { pending(f); f.target = true; f.inviteExpired = true; },
         "", "O convite de compartilhamento expirou."},
        {"invalidated", [](auto& f) { f.status = Status::Invalidated; }, "", "O compartilhamento foi interrompido."},
        {"idle", {}, "", ""},
        {"no state", [](auto& f) { f.status = Status::None; }, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CallScreenPanelFacts facts = active(c.edit);
        // notice() takes the status to show apart from the facts. An expired invitation still has
        // status Pending in its facts, so the test passes Expired in its place, and the row
        // expects the expiry text instead of the invitation.
        EXPECT_EQ(call_screen_texts::notice(facts, facts.inviteExpired ? Status::Expired : facts.status, c.own), c.notice);
    }
}

TEST_F(CallScreenPanelTest, ThePanelShowsTheNoticeOfItsStateInTheInterfaceLanguage) {
    panel(CallScreenPanelSlot::Details);
    // Here the model has to turn the pending status into the expiry notice itself, from
    // inviteExpired alone.
    runtime.set(active([](auto& f) { f.status = Status::Pending; f.target = true; f.inviteExpired = true; }));
    EXPECT_EQ(model.notice(), "O convite de compartilhamento expirou.");
    // Switches the interface language until the end of the test. The next notice() is read without
    // new facts, so a text cached in the first language would fail.
    testing::InterfaceLanguage english;
    EXPECT_EQ(model.notice(), "The screen sharing invitation expired.");
    runtime.set(active([](auto& f) { f.status = Status::Pending; f.target = true; f.sourceKind = Kind::systemPicker; f.systemAudio = true; }));
    EXPECT_EQ(model.notice(), "The other person wants to share the content selected on their device and system audio.");
}

TEST_F(CallScreenPanelTest, ButtonsFollowTheSlotAndTheState) {
    const auto invited = [](CallScreenPanelFacts& f) {
        f.status = Status::Pending; f.target = true; f.canRespond = true;
    };
    const struct {
        const char* name;
        int slot;
        Edit edit;
        QStringList shown;
        // Kept apart from the buttons shown, because accept can be visible yet disabled. An
        // invitation after a failed renderer cleanup still lists decline and accept, but expects
        // false here.
        bool acceptEnabled;
    } cases[] = {
        {"full slot, may offer", CallScreenPanelSlot::Full, [](auto& f) { f.canRequest = true; }, {"request-screen-share"}, false},
        {"details slot never offers", CallScreenPanelSlot::Details, [](auto& f) { f.canRequest = true; }, {}, false},
        {"a failed renderer cleanup forbids offering", CallScreenPanelSlot::Full,
         [](auto& f) { f.canRequest = true; f.rendererCleanupFailed = true; }, {}, false},
        {"invited", CallScreenPanelSlot::Details, invited, {"decline-screen-share", "accept-screen-share"}, true},
        {"invited after a failed renderer cleanup", CallScreenPanelSlot::Details,
         [&](auto& f) { invited(f); f.rendererCleanupFailed = true; }, {"decline-screen-share", "accept-screen-share"}, false},
        {"the invitation expired while shown", CallScreenPanelSlot::Details,
         [&](auto& f) { invited(f); f.inviteExpired = true; }, {"refresh-screen-share"}, false},
        {"sharing, in the full slot", CallScreenPanelSlot::Full, [](auto& f) { f.status = Status::Accepted; f.canStop = true; },
         {"stop-screen-share"}, false},
        {"sharing, in the details slot", CallScreenPanelSlot::Details,
         [](auto& f) { f.status = Status::Accepted; f.canStop = true; }, {}, false},
        {"watching large", CallScreenPanelSlot::Details,
         [](auto& f) { f.status = Status::Accepted; f.target = true; f.expanded = true; f.firstFrameOverdue = true; },
         {"collapse-screen-share", "refresh-screen-share"}, false},
        {"a reconciliation, consent idle", CallScreenPanelSlot::Details, [](auto& f) { f.needsReconciliation = true; },
         {"refresh-screen-share"}, false},
        {"a reconciliation while the consent is busy", CallScreenPanelSlot::Details,
         [](auto& f) { f.needsReconciliation = true; f.consentBusy = true; }, {}, false},
        {"the toolbar slot has no buttons", CallScreenPanelSlot::Toolbar, [&](auto& f) { invited(f); f.canStop = true; }, {}, false},
        {"consent not active", CallScreenPanelSlot::Full,
         [](auto& f) { f.consentActive = false; f.canRequest = true; f.needsReconciliation = true; }, {}, false},
    };
    // One model runs through all the rows. The slot changes first and set() then replaces the
    // facts as a whole, so nothing from the previous row is left when the buttons are read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel(c.slot);
        runtime.set(active(c.edit));
        EXPECT_EQ(buttons(), c.shown);
        EXPECT_EQ(model.acceptEnabled(), c.acceptEnabled);
    }
}

TEST_F(CallScreenPanelTest, TheStopLabelSaysWhatStoppingDoes) {
    panel(CallScreenPanelSlot::Full);
    // The label and its prominence are decided separately. Accepted with a visible frame is
    // prominent and accepted without one is not, though both read the same. A stop to retry
    // changes the label even while the invitation is pending.
    const struct {
        Edit edit;
        QString label;
        bool prominent;
    } cases[] = {
        {[](auto& f) { f.status = Status::Accepted; f.frameVisible = true; }, "Parar de compartilhar", true},
        {[](auto& f) { f.status = Status::Accepted; }, "Parar de compartilhar", false},
        {[](auto& f) { f.status = Status::Pending; f.frameVisible = true; }, "Cancelar convite", false},
        {[](auto& f) { f.status = Status::Pending; f.stopNeedsRetry = true; }, "Tentar parar novamente", false},
    };
    for (const auto& c : cases) {
        // canStop is common to all rows and is set before the row's own edit. Capturing by
        // reference is fine because active() runs the edit before it returns.
        runtime.set(active([&](auto& f) { f.canStop = true; c.edit(f); }));
        EXPECT_EQ(model.stopLabel(), c.label);
        EXPECT_EQ(model.stopProminent(), c.prominent);
    }
}

TEST_F(CallScreenPanelTest, TheToolbarActionStopsOrOffers) {
    panel(CallScreenPanelSlot::Toolbar);
    // Stopping wins over offering: the first row allows both and expects the stop key. A row
    // without an action has an empty key but still a tooltip, as with the inactive consent that
    // reads "Parar de compartilhar".
    const struct {
        const char* name;
        Edit edit;
        QString key;
        QString tooltip;
        bool highlighted;
        // Stricter than having a key. With canRequest but no canInspectSources the key is
        // "request-screen-share", yet this is false.
        bool hasToolbarAction;
    } cases[] = {
        {"sharing", [](auto& f) { f.status = Status::Accepted; f.canStop = true; f.canRequest = true; }, "stop-screen-share",
         "Parar de compartilhar", true, true},
        {"inviting", [](auto& f) { f.status = Status::Pending; f.canStop = true; }, "stop-screen-share", "Cancelar convite",
         false, true},
        {"a stop to retry", [](auto& f) { f.status = Status::Accepted; f.canStop = true; f.stopNeedsRetry = true; },
         "stop-screen-share", "Tentar parar novamente", true, true},
        {"may offer", [](auto& f) { f.canRequest = true; f.canInspectSources = true; }, "request-screen-share",
         "Compartilhar tela", false, true},
        {"may offer, no catalogue", [](auto& f) { f.canRequest = true; }, "request-screen-share", "Compartilhar tela", false,
         false},
        {"renderer cleanup failed",
         [](auto& f) { f.canRequest = true; f.canInspectSources = true; f.rendererCleanupFailed = true; }, "", "Compartilhar tela",
         false, false},
        {"consent not active", [](auto& f) { f.consentActive = false; f.canStop = true; }, "", "Parar de compartilhar", false,
         false},
        {"no controller", [](auto& f) { f.controller = 0; f.canRequest = true; f.canInspectSources = true; }, "",
         "Compartilhar tela", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.set(active(c.edit));
        EXPECT_EQ(model.toolbarKey(), c.key);
        EXPECT_EQ(model.toolbarTooltip(), c.tooltip);
        EXPECT_EQ(model.toolbarHighlighted(), c.highlighted);
        // Static, so it judges the facts alone, with no model or slot behind them.
        EXPECT_EQ(CallScreenPanelModel::hasToolbarAction(runtime.now), c.hasToolbarAction);
    }
    // The last row left no controller, so facts that allow stopping are set again before the
    // press.
    runtime.set(active([](auto& f) { f.canStop = true; f.status = Status::Accepted; }));
    model.pressToolbar();
    clock.pump();
    EXPECT_EQ(runtime.ran, QStringList{"stop"});
}

TEST_F(CallScreenPanelTest, TheDialogOpensOnceAndAConfirmedSourceIsRequested) {
    panel(CallScreenPanelSlot::Toolbar);
    runtime.sources = std::vector{kMonitor, kEditor};
    runtime.set(active([](auto& f) { f.canRequest = true; f.canInspectSources = true; }));
    model.pressToolbar();
    clock.pump();
    ASSERT_NE(model.dialog(), nullptr);
    EXPECT_TRUE(model.selecting());
    EXPECT_FALSE(model.toolbarEnabled());
    // Kept to compare identity. While the dialog is open, another press and a direct select() must
    // both leave this same dialog in place and must not list the sources again.
    CallScreenSourceDialogModel* dialog = model.dialog();
    model.pressToolbar();
    model.select();
    EXPECT_EQ(model.dialog(), dialog);
    EXPECT_EQ(runtime.listings, 1);

    dialog->select(kEditor.id);
    dialog->setIncludeSystemAudio(true);
    dialog->confirm();
    clock.pump();
    EXPECT_EQ(model.dialog(), nullptr);
    EXPECT_FALSE(model.selecting());
    EXPECT_TRUE(model.toolbarEnabled());
    // The request joins two choices: the id, label and kind of the picked source, and the audio
    // flag set in the dialog. kEditor itself has the flag false, so comparing with it would fail.
    const CallScreenCaptureSelection withAudio{kEditor.id, kEditor.label, Kind::window, true};
    EXPECT_EQ(runtime.requested, QList{withAudio});
}

TEST_F(CallScreenPanelTest, ADialogThatEndsWithoutAFittingRequestSendsNothing) {
    const struct {
        const char* name;
        // Applied after a source is picked and before the dialog ends, so what was allowed at
        // opening no longer holds at confirmation.
        Edit meanwhile;
        bool confirm;
    } cases[] = {
        {"cancelled", {}, false},
        {"another controller is presented", [](auto& f) { f.controller = 2; }, true},
        {"no request is allowed any more", [](auto& f) { f.canRequest = false; }, true},
        {"the controller is gone", [](auto& f) { f.controller = 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.sources = std::vector{kMonitor};
        panel(CallScreenPanelSlot::Full);
        runtime.set(active([](auto& f) { f.canRequest = true; }));
        model.select();
        clock.pump();
        ASSERT_NE(model.dialog(), nullptr);
        model.dialog()->select(kMonitor.id);
        // Starts again from facts that allow the request, so a row changes just one thing. The
        // "cancelled" row has no edit, and calling an empty std::function would throw.
        runtime.set(active([&](auto& f) { f.canRequest = true; if (c.meanwhile) c.meanwhile(f); }));
        // The dialog is expected to stay open through the change, even when the controller is
        // gone; both branches use it without another check.
        if (c.confirm) model.dialog()->confirm();
        else model.dialog()->cancel();
        clock.pump();
        // The fake writes down a request here as well, so an empty list covers it. The list is not
        // cleared between rows: one request sent in an early row would also fail the later ones.
        EXPECT_TRUE(runtime.ran.isEmpty());
        // Selecting has to end on every path, or the next row could not open a dialog of its own.
        EXPECT_FALSE(model.selecting());
    }
}

TEST_F(CallScreenPanelTest, AFailedOperationIsToldOnceAndClearedByTheNext) {
    panel(CallScreenPanelSlot::Details);
    // The fake writes the name down before it throws, which is why "accept" still appears in the
    // list checked below.
    runtime.failing = {"accept"};
    runtime.set(active([](auto& f) { f.status = Status::Pending; f.target = true; f.canRespond = true; }));
    model.accept();
    clock.pump();
    EXPECT_EQ(model.notice(), "Não foi possível concluir o compartilhamento.");
    // Emits changed() with the same facts. The failure belongs to the panel and not to the facts,
    // so a plain update must not wipe it.
    runtime.set(runtime.now);
    EXPECT_EQ(model.notice(), "Não foi possível concluir o compartilhamento.");
    model.decline();
    clock.pump();
    // The fake's operations do not alter the facts, so the invitation is still pending. Once the
    // failure is cleared, its notice comes back.
    EXPECT_EQ(model.notice(), "A outra pessoa quer compartilhar a tela.");
    EXPECT_EQ(runtime.ran, (QStringList{"accept", "decline"}));

    // In the toolbar the failure is a snack bar; there is no notice to hold it.
    navigation::Messenger messenger(clock);
    // A second model on the same runtime. The messenger is declared before it and so outlives it,
    // and only this model is given one.
    CallScreenPanelModel toolbar;
    toolbar.setRuntime(&runtime);
    toolbar.setSlot(CallScreenPanelSlot::Toolbar);
    toolbar.setMessenger(&messenger);
    runtime.failing = {"stop"};
    runtime.set(active([](auto& f) { f.status = Status::Accepted; f.canStop = true; }));
    toolbar.pressToolbar();
    clock.pump();
    EXPECT_EQ(messenger.text(), "Não foi possível concluir o compartilhamento.");
    // The same failure must not appear twice, so it stays out of the notice here.
    EXPECT_EQ(toolbar.notice(), "");
}

TEST_F(CallScreenPanelTest, TheThumbnailNeedsTheFlagAVisibleFrameAndTheCallInView) {
    quorvel::RTCVideoRenderer frame;
    // Only the first row shows the thumbnail. The others lack the flag, the visible frame, the
    // call in view or the renderer, or stand in the toolbar slot.
    const struct {
        const char* name;
        int slot;
        bool flag;
        bool visible;
        bool expanded;
        bool renderer;
        bool shown;
    } cases[] = {
        {"shown", CallScreenPanelSlot::Details, true, true, false, true, true},
        {"without the flag", CallScreenPanelSlot::Details, false, true, false, true, false},
        {"no visible frame", CallScreenPanelSlot::Full, true, false, false, true, false},
        {"expanded", CallScreenPanelSlot::Full, true, true, true, true, false},
        {"no view handle", CallScreenPanelSlot::Full, true, true, false, false, false},
        {"toolbar", CallScreenPanelSlot::Toolbar, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel(c.slot);
        model.setShowThumbnail(c.flag);
        // Assigning the renderer signals nothing. It has to be in place before set(), whose
        // changed() makes the model look again.
        runtime.frame = c.renderer ? &frame : nullptr;
        runtime.set(active([&](auto& f) { f.status = Status::Accepted; f.frameVisible = c.visible; f.expanded = c.expanded; }));
        EXPECT_EQ(model.thumbnailShown(), c.shown);
    }
    // Enlarging shows the screen and collapsing shows the call. Both reach the runtime although
    // the last row left the thumbnail hidden.
    model.enlarge();
    model.collapse();
    EXPECT_EQ(runtime.showScreens, 1);
    EXPECT_EQ(runtime.showCalls, 1);
}

TEST_F(CallScreenPanelTest, TheSourceDialogListsOnceAndConfirmsOnlyASelection) {
    async::Completer<void> gate;
    // The fake gets a copy of the gate, and completing the local one releases it. It must be set
    // before the dialog is built, because the dialog starts listing without being asked.
    runtime.listingGate = gate;
    runtime.sources = std::vector{kMonitor, kEditor};
    CallScreenSourceDialogModel dialog(&runtime);
    QSignalSpy finished(&dialog, &CallScreenSourceDialogModel::finished);
    clock.pump();
    EXPECT_EQ(dialog.listing(), CallScreenSourceDialogModel::Loading);
    gate.complete();
    clock.pump();
    ASSERT_EQ(dialog.listing(), CallScreenSourceDialogModel::Listed);
    EXPECT_EQ(dialog.sources()->count(), 2);
    EXPECT_EQ(runtime.listings, 1);

    EXPECT_FALSE(dialog.canConfirm());
    // Confirming with nothing selected is ignored: the dialog neither finishes nor closes, and a
    // source can still be picked afterwards.
    dialog.confirm();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(dialog.audioNote(), "O áudio inclui a saída do sistema. Conteúdo protegido pode ficar silencioso.");
    // An id that is not in the catalogue does not count as a selection.
    dialog.select("window:unknown");
    EXPECT_FALSE(dialog.canConfirm());
    dialog.select(kEditor.id);
    EXPECT_TRUE(dialog.canConfirm());
    EXPECT_EQ(dialog.audioNote(),
              "O áudio pode incluir outras janelas do aplicativo selecionado e de seus processos. "
              "Desmarque para compartilhar somente a imagem.");
    // Finds the role's number from its name, so the test does not depend on how the model numbers
    // its roles.
    const auto selectedRole = dialog.sources()->roleNames().key("selected");
    EXPECT_FALSE(dialog.sources()->index(0).data(selectedRole).toBool());
    EXPECT_TRUE(dialog.sources()->index(1).data(selectedRole).toBool());

    dialog.confirm();
    // Cancelling after a confirmation must do nothing. A second finished signal would bring the
    // count to 2.
    dialog.cancel();
    ASSERT_EQ(finished.count(), 1);
    const auto chosen = finished.at(0).at(0).value<std::optional<CallScreenCaptureSelection>>();
    // An empty optional never equals a value, so this also proves that a source was sent. The
    // audio flag was left alone, so it is false as in kEditor.
    EXPECT_EQ(chosen, kEditor);
}

TEST_F(CallScreenPanelTest, AFailedOrEmptyListingCannotBeConfirmed) {
    const struct {
        // No value makes the fake's listing throw, which gives Failed; an empty vector is a
        // listing that succeeds with nothing in it, which gives Empty.
        std::optional<std::vector<CallScreenCaptureSelection>> sources;
        CallScreenSourceDialogModel::Listing listing;
    } cases[] = {
        {std::nullopt, CallScreenSourceDialogModel::Failed},
        {std::vector<CallScreenCaptureSelection>{}, CallScreenSourceDialogModel::Empty},
    };
    for (const auto& c : cases) {
        runtime.sources = c.sources;
        // A new dialog for each row, since a dialog lists its sources once.
        CallScreenSourceDialogModel dialog(&runtime);
        clock.pump();
        EXPECT_EQ(dialog.listing(), c.listing);
        // Neither catalogue holds this id, so there is nothing to select and confirming stays
        // disabled.
        dialog.select(kMonitor.id);
        EXPECT_FALSE(dialog.canConfirm());
    }
}

}  // namespace
}  // namespace trivalo::calls
