/*
 * Drives the location editor's page model through its public actions and checks the texts it shows
 * and the calls it makes to the host. A test builds a page from the harness, acts, answers the
 * consent question or a recorded request, and pumps the fake clock so that waiting coroutines run
 * on before it looks at the result. Much of the checking is about answers that come late, after
 * the point, the session, the chat or the page has moved on. The last test puts the page on a real
 * navigator and uses the harness only for its send records and its clock.
 */
#include "location_editor_test_support.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "core/state/provider_container.h"
#include "features/conversations/presentation/location/editor/chat_location_editor_page.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// Points are held in their text form, because pick() and chooseTyped() take that text and
// pointContent() gives it back.
const QString paulista = pointAt(-23.561414, -46.655881).content();
const QString rio = pointAt(-22.906847, -43.172897).content();

class LocationEditorTest : public ::testing::Test {
protected:
    // Declared before the harness on purpose: members are destroyed in reverse order, and the
    // harness still pumps this clock in its destructor.
    async::FakeClock clock;
    EditorHarness h{clock};

    // A device fix asked for from the point row, consent given.
    void askFix(ChatLocationEditorPageModel& page) {
        page.choosePoint();
        h.answer(page, true);
        ASSERT_EQ(h.fixes.size(), 1u);
    }
};

// Two ways to a device fix end differently: choosePoint() without a point leads on to review,
// while locate() only sets the point and stays in the chooser.
TEST_F(LocationEditorTest, ADeviceFixAsksFirstThenGoesToReviewAsTheDevicePoint) {
    auto page = h.page();
    page->choosePoint();
    h.pump();
    ASSERT_TRUE(page->consentOpen());
    EXPECT_EQ(page->consentTitle(), QStringLiteral("Usar a posição do aparelho?"));
    EXPECT_EQ(page->consentConfirm(), QStringLiteral("Usar posição atual"));
    page->answerConsent(false);
    h.pump();
    EXPECT_TRUE(h.fixes.empty());  // no position without a yes

    page->choosePoint();
    h.answer(*page, true);
    // Comparing the whole vector also shows that the refused round before this one asked for
    // nothing.
    ASSERT_EQ(h.fixes, std::vector<bool>{true});  // the system may prompt
    EXPECT_TRUE(page->locating());
    EXPECT_EQ(page->pointSubtitle(), QStringLiteral("Buscando posição…"));
    EXPECT_FALSE(page->canLocate());
    // Taken after the consent and before the position arrives, so the +1 below counts just the map
    // move that the fix causes.
    const int revision = page->mapRevision();
    h.fix(-23.561414, -46.655881);
    EXPECT_FALSE(page->locating());
    EXPECT_TRUE(page->reviewing());
    EXPECT_EQ(page->pointContent(), paulista);
    EXPECT_EQ(page->mapLabel(), QStringLiteral("Posição do aparelho"));
    EXPECT_EQ(page->pointTitle(), QStringLiteral("Enviar minha localização atual"));
    EXPECT_EQ(page->mapRevision(), revision + 1);

    // The centre button stays in the chooser.
    page->changePoint();
    page->locate();
    h.answer(*page, true);
    // Answers the second request, as the harness completes the newest one. The point already
    // chosen, paulista, is replaced by it.
    h.fix(-22.906847, -43.172897);
    EXPECT_FALSE(page->reviewing());
    EXPECT_EQ(page->pointContent(), rio);
}

