/*
 * Drives ContactEditorPageModel through lookup, adding, saving a name and editing, with a fake
 * server whose calls stay open until answered. A test opens a model, types a text, calls resolve
 * or add, completes the newest answer and pumps the clock, since the model's reaction is checked
 * after that pump. Tables list the inputs with the state and message expected afterwards. The
 * fixture owns the clock, session, server and model, and loops restart the server so that counts
 * and index 0 refer to the current case.
 */
#include "features/contacts/presentation/contact_editor_page_model.h"

#include "base/json_reading.h"
#include "features/contacts/contact_editor_fakes.h"
#include "features/contacts/presentation/contact_editor_texts.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

namespace texts = contact_editor_texts;
using testing::apiFailure;
using testing::FakeContactServer;
using testing::matchOf;
using testing::person;

// Both link cases below carry this text as the last part of their path, and the lookup must send
// it unchanged with kind token.
const QString token = QStringLiteral("0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");

class ContactEditorPageModelTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    FakeContactServer server;
    std::unique_ptr<ContactEditorPageModel> model;

    // The model goes first, so the failures reach calls whose page is already gone. This has to
    // happen in the destructor body, where the clock and server members are still alive to finish
    // the suspended coroutines.
    ~ContactEditorPageModelTest() override {
        model.reset();
        server.failOutstanding();
        clock.pump();
    }

    // Opening again replaces the previous model, while the server keeps its records until restart.
    // The identity handed over is the one the guard's session belongs to; a different one would
    // count as an ended session.
    void open(std::optional<DirectoryMatch> initial = std::nullopt, std::optional<QString> region = QStringLiteral("BR")) {
        model = std::make_unique<ContactEditorPageModel>(life.guard(), server.editorSteps(std::move(region)),
                                                         std::move(initial));
        model->setSessionIdentity(life.identity());
    }

    // Types the text, looks it up and answers with `match`.
    void find(const QString& text, const DirectoryMatch& match) {
        // The text must be one the model understands and no lookup may be running. Otherwise
        // resolve sends nothing, and back() would take an older answer or read an empty vector.
        model->setPhoneOrLink(text);
        model->resolve();
        server.resolveAnswers.back().complete(match);
        clock.pump();
    }

    // Ends the session in both places the model learns of it: the life behind its guard and the
    // identity it was given.
    void signOut() {
        life.end();
        model->setSessionIdentity(std::nullopt);
    }
};

TEST_F(ContactEditorPageModelTest, LooksUpWhatTheTextNames) {
    // With none the server is asked and knows nobody; with noRequest the text is refused before a
    // call is made. The two end in different messages, notFound and notUnderstood.
    enum Answer { none, found, failure, noRequest };
    const struct {
        const char* text;
        std::optional<QString> region;
        Answer answer;
        // Set in the rows that send a request. "(11) 98765-4321" with region BR becomes
        // +5511987654321, and "+351 912 345 678" needs no region because it carries its own
        // country code.
        std::optional<ContactLookup> sent;
        QString message;
    } cases[] = {
        {"ana", QStringLiteral("BR"), noRequest, std::nullopt, texts::notUnderstood},
        // A national number is a number only where it is national.
        {"(11) 98765-4321", QStringLiteral("PT"), noRequest, std::nullopt, texts::notUnderstood},
        {"(11) 98765-4321", QStringLiteral("BR"), none, ContactLookup{ContactLookupKind::phone, "+5511987654321"},
         texts::notFound},
        {"+351 912 345 678", std::nullopt, failure, ContactLookup{ContactLookupKind::phone, "+351912345678"},
         texts::lookupFailed},
        {"trivalo://contact/0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9", std::nullopt, found,
         ContactLookup{ContactLookupKind::token, token}, QString()},
        {"https://api.example.test:8443/c/0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9", std::nullopt,
         found, ContactLookup{ContactLookupKind::token, token}, QString()},
        // Another server's link is not one of ours.
        {"https://other.example.test/c/0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9", std::nullopt,
         noRequest, std::nullopt, texts::notUnderstood},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        // Empties the records of the previous case, so that the size and index 0 checked below
        // belong to this text.
        server.restart(clock);
        open(std::nullopt, each.region);
        model->setPhoneOrLink(QString::fromUtf8(each.text));
        model->resolve();
        // A refused text must leave the page idle at once, whereas a sent lookup keeps it busy
        // until the answer has been pumped through.
        EXPECT_EQ(model->busy(), each.answer != noRequest);
        if (each.answer == noRequest) {
            EXPECT_TRUE(server.resolves.empty());
        } else {
            ASSERT_EQ(server.resolves.size(), 1u);
            EXPECT_EQ(server.resolves[0], *each.sent);
            if (each.answer == failure)
                server.resolveAnswers[0].completeError(apiFailure(500));
            else
                server.resolveAnswers[0].complete(each.answer == found ? std::optional(matchOf("u2", "Bia", "+5511")) : std::nullopt);
            clock.pump();
        }
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->message(), each.message);
        EXPECT_EQ(model->hasMatch(), each.answer == found);
        EXPECT_EQ(model->personName(), each.answer == found ? QStringLiteral("Bia") : QString());
    }
}

