/*
 * Tests the poll editor from its text rules up to its page on a real navigator. The rules are
 * checked with tables, and the model runs against a host whose callbacks record each submit and
 * hand back an answer the test completes later. A submit validates, trims and sends, and the
 * editor is then locked until the answer arrives with clock.pump(). Success closes it, while a
 * failure unlocks it and keeps its contents for another try. Two measures of length meet here:
 * fields are cut by whole characters, while validation counts UTF-16 code units.
 */
#include "features/conversations/presentation/chat/structured/poll_editor_model.h"
#include "features/conversations/presentation/chat/structured/poll_editor_page.h"
#include "features/conversations/presentation/chat/structured/poll_editor_rules.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"

#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace trivalo::conversations {
namespace {

// Expected value for a valid text: the rules return a message only when something is wrong.
std::optional<QString> none() { return std::nullopt; }
std::optional<QString> says(const char* text) { return QString::fromUtf8(text); }

// QString's own repeat constructor takes a single QChar, which cannot hold a symbol of several
// code units.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

const QString thumbsUp = QString::fromUtf8("👍");  // two UTF-16 units, one character

TEST(PollEditorRules, Question) {
    struct Case {
        QString question;
        std::optional<QString> message;
    };
    // The limit is 255 code units after trimming: 2 + 255 + 2 = 259 units pass, because the spaces
    // do not count, while 256 letters are refused.
    const Case cases[] = {
        {QString(), says("Escreva a pergunta.")},
        {QStringLiteral(" \n\t "), says("Escreva a pergunta.")},
        {QString(255, QLatin1Char('q')), none()},
        {QStringLiteral("  ") + QString(255, QLatin1Char('q')) + QStringLiteral("  "), none()},  // trimmed first
        {QString(256, QLatin1Char('q')), says("Encurte a pergunta.")},
        // 128 symbols the field accepted are 256 code units: refused.
        {repeated(thumbsUp, 128), says("Encurte a pergunta.")},
    };
    for (const Case& c : cases) EXPECT_EQ(poll_editor::validateQuestion(c.question), c.message) << c.question.size();
}

TEST(PollEditorRules, Options) {
    struct Case {
        QStringList options;
        // The option being checked. The whole list is passed along because a duplicate can only be
        // seen against the others.
        int index;
        std::optional<QString> message;
    };
    // Emptiness is tested before duplicates, and lower-casing covers accented letters, so "ÁGUA"
    // equals "água". The limit is 100 code units: 50 thumbs are exactly 100 and pass, 51 are 102
    // and do not.
    const Case cases[] = {
        {{QString(), QStringLiteral("Serra")}, 0, says("Escreva uma opção.")},
        {{QStringLiteral("   "), QStringLiteral("Serra")}, 0, says("Escreva uma opção.")},
        // Equal once trimmed and lower-cased: every one of them shows the message.
        {{QStringLiteral("Praia"), QStringLiteral(" praia "), QStringLiteral("Serra")}, 0,
         says("Cada opção precisa ser diferente.")},
        {{QStringLiteral("Praia"), QStringLiteral(" praia "), QStringLiteral("Serra")}, 1,
         says("Cada opção precisa ser diferente.")},
        {{QStringLiteral("Praia"), QStringLiteral(" praia "), QStringLiteral("Serra")}, 2, none()},
        {{QString::fromUtf8("ÁGUA"), QString::fromUtf8("água")}, 1, says("Cada opção precisa ser diferente.")},
        // Two empty options are empty, not duplicates.
        {{QString(), QString()}, 1, says("Escreva uma opção.")},
        {{QString(100, QLatin1Char('a')), QStringLiteral("b")}, 0, none()},
        {{QString(101, QLatin1Char('a')), QStringLiteral("b")}, 0, says("Encurte esta opção.")},
        {{repeated(thumbsUp, 50), QStringLiteral("b")}, 0, none()},
        {{repeated(thumbsUp, 51), QStringLiteral("b")}, 0, says("Encurte esta opção.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(poll_editor::validateOption(c.options, c.index), c.message) << c.options.join('|').toStdString();
    }
}

TEST(PollEditorRules, FieldsStopAtWholeCharacters) {
    EXPECT_EQ(poll_editor::limitCharacters(QString(101, QLatin1Char('a')), 100), QString(100, QLatin1Char('a')));
    // The limit counts symbols, not code units: the 100 thumbs kept are 200 units long.
    EXPECT_EQ(poll_editor::limitCharacters(repeated(thumbsUp, 101), 100), repeated(thumbsUp, 100));
    // A family of four joined into one symbol counts once.
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
    // One family is 11 code units, four symbols of two units and three joiners. Cutting by units
    // could leave part of a family, so the cut must fall between symbols: 33 units become 22.
    EXPECT_EQ(poll_editor::limitCharacters(repeated(family, 3), 2), repeated(family, 2));
    EXPECT_EQ(poll_editor::limitCharacters(QStringLiteral("curta"), 100), QStringLiteral("curta"));
}

// Each editor() is wired to the fixture's counters and lists, so a test reads there what the model
// asked of its host.
class PollEditorTest : public ::testing::Test {
protected:
    // A send still waiting when the test ends is answered, so its coroutine does not stay suspended.
    void TearDown() override {
        for (async::Completer<void>& c : answers) if (!c.isCompleted()) c.complete();
        clock.pump();
        // The language is one shared instance for the process. Left in English, it would break
        // later tests that expect Portuguese texts.
        localization::UiLanguage::instance().setEnglish(false);
    }

    std::unique_ptr<PollEditorModel> editor() {
        PollEditorModel::Host host;
        host.submit = [this](QString question, QStringList options, QString clientId) {
            submits.push_back({question, options, clientId});
            answers.emplace_back();
            return waitFor(answers.back().future());
        };
        host.close = [this] { ++closes; };
        host.leave = [this] { ++leaves; };
        // Counts up, so a test can tell a kept client id from a newly requested one.
        host.newClientId = [this] { return QStringLiteral("client-%1").arg(++ids); };
        return std::make_unique<PollEditorModel>(std::move(host));
    }
    // Takes the future by value, so it lives in the coroutine's own frame while the wait lasts.
    // The submit lambda is no coroutine itself and only returns this task.
    static QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

    // Adds rows but does not remove them: with fewer options than rows, the extra rows keep their
    // texts.
    static void fill(PollEditorModel& e, const QString& question, const QStringList& options) {
        e.editQuestion(question);
        while (e.optionCount() < options.size()) e.addOption();
        for (int i = 0; i < options.size(); ++i) e.editOption(e.optionRows()[std::size_t(i)].rowKey, options[i]);
    }
    static QStringList labels(const PollEditorModel& e) {
        QStringList out;
        for (const PollEditorOptionRow& row : e.optionRows()) out << row.label + QLatin1Char('=') + row.text;
        return out;
    }

    struct Submit {
        QString question;
        QStringList options;
        QString clientId;
    };
    async::FakeClock clock;
    std::vector<Submit> submits;
    // Adding to the end of a deque leaves the earlier completers where they are, so open answers
    // stay valid while later submits add more.
    std::deque<async::Completer<void>> answers;
    // Goes up when a sent poll closes the editor, while `leaves` counts the back actions that were
    // let through. A test can so tell the two ways out apart.
    int closes = 0;
    int leaves = 0;
    int ids = 0;
};

TEST_F(PollEditorTest, TwoToTwelveOptionsAndRowsKeepTheirTextsWhenRenumbered) {
    auto e = editor();
    EXPECT_EQ(e->optionCount(), 2);
    EXPECT_FALSE(e->canRemoveOptions());
    // At the minimum of two rows the model itself ignores a removal, whatever a view may offer.
    e->removeOption(e->optionRows()[0].rowKey);
    EXPECT_EQ(e->optionCount(), 2);

    fill(*e, QStringLiteral("Onde?"), {QStringLiteral("Praia"), QStringLiteral("Serra"), QStringLiteral("Campo")});
    EXPECT_TRUE(e->canRemoveOptions());
    // Removing "Praia" moves "Serra" and "Campo" up one place. Their texts must move with them,
    // while labels and field keys are numbered again.
    e->removeOption(e->optionRows()[0].rowKey);
    EXPECT_EQ(labels(*e), (QStringList{QString::fromUtf8("Opção 1=Serra"), QString::fromUtf8("Opção 2=Campo")}));
    // The field key counts from 0 and the label from 1, so this same row is "poll-option-1" and
    // "Opção 2".
    EXPECT_EQ(e->optionRows()[1].fieldKey, QStringLiteral("poll-option-1"));
    EXPECT_EQ(e->optionRows()[1].removeTooltip, QString::fromUtf8("Remover opção 2"));
    // The same editor has to give the new language's texts; no row is edited or built again by the
    // test.
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(e->optionRows()[1].label, QStringLiteral("Option 2"));
    EXPECT_EQ(e->optionRows()[1].removeTooltip, QStringLiteral("Remove option 2"));

    while (e->optionCount() < 12) e->addOption();
    EXPECT_FALSE(e->canAddOption());
    // A thirteenth row is ignored, so the count stays at twelve.
    e->addOption();
    EXPECT_EQ(e->optionCount(), 12);
}

TEST_F(PollEditorTest, NothingIsSentUntilEveryFieldIsValidAndTheSentTextsAreTrimmed) {
    auto e = editor();
    // A question of spaces counts as empty, and " PRAIA " equals "Praia" after trimming and
    // lower-casing, so one submit marks all three fields.
    fill(*e, QStringLiteral("   "), {QStringLiteral("Praia"), QStringLiteral(" PRAIA ")});
    e->submit();
    EXPECT_TRUE(submits.empty());
    EXPECT_EQ(e->questionError(), QStringLiteral("Escreva a pergunta."));
    EXPECT_EQ(e->optionRows()[0].error, QString::fromUtf8("Cada opção precisa ser diferente."));
    EXPECT_EQ(e->optionRows()[1].error, QString::fromUtf8("Cada opção precisa ser diferente."));
    // Typing does not validate again: the messages wait for the next submit.
    e->editOption(e->optionRows()[1].rowKey, QStringLiteral("Serra"));
    EXPECT_FALSE(e->optionRows()[0].error.isEmpty());

    e->editQuestion(QStringLiteral("  Onde vamos?  "));
    e->editOption(e->optionRows()[0].rowKey, QStringLiteral("  Praia "));
    e->submit();
    // One submit in all: the refused one did not reach the host.
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0].question, QStringLiteral("Onde vamos?"));
    EXPECT_EQ(submits[0].options, (QStringList{QStringLiteral("Praia"), QStringLiteral("Serra")}));
    EXPECT_TRUE(e->questionError().isEmpty());
}

TEST_F(PollEditorTest, WhileSendingEverythingWaitsAndBackIsBlocked) {
    auto e = editor();
    fill(*e, QStringLiteral("Onde?"), {QStringLiteral("Praia"), QStringLiteral("Serra")});
    e->submit();
    EXPECT_TRUE(e->sending());
    EXPECT_FALSE(e->canLeave());
    e->back();
    EXPECT_EQ(leaves, 0);
    // Each of the next three calls would show if it got through: as a second submit, a third row
    // or a changed question.
    e->submit();
    e->addOption();
    e->editQuestion(QStringLiteral("Outra?"));
    EXPECT_EQ(submits.size(), 1u);
    EXPECT_EQ(e->optionCount(), 2);
    EXPECT_EQ(e->question(), QStringLiteral("Onde?"));

    answers.back().complete();
    clock.pump();
    // The editor asks to be closed only after the answer has been delivered.
    EXPECT_EQ(closes, 1);
}

TEST_F(PollEditorTest, AFailedSendKeepsTheClientIdUntilThePollIsEdited) {
    auto e = editor();
    fill(*e, QStringLiteral("Onde?"), {QStringLiteral("Praia"), QStringLiteral("Serra")});
    // Answers the newest submit, so it has to be called after submit(). The pump then lets the
    // editor see the error.
    const auto fail = [&] {
        answers.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Conversa indisponível"))));
        clock.pump();
    };
    e->submit();
    fail();
    EXPECT_FALSE(e->sending());
    // The editor shows its own sentence and not the exception's message.
    EXPECT_EQ(e->error(), QString::fromUtf8("Não foi possível enviar a enquete. Tente novamente."));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(e->canLeave());
    // With the send over, back works again. The host here only counts the call, so the editor
    // lives on for the next submits.
    e->back();
    EXPECT_EQ(leaves, 1);

    e->submit();  // unchanged: the server can tell it is the same poll
    fail();
    e->editOption(e->optionRows()[1].rowKey, QStringLiteral("Serra!"));
    EXPECT_TRUE(e->error().isEmpty());  // an edit clears the line
    // The edit made it a different poll, so a new client id is requested. This send stays open,
    // and TearDown answers it.
    e->submit();
    ASSERT_EQ(submits.size(), 3u);
    EXPECT_EQ(submits[0].clientId, QStringLiteral("client-1"));
    EXPECT_EQ(submits[1].clientId, QStringLiteral("client-1"));
    EXPECT_EQ(submits[2].clientId, QStringLiteral("client-2"));
}

TEST_F(PollEditorTest, TheFieldsKeepWholeCharactersUpToTheirLimits) {
    auto e = editor();
    // The edit functions return the text that was kept, here 255 of 300 letters.
    EXPECT_EQ(e->editQuestion(QString(300, QLatin1Char('q'))), QString(255, QLatin1Char('q')));
    EXPECT_EQ(e->editOption(e->optionRows()[0].rowKey, repeated(thumbsUp, 120)), repeated(thumbsUp, 100));
    // Kept by the field, refused by the rule that counts code units.
    e->editOption(e->optionRows()[1].rowKey, QStringLiteral("b"));
    // The question and the second option are valid, so the first option alone stops the submit:
    // its 100 symbols are 200 code units.
    e->editQuestion(QStringLiteral("Onde?"));
    e->submit();
    EXPECT_TRUE(submits.empty());
    EXPECT_EQ(e->optionRows()[0].error, QString::fromUtf8("Encurte esta opção."));
}

// The editor on a real navigator: the back action cannot take it away while it sends, and a sent
// poll closes it.
TEST_F(PollEditorTest, OnTheNavigatorBackIsRefusedWhileSending) {
    navigation::Navigator navigator;
    // Gives the editor a page to lie on: the depth is 1 before it opens, 2 while it is open and 1
    // again once it closes.
    navigator.push(navigation::Route(QStringLiteral("chat"), QUrl(QStringLiteral("qrc:/chat.qml"))));
    bool closed = false;
    PollEditorSubmit submit = [this](QString question, QStringList options, QString clientId) {
        submits.push_back({question, options, clientId});
        answers.emplace_back();
        return waitFor(answers.back().future());
    };
    // The task ends when the editor is gone, which sets `closed`. The second handler swallows an
    // error, and `closed` would then stay false.
    async::toFuture(openPollEditorPage(navigator, submit)).then([&closed] { closed = true; }, [](std::exception_ptr) {});
    clock.pump();
    ASSERT_EQ(navigator.depth(), 2);
    // The navigator's entry holds the model. The plain pointer is used only while that entry is
    // still on the stack.
    auto* editor = qobject_cast<PollEditorModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(editor);
    fill(*editor, QStringLiteral("Onde?"), {QStringLiteral("Praia"), QStringLiteral("Serra")});
    editor->submit();
    // Both ways back are tried during the send: the navigator's own pop and the editor's back
    // action. Neither may change the depth.
    EXPECT_FALSE(navigator.maybePop());
    editor->back();
    clock.pump();
    EXPECT_EQ(navigator.depth(), 2);

    answers.back().complete();
    clock.pump();
    // The successful answer takes the page off the navigator, and the opening task ends with it.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(closed);
}

TEST_F(PollEditorTest, OnTheNavigatorLeavingWithoutSendingEndsTheEditor) {
    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("chat"), QUrl(QStringLiteral("qrc:/chat.qml"))));
    bool closed = false;
    // An empty submit callback is enough, since this test leaves without sending.
    async::toFuture(openPollEditorPage(navigator, {})).then([&closed] { closed = true; }, [](std::exception_ptr) {});
    clock.pump();
    // Nothing is being sent, so the pop is allowed. The opening task has to end this way too, or
    // its caller would wait forever.
    EXPECT_TRUE(navigator.maybePop());
    clock.pump();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(submits.empty());
}

}  // namespace
}  // namespace trivalo::conversations
