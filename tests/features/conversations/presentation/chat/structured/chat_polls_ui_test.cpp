/*
 * Loads the chat page and the poll editor page from QML into one offscreen window and drives them
 * with mouse clicks, key presses and direct model calls. load() binds a page to its model and
 * makes its root the item the lookup helpers search. Votes and new polls end in the harness `h`,
 * which records them and leaves each answer open until a test completes it, so pending and failed
 * states can be held still and checked. settle() has to run between a change and a look at the
 * items, because work waits on the harness clock and items follow at the next frame. The last test
 * saves pictures of the same states.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"
#include "features/conversations/presentation/chat/structured/poll_editor_model.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "structured_test_support.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

const QString folder = QStringLiteral("chat-actions/polls");

// The chat page's polls and the poll editor offscreen: what a person sees and taps, and PNG files
// under <build>/screenshots/chat-actions/polls in both languages, both brightnesses and two layouts.
class ChatPollsUiTest : public ::testing::Test {
protected:
    // Declared before `stage`, whose initialiser takes h.clock. Members are destroyed in reverse
    // order, so the clock also outlives the stage.
    StructuredHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<ChatPageModel> page;
    std::unique_ptr<PollEditorModel> editor;
    // Owns the loaded page; `root` is a plain pointer to the same object and is valid until the
    // next reset. Being declared after both models, it would also be destroyed before them.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
    // Read by load() for both the window and the page, so a new size takes effect at the next
    // load.
    QSize size{900, 640};

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }
    // The view goes first because it holds its model by plain pointer. The stage ends last, when
    // no page is left in its window.
    void TearDown() override {
        object.reset();
        page.reset();
        editor.reset();
        stage.end();
    }

    // Three polls: one received the user has not voted on, one received the user voted on, and
    // the user's own poll that nobody has voted on yet.
    void openChat() {
        // The view goes before the page it shows.
        object.reset();
        // The snapshot is filled before the page is built from the harness. The counts {2, 1, 0}
        // make 3 votes in all, which the card has to show as 67%, 33% and 0%.
        h.snapshot = listOf({pollMessage(QStringLiteral("p1"), std::nullopt, {2, 1, 0}, peer, 1,
                                         QStringLiteral("Qual dia fica melhor para o churrasco?")),
                             pollMessage(QStringLiteral("p2"), QStringLiteral("o2"), {1, 3}, peer, 2),
                             pollMessage(QStringLiteral("p3"), std::nullopt, {0, 0}, me, 3,
                                         QStringLiteral("Levo o violão?"))});
        page = h.structuredPage();
        h.frame();
        load(QStringLiteral("ChatPage.qml"), page.get());
    }

    // Drops the old view before the assignment to `editor` destroys the model it shows. The host
    // gets no close or leave callback, as the tests here end a send with an error or leave it
    // open.
    void openEditor() {
        object.reset();
        PollEditorModel::Host host;
        host.submit = [this](QString question, QStringList options, QString clientId) {
            // The record is filled as client id, options, question, which is not the order of the
            // callback's parameters.
            h.created.push_back({clientId, options, question});
            // Adds one open answer per submit. The returned task waits on it, so the editor stays
            // in its sending state until a test completes h.creations.back().
            h.creations.emplace_back();
            return StructuredHarness::awaitVoid(h.creations.back().future());
        };
        host.newClientId = [] { return uuid(1); };
        editor = std::make_unique<PollEditorModel>(std::move(host));
        load(QStringLiteral("ChatPollEditorPage.qml"), editor.get());
    }

    // The model goes in as an initial property, so the page's bindings find it when they first
    // run. Setting it after creation would let them run once without a model.
    void load(const QString& file, QObject* model) {
        object.reset();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/") + file));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // This sets the visual parent only; `object` keeps the ownership. The page does not take
        // the window's size by itself, so it is set on the next line.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        stage.window->show();
        settle();
    }

    // The first pump delivers waiting work to the models, and polishing the list makes it lay out
    // its rows. grabWindow() renders a frame at once, and the second pump runs what that frame set
    // off. On a page without the list, findChild gives null and that step is skipped.
    void settle() {
        h.clock.pump();
        if (QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("chat-message-list"))) list->ensurePolished();
        stage.window->grabWindow();
        h.clock.pump();
    }

    // Settles before looking, so the answer reflects what has been delivered so far. inside() does
    // not settle and sees the items as they stand at the call.
    QQuickItem* visible(const QString& name) {
        settle();
        return ::trivalo::testing::findVisible(root, name);
    }
    QQuickItem* inside(QQuickItem* parent, const QString& name) { return ::trivalo::testing::findVisible(parent, name); }

    // Sends a real click to the item's centre in window coordinates, so it goes through hit
    // testing like a person's tap. An item of 200 by 48 is hit at its own point (100, 24). No
    // frame is rendered afterwards, only the clock is pumped.
    void tap(QQuickItem* item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        h.clock.pump();
    }
    // Emits the button's clicked signal directly, without hit testing, so the button's place in
    // the window does not matter.
    void click(const QString& name) {
        QQuickItem* button = visible(name);
        ASSERT_TRUE(button) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }
    // The keys go to whichever item has focus, so the field takes it first. toLatin1() gives 0 for
    // a character outside Latin-1, so texts typed this way have to keep to simple letters and
    // signs.
    void typeInto(const QString& name, const QString& text) {
        QQuickItem* field = visible(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->forceActiveFocus();
        for (const QChar c : text) QTest::keyClick(stage.window.get(), c.toLatin1());
        settle();
    }

    // An item without an accessible interface reads as NoRole, so a comparison with Button fails
    // without a crash. Qt keeps ownership of the interface.
    static QAccessible::Role roleOf(QQuickItem* item) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        return node ? node->role() : QAccessible::NoRole;
    }

    // Two rounds, because the first frame can set off work that shows only in the next one.
    // processEvents() adds Qt's own queued events to what the clock delivers.
    void shoot(const QString& name) {
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
        ::trivalo::testing::saveScreenshot(*stage.window, folder, name);
    }

    // `show` rebuilds the screen in the look and language set now, then `arrange` brings it into
    // the state to shoot.
    void shootEveryLook(const QString& name, const std::function<void()>& show, const std::function<void()>& arrange) {
        // Two languages, two layouts, two brightnesses and two widths make 16 pictures for each
        // name.
        const std::vector<std::pair<TrivaloUiLayout, const char*>> layouts{
            {TrivaloUiLayout::graphiteCopper, "graphite_copper"}, {TrivaloUiLayout::panoramaDark, "panorama_dark"}};
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const auto& [layout, layoutName] : layouts) {
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    for (const QSize s : {QSize(900, 860), QSize(360, 860)}) {
                        // Set before show(), since load() reads it while building the page.
                        size = s;
                        show();
                        arrange();
                        // The first picture of "cards" is named
                        // cards-graphite_copper-pt-light-wide: 900 is above 400, so it counts as
                        // wide, and 360 as narrow.
                        shoot(QStringLiteral("%1-%2-%3-%4-%5")
                                  .arg(name, QString::fromLatin1(layoutName), english ? "en" : "pt",
                                       dark ? "dark" : "light", s.width() > 400 ? "wide" : "narrow"));
                    }
                }
            }
        }
        // Back to the fixture's starting size for a later load in the same test.
        size = QSize(900, 640);
    }
};

TEST_F(ChatPollsUiTest, APollInTheChatShowsItsCountsAndTakesOneVote) {
    openChat();
    QQuickItem* card = visible(QStringLiteral("poll-p1"));
    ASSERT_TRUE(card);
    const QStringList shown = ::trivalo::testing::visibleTexts(card);
    for (const char* text : {"Enquete", "Qual dia fica melhor para o churrasco?", "2 votos · 67%", "1 voto · 33%",
                             "0 votos · 0%", "3 votos"}) {
        // contains() compares whole entries, so every expected line has to be a text item of its
        // own. "3 votos" is the total below the three options.
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.join('|').toStdString();
    }
    QQuickItem* friday = inside(card, QStringLiteral("poll-vote-o1"));
    ASSERT_TRUE(friday);
    EXPECT_EQ(roleOf(friday), QAccessible::Button);
    EXPECT_GE(friday->height(), 48);

    tap(friday);
    ASSERT_EQ(h.votes.size(), 1u);
    EXPECT_EQ(h.votes[0], (std::pair<QString, QString>{QStringLiteral("p1"), QStringLiteral("o1")}));
    EXPECT_TRUE(inside(card, QStringLiteral("poll-vote-progress-o1")));
    // The first vote has no answer yet, so this tap must leave the list of votes at one.
    tap(inside(card, QStringLiteral("poll-vote-o2")));  // one vote at a time
    EXPECT_EQ(h.votes.size(), 1u);

    // The order of the two checks below matters: visible() settles and brings the failure onto the
    // card, and inside() then looks without settling.
    h.voteAnswers.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Vote in progress."))));
    EXPECT_TRUE(visible(QStringLiteral("poll-vote-failed")));
    EXPECT_FALSE(inside(card, QStringLiteral("poll-vote-progress-o1")));

    // The chosen option of the second poll cannot be tapped again.
    tap(inside(visible(QStringLiteral("poll-p2")), QStringLiteral("poll-vote-o2")));
    // The first poll's vote has already ended in failure, so it is the choice of o2 itself, not a
    // vote in flight, that keeps this tap from counting.
    EXPECT_EQ(h.votes.size(), 1u);
}

// The option stays in view but loses its button role, so assistive tools do not announce it as
// something to press. A real click on its centre must not record a vote either.
TEST_F(ChatPollsUiTest, WhileSelectingMessagesNoCardTakesAVote) {
    openChat();
    page->setSelection(true, {});
    QQuickItem* friday = inside(visible(QStringLiteral("poll-p1")), QStringLiteral("poll-vote-o1"));
    ASSERT_TRUE(friday);
    EXPECT_NE(roleOf(friday), QAccessible::Button);
    tap(friday);
    EXPECT_TRUE(h.votes.empty());
}

TEST_F(ChatPollsUiTest, TheEditorValidatesOnSubmitAndShowsTheSendingState) {
    openEditor();
    EXPECT_TRUE(visible(QStringLiteral("poll-option-1")));
    // Two options are the minimum, so the remove buttons appear only once a third row is there.
    EXPECT_FALSE(visible(QStringLiteral("poll-remove-option-0")));
    click(QStringLiteral("poll-add-option"));
    EXPECT_TRUE(visible(QStringLiteral("poll-option-2")));
    EXPECT_TRUE(visible(QStringLiteral("poll-remove-option-2")));

    // Nothing has been typed yet: the submit stops at validation, marks the question and the first
    // option, and does not reach the host.
    click(QStringLiteral("poll-send"));
    EXPECT_TRUE(h.created.empty());
    EXPECT_TRUE(visible(QStringLiteral("poll-question-error")));
    EXPECT_TRUE(visible(QStringLiteral("poll-option-error-0")));

    typeInto(QStringLiteral("poll-question"), QStringLiteral("Onde vamos?"));
    typeInto(QStringLiteral("poll-option-0"), QStringLiteral("Praia"));
    typeInto(QStringLiteral("poll-option-1"), QStringLiteral("Serra"));
    // The third row was left empty and would fail validation, so it has to go before the next
    // submit.
    click(QStringLiteral("poll-remove-option-2"));
    EXPECT_FALSE(visible(QStringLiteral("poll-option-2")));
    // Read from the model, which shows that the typed keys went past the text field and stayed
    // with their row.
    EXPECT_EQ(editor->optionRows()[1].text, QStringLiteral("Serra"));

    click(QStringLiteral("poll-send"));
    ASSERT_EQ(h.created.size(), 1u);
    EXPECT_EQ(h.created[0].options, (QStringList{QStringLiteral("Praia"), QStringLiteral("Serra")}));
    // The creation has no answer yet, so the page is held in its sending state for the checks that
    // follow.
    QQuickItem* send = visible(QStringLiteral("poll-send"));
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(::trivalo::testing::visibleTexts(root).contains(QString::fromUtf8("Enviando…")));
    EXPECT_FALSE(visible(QStringLiteral("poll-question"))->isEnabled());

    // The failure ends the sending state: the error line appears and the button can be pressed
    // again for another try.
    h.creations.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Conversa indisponível"))));
    EXPECT_TRUE(visible(QStringLiteral("poll-send-error")));
    EXPECT_TRUE(visible(QStringLiteral("poll-send"))->isEnabled());
}

// Saves nine states in 16 looks each, 144 pictures in all. Pictures are not compared here. The
// harness lives through all of them, so recorded votes and answers pile up from one look to the
// next.
TEST_F(ChatPollsUiTest, Screenshots) {
    shootEveryLook(QStringLiteral("cards"), [this] { openChat(); }, [] {});
    shootEveryLook(QStringLiteral("card-vote-pending"), [this] { openChat(); },
                   [this] { page->pollCards()->card(QStringLiteral("p1"))->vote(QStringLiteral("o3")); });
    // back() is the answer to the vote made just before. Earlier looks have left their own answers
    // in the same container, so the first one would belong to an older page.
    shootEveryLook(QStringLiteral("card-vote-failed"), [this] { openChat(); }, [this] {
        page->pollCards()->card(QStringLiteral("p1"))->vote(QStringLiteral("o3"));
        h.voteAnswers.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Poll unavailable."))));
        settle();
    });
    shootEveryLook(QStringLiteral("cards-selecting"), [this] { openChat(); }, [this] {
        page->setSelection(true, {});
        settle();
    });
    shootEveryLook(QStringLiteral("editor-empty"), [this] { openEditor(); }, [] {});
    // "Praia" and " praia" are equal once trimmed and lower-cased, and the question is left empty,
    // so the question and both options show an error.
    shootEveryLook(QStringLiteral("editor-invalid"), [this] { openEditor(); }, [this] {
        editor->editOption(editor->optionRows()[0].rowKey, QStringLiteral("Praia"));
        editor->editOption(editor->optionRows()[1].rowKey, QStringLiteral(" praia"));
        editor->submit();
        settle();
    });
    // A new editor has two rows, so two are added for the four options. Rows are addressed by
    // their key, read from the model for each index.
    const auto fill = [this] {
        editor->editQuestion(QStringLiteral("Onde vamos no feriado?"));
        const QStringList options{QStringLiteral("Praia"), QStringLiteral("Serra"), QStringLiteral("Campo"),
                                  QStringLiteral("Ficar em casa")};
        while (editor->optionCount() < options.size()) editor->addOption();
        for (int i = 0; i < options.size(); ++i) editor->editOption(editor->optionRows()[std::size_t(i)].rowKey, options[i]);
        settle();
    };
    shootEveryLook(QStringLiteral("editor-filled"), [this] { openEditor(); }, fill);
    shootEveryLook(QStringLiteral("editor-sending"), [this] { openEditor(); }, [this, fill] {
        fill();
        editor->submit();
        settle();
    });
    shootEveryLook(QStringLiteral("editor-failed"), [this] { openEditor(); }, [this, fill] {
        fill();
        editor->submit();
        h.creations.back().completeError(std::make_exception_ptr(async::StateError(QStringLiteral("Conversa indisponível"))));
        settle();
    });
}

}  // namespace
}  // namespace trivalo::conversations::testing