TEST_F(ContactEditorPageModelTest, EditingTheTextForgetsTheMatch) {
    open();
    find(QStringLiteral("+5511987654321"), matchOf("u2", "Bia", "+5511987654321", true));
    ASSERT_TRUE(model->hasMatch());
    EXPECT_TRUE(model->showsDeclaredWarning());
    // One digit shorter than the number that was found. Changing the text is enough to drop the
    // person, before a new lookup is made.
    model->setPhoneOrLink(QStringLiteral("+551198765432"));
    EXPECT_FALSE(model->hasMatch());
    EXPECT_FALSE(model->showsDeclaredWarning());
    EXPECT_EQ(model->personName(), QString());

    // While one lookup runs, a second press does nothing.
    model->resolve();
    model->resolve();
    model->add();
    // One lookup came from find and one from the first press; the second press and the add without
    // a match contribute nothing.
    EXPECT_EQ(server.resolves.size(), 2u);
    EXPECT_TRUE(server.adds.empty());
}

TEST_F(ContactEditorPageModelTest, ALateAnswerForAnEndedSessionChangesNothing) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "page closed" : "signed out");
        // The first round ends its session, so the second needs a live one, and it must be in
        // place before open takes a guard from it.
        life = auth::SessionLife(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
        server.restart(clock);
        open();
        model->setPhoneOrLink(QStringLiteral("+5511987654321"));
        model->resolve();
        if (destroyed) {
            // The lookup is still suspended here, so the answer below resumes it after its page
            // has been destroyed, and it must not touch the freed model.
            model.reset();
        } else {
            signOut();
            EXPECT_TRUE(model->sessionEnded());
        }
        server.resolveAnswers[0].complete(matchOf("u2", "Bia", "+5511987654321"));
        clock.pump();
        if (!destroyed) {
            EXPECT_FALSE(model->hasMatch());
            // The late answer is dropped whole: it does not even clear the busy flag that the
            // lookup set before the sign-out.
            EXPECT_TRUE(model->busy());
            EXPECT_EQ(model->message(), QString());
            // Nothing new starts either.
            model->setPhoneOrLink(QStringLiteral("+5511987654322"));
            model->resolve();
            EXPECT_EQ(server.resolves.size(), 1u);
        }
    }

    // Another identity signed in is no better than none.
    life = auth::SessionLife(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    open();
    // The name is the same but the number is 2 instead of 1, and that alone must count as another
    // session.
    model->setSessionIdentity(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 2});
    EXPECT_TRUE(model->sessionEnded());
}

TEST_F(ContactEditorPageModelTest, AddingEndsAsTheServerAndTheNameSaveAllow) {
    // Held as an optional so that it can be given directly as the answer to a read. The given name
    // is empty, so the write can be checked for filling in that one field and returning the others
    // unchanged.
    const std::optional<ContactPersonalDetails> stored =
        ContactPersonalDetails{std::nullopt, QStringLiteral("Souza"), QStringLiteral("bia"), QStringLiteral("1990-05-04"),
                               QStringLiteral("+5511900000000"), QStringLiteral("+5511987654321")};
    enum AddAnswer { added, nobody, conflict, otherPerson };
    // blankNames types three spaces as the last name, which must count as no name: no details are
    // read and nothing is written.
    enum Names { noNames, blankNames, firstOnly };
    // Tells how far the name save gets: no read at all, a read that finds no details, or a write
    // that succeeds or fails.
    enum Save { noSave, noDetails, written, writeFails };
    const struct {
        const char* name;
        Names names;
        AddAnswer answer;
        Save save;
        bool addedAfter;
        // Differs from addedAfter when another person is returned: nothing was added, yet the
        // match stays on the page.
        bool matchAfter;
        QString message;
    } cases[] = {
        {"no names", noNames, added, noSave, true, true, QString()},
        {"blank names", blankNames, added, noSave, true, true, QString()},
        {"names saved", firstOnly, added, written, true, true, QString()},
        {"no details to name", firstOnly, added, noDetails, true, true, texts::nameNotSaved},
        {"name save fails", firstOnly, added, writeFails, true, true, texts::nameNotSaved},
        {"nobody came back", firstOnly, nobody, noSave, false, false, texts::unavailable},
        {"409", firstOnly, conflict, noSave, false, false, texts::changed},
        {"another person", firstOnly, otherPerson, noSave, false, true, texts::addFailed},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        server.restart(clock);
        open();
        if (each.names == blankNames) model->setLastName(QStringLiteral("   "));
        // The surrounding spaces are typed on purpose; the write below must contain "Beatriz"
        // without them.
        if (each.names == firstOnly) model->setFirstName(QStringLiteral("  Beatriz "));
        find(QStringLiteral("+5511987654321"), matchOf("u2", "Bia", "+5511987654321"));
        model->add();
        EXPECT_TRUE(model->busy());
        ASSERT_EQ(server.adds.size(), 1u);
        // Adding sends the lookup that found the person together with the id of the match, so the
        // server can notice when the two no longer agree.
        EXPECT_EQ(server.adds[0].first, (ContactLookup{ContactLookupKind::phone, "+5511987654321"}));
        EXPECT_EQ(server.adds[0].second, QStringLiteral("u2"));
        switch (each.answer) {
        case added: server.addAnswers[0].complete(person("u2", "Bia")); break;
        case nobody: server.addAnswers[0].complete(std::nullopt); break;
        case conflict: server.addAnswers[0].completeError(apiFailure(409)); break;
        case otherPerson:
            server.addAnswers[0].completeError(
                std::make_exception_ptr(formatting::FormatException(contact_texts::otherPerson)));
            break;
        }
        clock.pump();
        if (each.save == noSave) {
            EXPECT_TRUE(server.reads.empty());
        } else {
            // The name can be saved only after the current details are read, because the write
            // sends the full record and not just the name.
            ASSERT_EQ(server.reads, QStringList{QStringLiteral("u2")});
            server.readAnswers[0].complete(each.save == noDetails ? std::nullopt : stored);
            clock.pump();
        }
        if (each.save == written || each.save == writeFails) {
            ASSERT_EQ(server.writes.size(), 1u);
            ContactPersonalDetails expected = *stored;
            expected.givenName = QStringLiteral("Beatriz");
            EXPECT_EQ(server.writes[0].second, expected);
            if (each.save == written)
                server.writeAnswers[0].complete();
            else
                server.writeAnswers[0].completeError(apiFailure(500));
            clock.pump();
        } else {
            EXPECT_TRUE(server.writes.empty());
        }
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->added(), each.addedAfter);
        EXPECT_EQ(model->hasMatch(), each.matchAfter);
        EXPECT_EQ(model->message(), each.message);
        // The cached details of an added contact are forgotten, and again after a saved name.
        EXPECT_EQ(server.invalidated.size(), size_t(each.addedAfter) + size_t(each.save == written));
    }
}