TEST_F(LocationEditorTest, AFailedFixShowsTheTextOfItsCode) {
    struct Case {
        const char* code;
        const char* text;
    };
    // Five codes lead to four texts: "busy" and "unavailable" share the general one. The texts
    // hold accents, so they are read back with fromUtf8.
    const Case cases[] = {
        {"denied", "Permissão de localização negada. Toque no mapa ou digite as coordenadas."},
        {"disabled", "Localização desativada no aparelho. Toque no mapa ou digite as coordenadas."},
        {"timeout", "A posição demorou a responder. Tente de novo ou digite as coordenadas."},
        {"busy", "Posição atual indisponível. Toque no mapa ou digite as coordenadas."},
        {"unavailable", "Posição atual indisponível. Toque no mapa ou digite as coordenadas."},
    };
    for (const Case& c : cases) {
        // A fresh harness for each row, so that no message or point of the row before can satisfy
        // the checks. Its clock is the fixture's, as only one may be the thread's scheduler.
        EditorHarness local{clock};
        auto page = local.page();
        page->locate();
        local.answer(*page, true);
        local.failFix(c.code);
        EXPECT_EQ(page->message(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_FALSE(page->locating());
        EXPECT_TRUE(page->pointContent().isEmpty());
    }
    // A host answer that is no position on earth reads as unavailable.
    auto page = h.page();
    page->locate();
    h.answer(*page, true);
    // The request itself succeeds here, but latitude ends at 90, so 91 gives no point and the page
    // must turn a success into the failure text.
    h.fix(91, 0);
    EXPECT_EQ(page->message(), QStringLiteral("Posição atual indisponível. Toque no mapa ou digite as coordenadas."));
    // English where the table has it, Portuguese where it has none.
    localization::UiLanguage::instance().setEnglish(true);
    // The language switch is shared by the whole process; the harness destructor sets it back to
    // Portuguese for the next test.
    EXPECT_EQ(page->message(), QStringLiteral("Posição atual indisponível. Toque no mapa ou digite as coordenadas."));
}

// A running fix may set the point only while nothing newer has taken its place. Each way of being
// overtaken gets its own harness and page, then the same late answer.
TEST_F(LocationEditorTest, AFixThatOutlivesItsPageOrPointIsDroppedSilently) {
    // The first two put another point in place, a changed session and closing end the page, and
    // chatUnusable changes only what the host says when asked.
    enum class Overtaken { mapTap, typed, sessionChanged, chatUnusable, closed };
    for (const Overtaken how :
         {Overtaken::mapTap, Overtaken::typed, Overtaken::sessionChanged, Overtaken::chatUnusable, Overtaken::closed}) {
        EditorHarness local{clock};
        auto page = local.page();
        page->locate();
        local.answer(*page, true);
        ASSERT_EQ(local.fixes.size(), 1u);
        switch (how) {
        case Overtaken::mapTap:
            page->pick(rio);
            break;
        case Overtaken::typed:
            page->chooseTyped(rio);
            break;
        case Overtaken::sessionChanged:
            // The same user with another number, 2 instead of 1, counts as a different session.
            // The page learns of it through refresh().
            local.signedIn = auth::AuthenticatedSessionIdentity{ana.userId, 2};
            page->refresh();
            break;
        case Overtaken::chatUnusable:
            // The page is not called here, so it has no occasion to cancel: this is the one case
            // that expects 0 cancels. It finds out when the answer arrives and it asks the host.
            local.chatUsable = false;
            break;
        case Overtaken::closed:
            page->dispose();
            break;
        }
        // Picking, a new session and closing cancel the host's fix; its "cancelled" shows nothing.
        EXPECT_EQ(local.cancels, how == Overtaken::chatUnusable ? 0 : 1) << int(how);
        // The harness's cancel only counts calls and leaves the request open, so the test has to
        // play the host's late "cancelled" itself.
        local.failFix("cancelled");
        EXPECT_TRUE(page->message().isEmpty()) << int(how);
        EXPECT_FALSE(page->locating()) << int(how);
        // The conditional binds weaker than the || before it: both cases that chose a new point
        // expect rio, the other three expect no point.
        const QString expected = how == Overtaken::mapTap || how == Overtaken::typed ? rio : QString();
        EXPECT_EQ(page->pointContent(), expected) << int(how);
    }
    // A position that comes back after the chat moved on is not taken either.
    auto page = h.page();
    page->locate();
    h.answer(*page, true);
    h.chatUsable = false;
    // Unlike the cases in the loop, this fix succeeds with a valid position, so dropping errors
    // would not be enough to pass.
    h.fix(-23.561414, -46.655881);
    EXPECT_TRUE(page->pointContent().isEmpty());
}

// The client id belongs to the point and not to the attempt: a retry must carry the id of the send
// before it, and only a different point may draw a new one.
TEST_F(LocationEditorTest, OnePointKeepsItsClientIdAcrossRetriesAndANewPointGetsANewOne) {
    auto page = h.page();
    page->pick(paulista);
    page->choosePoint();  // a picked point goes straight to review
    ASSERT_TRUE(page->reviewing());
    EXPECT_EQ(page->pointTitle(), QStringLiteral("Enviar ponto selecionado"));
    page->send();
    // Read without a pump in between: sending is already set when send() returns, so an action
    // that follows at once finds the page locked.
    EXPECT_TRUE(page->sending());
    EXPECT_FALSE(page->canLeave());
    // Three ways out of the review are tried in a row. None may act, since the answer to the
    // running send still has to reach this page.
    page->back();
    page->cancel();
    page->changePoint();
    EXPECT_EQ(h.leaves + h.closes, 0);  // nothing leaves while the point is on its way
    EXPECT_TRUE(page->reviewing());
    h.sendAnswers.back().completeError(platformError("offline"));
    h.pump();
    EXPECT_FALSE(page->sending());
    EXPECT_EQ(page->message(), QStringLiteral("Não foi possível enviar o ponto. Confira a conexão e tente novamente."));

    page->send();
    // send() must have reached the host before it returns; otherwise back() would still be the
    // completer of the first attempt, which is already completed.
    h.sendAnswers.back().completeError(platformError("offline"));
    h.pump();
    // The same coordinates chosen again are the same point.
    page->changePoint();
    page->pick(paulista);
    page->choosePoint();
    page->send();
    h.sendAnswers.back().completeError(platformError("offline"));
    h.pump();
    page->changePoint();
    page->pick(rio);
    page->choosePoint();
    page->send();
    ASSERT_EQ(h.sent.size(), 4u);
    // Traced: the first send and its retry use client-1, choosing paulista again keeps client-1,
    // and choosing rio draws client-2. Four sends use two ids.
    EXPECT_EQ(h.sent[0].clientId, QStringLiteral("client-1"));
    EXPECT_EQ(h.sent[1].clientId, QStringLiteral("client-1"));
    EXPECT_EQ(h.sent[2].clientId, QStringLiteral("client-1"));
    EXPECT_EQ(h.sent[3].clientId, QStringLiteral("client-2"));
    EXPECT_EQ(h.sent[3].content, rio);
    h.sendAnswers.back().complete();
    h.pump();
    // Exactly one close after four sends: the three that failed left the page open for another
    // try.
    EXPECT_EQ(h.closes, 1);
}

// Covers the way of a nearby place from the lookup's answer to the sent content. A place replaces
// the point the search started from, so what goes out is the place's own position.
TEST_F(LocationEditorTest, APlaceIsSentWithItsNameAndTheMapIsOnlyPickableInTheChooser) {
    auto page = h.page();
    page->pick(paulista);
    page->lookupNearby();
    h.answer(*page, true);
    // A place is given as distance, name and point. The row's id carries its position in the
    // answer, so this first one is nearby-place-0.
    h.lookupAnswers.back().complete({{120, QStringLiteral("Café Central"), pointAt(-23.56162, -46.65602)}});
    h.pump();
    page->choosePlace(QStringLiteral("nearby-place-0"));
    ASSERT_TRUE(page->reviewing());
    EXPECT_EQ(page->reviewTitle(), QStringLiteral("Café Central"));
    EXPECT_EQ(page->mapLabel(), QStringLiteral("Café Central"));
    EXPECT_EQ(page->reviewTarget(), QStringLiteral("Enviar para Rui Teste"));
    EXPECT_FALSE(page->mapPickable());
    // A tap that still arrives during review is ignored; it must not swap the point the sender is
    // about to confirm.
    page->pick(rio);
    EXPECT_NE(page->pointContent(), rio);
    page->send();
    ASSERT_EQ(h.sent.size(), 1u);
    // The host gets just a point and a client id, so the place name has to travel inside the
    // point's content.
    EXPECT_EQ(h.sent[0].content, pointAt(-23.56162, -46.65602).withPlaceName(QStringLiteral("Café Central")).content());
    localization::UiLanguage::instance().setEnglish(true);
    // No refresh() after the switch: the text is worded when it is read, in the language of that
    // moment.
    EXPECT_EQ(page->reviewTarget(), QStringLiteral("Send to Rui Teste"));
}

// A live start follows the same rule as a point: failed tries keep their client id, and a change
// of duration ends that start and makes the next one new.
TEST_F(LocationEditorTest, ALiveStartKeepsItsClientIdUntilTheDurationChanges) {
    auto page = h.page();
    page->toggleLive();
    h.pump();
    EXPECT_EQ(page->consentTitle(), QStringLiteral("Compartilhar por 1 hora?"));
    EXPECT_TRUE(page->consentText().startsWith(QStringLiteral("Os participantes de Rui Teste poderão")));
    page->answerConsent(false);
    h.pump();
    EXPECT_TRUE(h.sharing.starts.empty());

    page->toggleLive();
    h.answer(*page, true);
    ASSERT_EQ(h.sharing.starts.size(), 1u);
    EXPECT_TRUE(page->startingLive());
    EXPECT_TRUE(page->canLeave());  // a start does not hold the page
    // A platform error with a known code gets its own text. The plain runtime_error further down
    // carries no code and falls back to the general one.
    h.sharing.startAnswers.back().completeError(platformError("denied"));
    h.pump();
    EXPECT_EQ(page->message(), QStringLiteral("Permissão de localização negada. Você pode enviar um ponto escolhido no mapa."));

    page->toggleLive();
    h.answer(*page, true);
    h.sharing.startAnswers.back().completeError(std::make_exception_ptr(std::runtime_error("offline")));
    h.pump();
    EXPECT_EQ(page->message(),
              QStringLiteral("Não foi possível iniciar o compartilhamento. Confira a localização do aparelho e a conexão."));
    // Two failures have not called cancelStart: the start is kept under its id, ready for a retry.
    EXPECT_TRUE(h.sharing.cancelled.empty());

    page->chooseDuration(60);  // the same duration changes nothing
    EXPECT_TRUE(h.sharing.cancelled.empty());
    // 480 minutes is the 8 hours of the next question. The kept start is given up for its
    // conversation even though no call is running at this moment.
    page->chooseDuration(480);
    EXPECT_EQ(h.sharing.cancelled, std::vector<QString>{QStringLiteral("c1")});
    page->toggleLive();
    h.pump();
    EXPECT_EQ(page->consentTitle(), QStringLiteral("Compartilhar por 8 horas?"));
    h.answer(*page, true);

    using Start = FakeLiveLocationSharing::Start;
    // The refused question adds no entry. The two failed tries share client-1 with 60 minutes, and
    // the new duration brings client-2 with 480.
    const std::vector<Start> expected{{QStringLiteral("client-1"), QStringLiteral("c1"), 60},
                                      {QStringLiteral("client-1"), QStringLiteral("c1"), 60},
                                      {QStringLiteral("client-2"), QStringLiteral("c1"), 480}};
    EXPECT_EQ(h.sharing.starts, expected);
    h.sharing.startAnswers.back().complete(liveMessage(QStringLiteral("client-2")));
    h.pump();
    // What is handed to the chat is the message the sender returned, seen here by its id, and then
    // the page closes.
    EXPECT_EQ(h.handedOver, std::vector<QString>{QStringLiteral("live-1")});
    EXPECT_EQ(h.closes, 1);
    page->dispose();
    // The one entry is still that of the changed duration; dispose() adds a second only while a
    // start is unfinished.
    EXPECT_EQ(h.sharing.cancelled.size(), 1u);  // a start that succeeded is not abandoned
}

// The first block has no server session and gets its own harness, so its records stay apart from
// those of the page that follows.
TEST_F(LocationEditorTest, ALiveStartNeedsTheServerAndIsAbandonedWithThePage) {
    {
        EditorHarness local{clock};
        // Has to be set before page(), which reads it once to decide whether the page is given a
        // session.
        local.apiMode = false;
        auto page = local.page();
        page->toggleLive();
        local.pump();
        // The refusal comes before the question: nobody is asked to agree to something that cannot
        // begin.
        EXPECT_FALSE(page->consentOpen());
        EXPECT_TRUE(local.sharing.starts.empty());
        EXPECT_EQ(page->message(),
                  QStringLiteral("Entre na sua conta e conecte-se ao servidor para compartilhar em tempo real."));
        // Without a session the sender's shares are not read: the row offers a start.
        local.sharing.publishShares({{QStringLiteral("c1"), LiveLocationShare{QStringLiteral("m"), QStringLiteral("c1")}}});
        EXPECT_EQ(page->liveTitle(), QStringLiteral("Compartilhar localização em tempo real"));
        // A point can still be chosen and sent.
        page->pick(paulista);
        page->choosePoint();
        page->send();
        // Sending a point does not depend on the session here; the host's sendPoint is called in
        // this mode as well.
        EXPECT_EQ(local.sent.size(), 1u);
    }
    auto page = h.page();
    page->locate();
    h.answer(*page, true);
    // A live start abandons the running fix; the fix's late answer shows nothing.
    page->toggleLive();
    h.answer(*page, true);
    ASSERT_EQ(h.sharing.starts.size(), 1u);
    // The fix is cancelled once, when the live start goes ahead, and locating ends without waiting
    // for the host's answer.
    EXPECT_EQ(h.cancels, 1);
    EXPECT_FALSE(page->locating());
    h.failFix("cancelled");
    EXPECT_TRUE(page->message().isEmpty());
    page->dispose();
    EXPECT_EQ(h.sharing.cancelled, std::vector<QString>{QStringLiteral("c1")});
    // The sender may still succeed after it was told to give up. That message must not reach the
    // chat or close a page that is already gone.
    h.sharing.startAnswers.back().complete(liveMessage(QStringLiteral("client-1")));
    h.pump();
    EXPECT_TRUE(h.handedOver.empty());
    EXPECT_EQ(h.closes, 0);
}

// As with a fix, a live start counts only for the session it began in. Here it succeeds, and its
// result is still dropped.
TEST_F(LocationEditorTest, AStartThatEndsAfterTheSessionChangedHandsNothingOver) {
    auto page = h.page();
    page->toggleLive();
    h.answer(*page, true);
    h.signedIn = auth::AuthenticatedSessionIdentity{ana.userId, 2};
    // Without this call the page would not have noted the change yet; afterwards sessionEnded() is
    // true while the start is still waiting.
    page->refresh();
    EXPECT_TRUE(page->sessionEnded());
    h.sharing.startAnswers.back().complete(liveMessage(QStringLiteral("client-1")));
    h.pump();
    EXPECT_TRUE(h.handedOver.empty());
    EXPECT_EQ(h.closes, 0);
    EXPECT_EQ(page->title(), QStringLiteral("Localização"));
}

// The row is worded from the share published for this conversation, and its action turns from
// starting into stopping while there is one.
TEST_F(LocationEditorTest, TheLiveRowFollowsTheSendersShare) {
    auto page = h.page();
    EXPECT_EQ(page->liveSubtitle(), QStringLiteral("Atualize sua posição por um período"));
    LiveLocationShare share{QStringLiteral("m1"), QStringLiteral("c1")};
    struct Case {
        bool paused;
        std::optional<QString> issue;
        const char* subtitle;
    };
    // The order of precedence is in the third row: paused and issue are both set, and the issue's
    // own text is shown instead of the general pause text.
    const Case cases[] = {
        {false, std::nullopt, "Compartilhamento em andamento"},
        {true, std::nullopt, "Atualizações pausadas"},
        {true, QStringLiteral("Sem posição atual. A última atualização continua visível."),
         "Sem posição atual. A última atualização continua visível."},
    };
    for (const Case& c : cases) {
        share.paused = c.paused;
        share.issue = c.issue;
        h.sharing.publishShares({{QStringLiteral("c1"), share}});
        page->refresh();
        EXPECT_TRUE(page->sharing());
        EXPECT_EQ(page->liveTitle(), QStringLiteral("Encerrar compartilhamento"));
        EXPECT_EQ(page->liveSubtitle(), QString::fromUtf8(c.subtitle));
    }
    // Another conversation's share is not this one's.
    h.sharing.publishShares({{QStringLiteral("c2"), share}});
    // The share still names c1 in its own field and only its key is c2, so the lookup goes by the
    // key. It is read without a refresh().
    EXPECT_FALSE(page->sharing());

    h.sharing.publishShares({{QStringLiteral("c1"), share}});
    page->toggleLive();
    h.pump();
    EXPECT_EQ(page->consentTitle(), QStringLiteral("Parar de enviar?"));
    page->answerConsent(false);
    h.pump();
    EXPECT_TRUE(h.sharing.stops.empty());
    page->toggleLive();
    h.answer(*page, true);
    ASSERT_EQ(h.sharing.stops, std::vector<QString>{QStringLiteral("c1")});
    // Sending positions has ended on this side, but the server has not confirmed it, so the page
    // stays open and asks for a reconnection.
    h.sharing.stopAnswers.back().completeError(platformError("offline"));
    h.pump();
    EXPECT_EQ(page->message(), QStringLiteral("Envio de posições interrompido. Reconecte para confirmar o encerramento."));
    EXPECT_EQ(h.closes, 0);
}

// A list of places belongs to the point it was looked up for. A new point drops the running
// lookup, while a failed update for the same point leaves the list alone.
TEST_F(LocationEditorTest, NearbyPlacesHoldOnlyForTheirPoint) {
    auto page = h.page();
    // With no point there is no area to search, so the page answers with a hint and asks no
    // question.
    page->lookupNearby();
    EXPECT_EQ(page->nearbyMessage(),
              QStringLiteral("Toque no mapa, use sua posição ou digite as coordenadas para escolher a área."));
    page->pick(paulista);
    EXPECT_TRUE(page->nearbyMessage().isEmpty());
    EXPECT_EQ(page->nearbyButtonText(), QStringLiteral("Buscar locais próximos"));
    page->lookupNearby();
    h.pump();
    EXPECT_EQ(page->consentTitle(), QStringLiteral("Consultar locais próximos?"));
    page->answerConsent(false);
    h.pump();
    EXPECT_TRUE(h.lookups.empty());

    page->lookupNearby();
    h.answer(*page, true);
    ASSERT_EQ(h.lookups.size(), 1u);
    EXPECT_TRUE(page->querying());
    EXPECT_EQ(page->nearbyButtonText(), QStringLiteral("Consultando…"));
    // The page hands this check to the lookup along with the point, and calling it tells whether
    // the answer is still wanted.
    EXPECT_TRUE(h.lookupChecks.back()());
    page->pick(rio);  // another point: the running lookup no longer counts
    // The check turns false within pick() itself, before any pump, and the button is free again
    // although the old request has not ended.
    EXPECT_FALSE(h.lookupChecks.back()());
    EXPECT_FALSE(page->querying());
    // A successful answer for the old point; shown now, it would list places around paulista while
    // rio is chosen.
    h.lookupAnswers.back().complete({{10, QStringLiteral("Café Central"), pointAt(-23.56162, -46.65602)}});
    h.pump();
    EXPECT_FALSE(page->placesKnown());
    EXPECT_TRUE(page->placeRows().empty());

    page->lookupNearby();
    h.answer(*page, true);
    h.lookupAnswers.back().complete({{40, QStringLiteral("Café Central"), pointAt(-22.9, -43.1)},
                                     {1234, QStringLiteral("Padaria Bela Vista"), pointAt(-22.91, -43.11)}});
    h.pump();
    ASSERT_EQ(page->placeRows().size(), 2u);
    // 1234 metres are shown in kilometres with one decimal: 1.234 becomes 1,2 in Portuguese and
    // 1.2 in English.
    EXPECT_EQ(page->placeRows()[1].distance, QStringLiteral("1,2 km"));
    EXPECT_EQ(page->nearbyButtonText(), QStringLiteral("Atualizar locais"));
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(page->placeRows()[1].distance, QStringLiteral("1.2 km"));
    // Set back by hand, because the texts expected below are the Portuguese ones.
    localization::UiLanguage::instance().setEnglish(false);

    // A failed refresh keeps the list it had.
    page->lookupNearby();
    h.answer(*page, true);
    h.lookupAnswers.back().completeError(platformError("offline"));
    h.pump();
    EXPECT_EQ(page->nearbyMessage(),
              QStringLiteral("Não foi possível consultar os locais. Confira sua conexão e tente novamente."));
    // Both rows are still there next to the error message: the old list goes only when a new
    // answer or another point replaces it.
    EXPECT_EQ(page->placeRows().size(), 2u);
    EXPECT_FALSE(page->querying());

    // A lookup that outlives the session leaves no trace.
    page->lookupNearby();
    h.answer(*page, true);
    h.signedIn.reset();
    // No refresh() ran, so the check must ask for the current session each time it is called
    // instead of relying on what the page last noted.
    EXPECT_FALSE(h.lookupChecks.back()());
    h.lookupAnswers.back().completeError(platformError("offline"));
    h.pump();
    // The message of the earlier failed update is gone too, so nothing is left over from either
    // lookup.
    EXPECT_TRUE(page->nearbyMessage().isEmpty());
}

TEST_F(LocationEditorTest, NearbyNeedsTheServer) {
    h.apiMode = false;
    auto page = h.page();
    page->pick(paulista);
    page->lookupNearby();
    h.pump();
    // As with a live start, the missing session is reported before any consent is asked for.
    EXPECT_FALSE(page->consentOpen());
    EXPECT_TRUE(h.lookups.empty());
    EXPECT_EQ(page->nearbyMessage(), QStringLiteral("Conecte-se à sua conta para consultar os locais próximos."));
}

// The filter works on the list already received. The count of lookups is checked after all the
// filters, so a hidden request would show.
TEST_F(LocationEditorTest, TheFilterMatchesNamesWithoutCaseAndNeverAsksTheServer) {
    auto page = h.page();
    page->pick(paulista);
    page->lookupNearby();
    h.answer(*page, true);
    h.lookupAnswers.back().complete({{40, QStringLiteral("Café Central"), pointAt(-23.56162, -46.65602)},
                                     {90, QStringLiteral("Padaria Bela Vista"), pointAt(-23.5625, -46.65475)}});
    h.pump();
    page->toggleSearch();
    EXPECT_TRUE(page->searchOpen());
    struct Case {
        const char* filter;
        std::vector<QString> names;
        const char* empty;
    };
    // "CAFÉ" needs the accented letter folded as well, "  bela " is trimmed and found in the
    // middle of a name, and an empty filter lets both places through.
    const Case cases[] = {
        {"CAFÉ", {QStringLiteral("Café Central")}, ""},
        {"  bela ", {QStringLiteral("Padaria Bela Vista")}, ""},
        {"", {QStringLiteral("Café Central"), QStringLiteral("Padaria Bela Vista")}, ""},
        {"museu", {}, "Nenhum local com esse nome."},
    };
    // The rows are reduced to their names so that content and order are compared at once. The
    // empty text must stay blank while a row is shown.
    for (const Case& c : cases) {
        page->setFilter(QString::fromUtf8(c.filter));
        std::vector<QString> names;
        for (const NearbyPlaceRow& row : page->placeRows()) names.push_back(row.name);
        EXPECT_EQ(names, c.names) << c.filter;
        EXPECT_EQ(page->nearbyEmptyText(), QString::fromUtf8(c.empty)) << c.filter;
    }
    EXPECT_EQ(h.lookups.size(), 1u);
    page->toggleSearch();  // closing empties the filter
    EXPECT_TRUE(page->filterText().isEmpty());
    EXPECT_EQ(page->placeRows().size(), 2u);

    // An answer without places says so, not "no such name".
    page->lookupNearby();
    h.answer(*page, true);
    // An empty answer is a success: the filter is empty at this point, so the text speaks of the
    // area and not of the name.
    h.lookupAnswers.back().complete({});
    h.pump();
    EXPECT_EQ(page->nearbyEmptyText(), QStringLiteral("Nenhum local encontrado nesta área."));
}

// Ending is final for a page: once it has seen its session go, later calls change nothing, even if
// the same identity signs in again.
TEST_F(LocationEditorTest, ASignOutEndsThePageAndCancelsItsFix) {
    auto page = h.page();
    page->locate();
    h.answer(*page, true);
    h.signedIn.reset();
    page->refresh();
    EXPECT_TRUE(page->sessionEnded());
    EXPECT_EQ(h.cancels, 1);
    // The identity coming back does not reopen the page.
    h.signedIn = ana;
    page->refresh();
    EXPECT_TRUE(page->sessionEnded());
    // An ended page takes no point, which keeps a stale page from sending under a session it did
    // not begin with.
    page->pick(paulista);
    EXPECT_TRUE(page->pointContent().isEmpty());

    // Without the server there is no session to end.
    EditorHarness local{clock};
    local.apiMode = false;
    auto localPage = local.page();
    local.signedIn.reset();
    // This page was built without a session, so there is nothing to compare with and the sign-out
    // has no effect.
    localPage->refresh();
    EXPECT_FALSE(localPage->sessionEnded());
}

TEST_F(LocationEditorTest, TypedCoordinatesGoToReview) {
    auto page = h.page();
    // Text that does not parse is dropped: no point is set, and the valid text that follows starts
    // from an empty page.
    page->chooseTyped(QStringLiteral("not a point"));
    EXPECT_TRUE(page->pointContent().isEmpty());
    page->chooseTyped(rio);
    EXPECT_TRUE(page->reviewing());
    EXPECT_EQ(page->title(), QStringLiteral("Revisar localização"));
    EXPECT_EQ(page->reviewTitle(), QStringLiteral("Ponto selecionado"));
    EXPECT_EQ(page->reviewLabel(), QStringLiteral("-22.906847, -43.172897"));
    // Going back to the chooser keeps the point, and its row now shows the coordinates under the
    // title.
    page->changePoint();
    EXPECT_FALSE(page->reviewing());
    EXPECT_EQ(page->pointSubtitle(), QStringLiteral("-22.906847, -43.172897"));
}

// The page on a real navigator: the back action cannot take it away while a point is on its way,
// and the sent point closes it and completes the chat's wait.
TEST_F(LocationEditorTest, OnTheNavigatorBackIsRefusedWhileAPointIsSent) {
    state::ProviderContainer process;
    navigation::Navigator navigator;
    // A route below the editor, so that depth 2 means the editor is open and depth 1 means the
    // chat is back on top.
    navigator.push(navigation::Route(QStringLiteral("chat"), QUrl(QStringLiteral("qrc:/chat.qml"))));
    ChatLocationEditorInput input;
    input.conversationTitle = QStringLiteral("Rui Teste");
    input.conversationId = QStringLiteral("c1");
    input.isCurrent = [] { return true; };
    input.sendPoint = [this](ChatMapPoint point, QString clientId) {
        h.sent.push_back({point.content(), clientId});
        h.sendAnswers.emplace_back();
        return awaitVoid(h.sendAnswers.back().future());
    };
    bool closed = false;
    // The future completes when the opened page is done. An error is swallowed but leaves closed
    // false, so the last check would still fail.
    async::toFuture(openChatLocationEditorPage(process, navigator, std::move(input)))
        .then([&closed] { closed = true; }, [](std::exception_ptr) {});
    h.pump();
    ASSERT_EQ(navigator.depth(), 2);
    // Borrowed from the navigator's entry, which owns the model: it is not to be used once the
    // page has been popped.
    auto* page = qobject_cast<ChatLocationEditorPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    page->chooseTyped(paulista);
    page->send();
    ASSERT_EQ(h.sent.size(), 1u);
    // The refusal is checked on both paths, the navigator's own back action and the page's back(),
    // since either could take the page away in mid-send.
    EXPECT_FALSE(navigator.maybePop());
    page->back();
    h.pump();
    EXPECT_EQ(navigator.depth(), 2);
    h.sendAnswers.back().complete();
    h.pump();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace trivalo::conversations::testing
