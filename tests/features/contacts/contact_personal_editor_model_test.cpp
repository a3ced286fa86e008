/*
 * Exercises the editor for a contact's personal details against a fake server that records calls
 * and leaves them unanswered until the test completes them. That gap lets a test check the busy
 * state, a repeated save and a session that ends midway. After an answer is completed, the clock
 * has to be pumped before the model reacts. The last test is separate and checks the widths at
 * which the form changes its layout.
 */
#include "features/contacts/presentation/contact_personal_editor_model.h"

#include "features/contacts/contact_editor_fakes.h"
#include "features/contacts/presentation/contact_editor_texts.h"
#include "features/contacts/presentation/contact_form_layout.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

namespace texts = contact_editor_texts;
using testing::apiFailure;
using testing::FakeContactServer;

// Has a value in every field, so a field that was cleared can be told from one that was left
// alone.
const ContactPersonalDetails stored{QStringLiteral("Beatriz"), QStringLiteral("Souza"), QStringLiteral("bia"),
                                   QStringLiteral("1990-05-04"), QStringLiteral("+5511900000000"),
                                   QStringLiteral("+5511987654321")};

class ContactPersonalEditorModelTest : public ::testing::Test {
protected:
    // Fixes today as 18 December 2026, the last day the date picker may offer.
    async::FakeClock clock{QDateTime(QDate(2026, 12, 18), QTime(12, 0))};
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    FakeContactServer server;
    std::unique_ptr<ContactPersonalEditorModel> model;

    // The model goes first, then the unanswered calls are failed so that nothing keeps waiting on
    // them. The pump runs those endings while server and clock still exist.
    ~ContactPersonalEditorModelTest() override {
        model.reset();
        server.failOutstanding();
        clock.pump();
    }

    // Can be called repeatedly in one test, and the recorded calls count from zero again each
    // time. It does not renew life, so a test that ends the session has to do so after its last
    // open().
    void open(ContactPersonalDetails details = stored) {
        server.restart(clock);
        model = std::make_unique<ContactPersonalEditorModel>(life.guard(), QStringLiteral("u2"), QStringLiteral("Bia"),
                                                             std::move(details), server.personalSteps(), clock);
        // The identity has to belong to the same life as the guard; passing none later is how the
        // tests tell the model that the session ended.
        model->setSessionIdentity(life.identity());
    }
};