TEST_F(ContactEditorPageModelTest, OpensWithAnInitialMatchOnlyWhenItHasANumber) {
    open(matchOf("u2", "Bia", "+5511987654321", true));
    EXPECT_TRUE(model->hasMatch());
    EXPECT_TRUE(model->showsDeclaredWarning());
    EXPECT_EQ(model->phoneOrLink(), QStringLiteral("+5511987654321"));
    // No lookup has run, so the phone lookup sent here has to be built from the number of the
    // initial match.
    model->add();
    ASSERT_EQ(server.adds.size(), 1u);
    EXPECT_EQ(server.adds[0].first, (ContactLookup{ContactLookupKind::phone, "+5511987654321"}));

    // Replaces the page above while its add is still unanswered; the fixture's destructor fails
    // that call later.
    open(matchOf("u3", "Caio", std::nullopt));
    EXPECT_FALSE(model->hasMatch());
    EXPECT_EQ(model->phoneOrLink(), QString());
}

TEST_F(ContactEditorPageModelTest, EditingTheAddedContactClosesOnlyAfterAChange) {
    const ContactPersonalDetails details{QStringLiteral("Beatriz"), std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt};
    enum Outcome { noDetails, saved, leftUnchanged };
    for (const Outcome outcome : {noDetails, saved, leftUnchanged}) {
        SCOPED_TRACE(int(outcome));
        server.restart(clock);
        open();
        find(QStringLiteral("+5511987654321"), matchOf("u2", "Bia", "+5511987654321"));
        model->add();
        server.addAnswers[0].complete(person("u2", "Bia"));
        clock.pump();
        model->editContact();
        // No name was typed, so adding read no details, and this single read belongs to
        // editContact.
        ASSERT_EQ(server.reads.size(), 1u);
        server.readAnswers[0].complete(outcome == noDetails ? std::nullopt : std::optional(details));
        clock.pump();
        if (outcome == noDetails) {
            EXPECT_TRUE(server.editorsOpened.empty());
            EXPECT_EQ(model->message(), texts::detailsUnavailable);
            EXPECT_TRUE(server.closedWith.empty());
            continue;
        }
        ASSERT_EQ(server.editorsOpened.size(), 1u);
        EXPECT_EQ(server.editorsOpened[0], std::make_tuple(QStringLiteral("u2"), QStringLiteral("Bia"), details));
        server.editorAnswers[0].complete(outcome == saved);
        clock.pump();
        // The editor answers true when something was saved. That closes the page once, while false
        // leaves it open without a message.
        EXPECT_EQ(server.closedWith.size(), size_t(outcome == saved));
        EXPECT_EQ(model->message(), QString());
    }

    // "Concluir" answers the added contact.
    model->finish();
    // The last round left its page open with the contact added and nothing recorded in closedWith,
    // so an entry here can only come from finish.
    ASSERT_FALSE(server.closedWith.empty());
    EXPECT_EQ(server.closedWith.back(), person("u2", "Bia"));
}

}  // namespace
}  // namespace trivalo::contacts