TEST_F(ContactPersonalEditorModelTest, SavesTheFieldsAsTheServerKeepsThem) {
    const struct {
        const char* name;
        QString first, last, alias, phone;
        // When this is set, the save must stop before the server and savedPhone plays no part.
        // Otherwise savedPhone is the number expected in the write, and none means it is cleared.
        std::optional<QString> phoneError;
        std::optional<QString> savedPhone;
    } cases[] = {
        {"trimmed", " Bea ", "Souza ", " b ", "+55 (11) 98765-4321", std::nullopt, "+5511987654321"},
        {"cleared", "  ", "", " ", "   ", std::nullopt, std::nullopt},
        // A national number would be read differently abroad: only the international form goes.
        {"no country code", "Bea", "", "", "(11) 98765-4321", texts::includeCountryCode, std::nullopt},
        {"too short", "Bea", "", "", "+55 123", texts::includeCountryCode, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        open();
        model->setFirst(each.first);
        model->setLast(each.last);
        model->setAlias(each.alias);
        model->setPhone(each.phone);
        model->save();
        EXPECT_EQ(model->phoneError(), each.phoneError.value_or(QString()));
        // A refused number is reported within save() itself, so no pump is needed. Nothing is sent
        // and the form stays usable.
        if (each.phoneError) {
            EXPECT_TRUE(server.writes.empty());
            EXPECT_FALSE(model->busy());
            continue;
        }
        ASSERT_EQ(server.writes.size(), 1u);
        EXPECT_TRUE(model->busy());
        const ContactPersonalDetails& sent = server.writes[0].second;
        EXPECT_EQ(server.writes[0].first, QStringLiteral("u2"));
        // Mirrors what the model should send for a name: " Bea " becomes "Bea", while "  " becomes
        // no value instead of an empty string.
        const auto trimmed = [](const QString& text) {
            return text.trimmed().isEmpty() ? std::nullopt : std::optional(text.trimmed());
        };
        EXPECT_EQ(sent.givenName, trimmed(each.first));
        EXPECT_EQ(sent.familyName, trimmed(each.last));
        EXPECT_EQ(sent.alias, trimmed(each.alias));
        EXPECT_EQ(sent.privatePhone, each.savedPhone);
        // The birthday was not touched, so it must go back as it was loaded.
        EXPECT_EQ(sent.birthday, stored.birthday);
        server.writeAnswers[0].complete();
        clock.pump();
        // One successful save closes the editor once and marks this one contact as out of date.
        EXPECT_EQ(server.personalClosed, 1);
        EXPECT_EQ(server.invalidated, QStringList{QStringLiteral("u2")});
    }
}

TEST_F(ContactPersonalEditorModelTest, AFailedSaveKeepsWhatWasTyped) {
    open();
    model->setAlias(QStringLiteral("bibi"));
    model->save();
    // The first save is still running, so this one is ignored and only one write is recorded.
    model->save();
    ASSERT_EQ(server.writes.size(), 1u);
    server.writeAnswers[0].completeError(apiFailure(500));
    clock.pump();
    EXPECT_EQ(model->error(), texts::saveFailed);
    EXPECT_FALSE(model->busy());
    // The typed alias survives the failure and the editor stays open, so the user can simply save
    // again.
    EXPECT_EQ(model->alias(), QStringLiteral("bibi"));
    EXPECT_EQ(server.personalClosed, 0);
    EXPECT_TRUE(server.invalidated.isEmpty());

    // The session ends while the next save runs: its answer touches nothing.
    model->save();
    life.end();
    model->setSessionIdentity(std::nullopt);
    EXPECT_TRUE(model->sessionEnded());
    server.writeAnswers[1].complete();
    clock.pump();
    EXPECT_EQ(server.personalClosed, 0);
    // The late answer is dropped whole, so it does not clear the busy flag either.
    EXPECT_TRUE(model->busy());
}

// The stored text and the date read from it are separate. "05/04" counts as a birthday but gives
// an invalid date and an empty label, and saving must send the text back rather than lose it.
TEST_F(ContactPersonalEditorModelTest, AStoredBirthdayThatIsNoDateIsWrittenBackUnchanged) {
    ContactPersonalDetails odd = stored;
    odd.birthday = QStringLiteral("05/04");
    open(odd);
    EXPECT_TRUE(model->hasBirthday());
    EXPECT_FALSE(model->birthdayDate().isValid());
    EXPECT_EQ(model->birthdayLabel(), QString());
    model->save();
    ASSERT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(server.writes[0].second.birthday, QStringLiteral("05/04"));

    // Removing it writes none.
    open(odd);
    model->clearBirthday();
    EXPECT_FALSE(model->hasBirthday());
    model->save();
    ASSERT_EQ(server.writes.size(), 1u);
    EXPECT_EQ(server.writes[0].second.birthday, std::nullopt);
}

TEST_F(ContactPersonalEditorModelTest, TheDatePickerRunsFromYearOneToToday) {
    const struct {
        std::optional<QString> birthday;
        // The date the picker opens on: the stored birthday if it can be read, otherwise today.
        QDate initial;
    } starts[] = {
        {QStringLiteral("1990-05-04"), QDate(1990, 5, 4)},
        {QStringLiteral("not a date"), QDate(2026, 12, 18)},
        {std::nullopt, QDate(2026, 12, 18)},
    };
    for (const auto& each : starts) {
        ContactPersonalDetails details = stored;
        details.birthday = each.birthday;
        open(details);
        model->openDatePicker();
        EXPECT_TRUE(model->pickingDate());
        EXPECT_EQ(model->pickerInitialDate(), each.initial);
        EXPECT_EQ(model->pickerFirstDate(), QDate(1, 1, 1));
        EXPECT_EQ(model->pickerLastDate(), QDate(2026, 12, 18));
    }

    // Both ends of the range can be picked, and year 1 is written with four digits as
    // "0001-01-01". A day past today or an invalid date leaves the stored birthday in place.
    const struct {
        QDate picked;
        std::optional<QString> birthday;
    } picks[] = {
        {QDate(1, 1, 1), QStringLiteral("0001-01-01")},
        {QDate(2026, 12, 18), QStringLiteral("2026-12-18")},
        {QDate(2026, 12, 19), stored.birthday},  // after today
        {QDate(), stored.birthday},
    };
    for (const auto& each : picks) {
        open();
        model->openDatePicker();
        model->pickDate(each.picked);
        // The picker closes even when the picked date is refused.
        EXPECT_FALSE(model->pickingDate());
        EXPECT_EQ(model->birthday(), each.birthday) << each.picked.toString().toStdString();
    }

    // A pick that arrives after the session ended changes nothing.
    open();
    model->openDatePicker();
    // Comes last because life stays ended for the rest of the test.
    life.end();
    model->setSessionIdentity(std::nullopt);
    model->pickDate(QDate(2000, 1, 1));
    EXPECT_EQ(model->birthday(), stored.birthday);
}

// remove() only raises the question; the request goes out from confirmRemove(). Cancelling sends
// nothing. A failed removal leaves the editor open with an error, and a successful one closes it
// and marks the contact as out of date.
TEST_F(ContactPersonalEditorModelTest, RemovingAsksFirst) {
    enum Answer { cancelled, failed, removed };
    for (const Answer answer : {cancelled, failed, removed}) {
        SCOPED_TRACE(int(answer));
        open();
        model->remove();
        EXPECT_TRUE(model->confirmingRemoval());
        EXPECT_TRUE(server.removes.isEmpty());
        if (answer == cancelled) {
            model->cancelRemove();
            EXPECT_FALSE(model->confirmingRemoval());
            EXPECT_TRUE(server.removes.isEmpty());
            continue;
        }
        model->confirmRemove();
        EXPECT_FALSE(model->confirmingRemoval());
        ASSERT_EQ(server.removes, QStringList{QStringLiteral("u2")});
        EXPECT_TRUE(model->busy());
        if (answer == failed)
            server.removeAnswers[0].completeError(apiFailure(500));
        else
            server.removeAnswers[0].complete();
        clock.pump();
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->error(), answer == failed ? texts::removeFailed : QString());
        // The comparison turns into 1 for a successful removal and 0 for a failed one.
        EXPECT_EQ(server.personalClosed, int(answer == removed));
        EXPECT_EQ(server.invalidated.size(), qsizetype(answer == removed));
    }
}

TEST(ContactFormLayoutTest, SwitchesAtItsWidths) {
    const struct {
        double width;
        // The wide layout starts at exactly 640, so 639 is still narrow.
        bool wide;
    } bodies[] = {{639, false}, {640, true}, {1200, true}};
    for (const auto& each : bodies) EXPECT_EQ(contact_form::wideBody(each.width), each.wide) << each.width;

    // The width needed for two fields side by side grows with the scale: 480 at 1, 480 × 1.25 =
    // 600 and 480 × 1.5 = 720. Each limit is tested at its exact value and one below it.
    const struct {
        double width;
        double scale;
        bool sideBySide;
    } pairs[] = {{479, 1, false}, {480, 1, true}, {719, 1.5, false}, {720, 1.5, true}, {599, 1.25, false},
                 {600, 1.25, true}};
    for (const auto& each : pairs)
        EXPECT_EQ(contact_form::pairSideBySide(each.width, each.scale), each.sideBySide)
            << each.width << " at " << each.scale;
}

}  // namespace
}  // namespace trivalo::contacts
