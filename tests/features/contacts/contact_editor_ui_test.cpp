/*
 * Loads the two contact editor pages from QML into one window and checks what they show in their
 * different states. show() builds a fresh model on the fake server, loads the page and plays the
 * calls needed to reach a state; the tests then find controls by name, tap them or take
 * screenshots. Theme, engine and window are shared within a test, while page, models and server
 * records are renewed by each show(). The width and look must therefore be set before show() is
 * called.
 */
#include "features/contacts/presentation/contact_editor_page_model.h"
#include "features/contacts/presentation/contact_personal_editor_model.h"

#include "core/theme/theme_bridge.h"
#include "features/contacts/contact_editor_fakes.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <map>

namespace trivalo::contacts {
namespace {

using L = theme::TrivaloUiLayout;
using testing::FakeContactServer;
using testing::matchOf;
using testing::person;

// The first three are states of the page built on ContactEditorPageModel; the other four belong to
// the personal editor and its dialogs.
enum class Screen { finding, match, added, personal, personalInvalid, datePicker, removal };

const struct ScreenName {
    Screen screen;
    const char* name;
} screens[] = {{Screen::finding, "editor-finding"},        {Screen::match, "editor-match"},
               {Screen::added, "editor-added"},            {Screen::personal, "personal-editor"},
               {Screen::personalInvalid, "personal-editor-invalid"}, {Screen::datePicker, "personal-editor-date"},
               {Screen::removal, "personal-editor-remove"}};

// The details the personal editor opens with, and also the answer to the read that follows an add.
// The birthday is set so that the clear button and the calendar have something to work on.
const ContactPersonalDetails stored{QStringLiteral("Beatriz"), std::nullopt, std::nullopt,
                                   QStringLiteral("1990-05-04"), std::nullopt, QStringLiteral("+5511987654321")};

class ContactEditorUiTest : public ::testing::Test {
protected:
    // A fixed start keeps whatever depends on this clock the same on any day the tests run.
    async::FakeClock clock{QDateTime(QDate(2026, 12, 18), QTime(12, 0))};
    // Built and published in the initializer, after the clock it uses and before the engine
    // declared further down, so the shared bridge is already set when QML is loaded.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    FakeContactServer server;
    std::unique_ptr<ContactEditorPageModel> editor;
    std::unique_ptr<ContactPersonalEditorModel> personal;
    std::unique_ptr<QObject> object;
    // Points at the item owned by object, so it has to be cleared whenever object is reset.
    QQuickItem* root = nullptr;
    int width = 360;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        look(L::graphiteCopper, false);
    }

    // The page goes before the engine that created it, and the shared pointer is cleared while the
    // bridge still exists, so it never points at a destroyed one.
    void TearDown() override {
        drop();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // The page goes first because its bindings read the models, and the models go before the
    // restart so that the failed calls find no page left to change.
    void drop() {
        object.reset();
        root = nullptr;
        editor.reset();
        personal.reset();
        server.restart(clock);
    }

    void look(L layout, bool dark) {
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        // Twice the animation length lets the theme change finish, so that screenshots don't catch
        // colours halfway.
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // The pump lets answered calls change the model; the polish then applies the resulting layout
    // at once instead of waiting for a frame.
    void settle() {
        clock.pump();
        polish(root);
    }

    void load(const char* file, QObject* model) {
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Contacts/") + QLatin1String(file)));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is passed as an initial property so that it is set before the component
        // completes, rather than leaving bindings to start on a null model.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(width, 760);
        // This makes the page a visual child of the window but not its property; object still owns
        // it. It is sized by hand below because the content item does not stretch its children.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(width, 760));
        settle();
    }

    void show(Screen screen) {
        drop();
        if (screen == Screen::personal || screen == Screen::personalInvalid || screen == Screen::datePicker ||
            screen == Screen::removal) {
            personal = std::make_unique<ContactPersonalEditorModel>(life.guard(), QStringLiteral("u2"),
                                                                    QStringLiteral("Bia Souza"), stored,
                                                                    server.personalSteps(), clock);
            personal->setSessionIdentity(life.identity());
            load("ContactPersonalEditor.qml", personal.get());
            if (screen == Screen::personalInvalid) {
                // A national number without a country code, and no region is given to this editor,
                // so save has to refuse it and show the error under the field.
                personal->setPhone(QStringLiteral("(11) 98765-4321"));
                personal->save();
            }
            if (screen == Screen::datePicker) personal->openDatePicker();
            // Asks for confirmation and sends nothing yet, which is the dialog this state is meant
            // to show.
            if (screen == Screen::removal) personal->remove();
            settle();
            return;
        }
        editor = std::make_unique<ContactEditorPageModel>(life.guard(), server.editorSteps());
        editor->setSessionIdentity(life.identity());
        load("ContactEditorPage.qml", editor.get());
        if (screen == Screen::finding) {
            // Neither a number nor a link, so the page shows its message at once and no answer has
            // to be given.
            editor->setPhoneOrLink(QStringLiteral("bia"));
            editor->resolve();
        } else {
            // The first name matters for the added state: it makes adding continue with a read and
            // a write of the details.
            editor->setFirstName(QStringLiteral("Beatriz"));
            editor->setPhoneOrLink(QStringLiteral("+55 11 98765-4321"));
            editor->resolve();
            server.resolveAnswers.back().complete(matchOf("u2", "Bia Souza", "+5511987654321", true));
            // The calls come one after another: the add answer leads to the read, and the read
            // answer to the write. Without a settle in between, the next completer would not exist
            // yet and back() would read an empty vector.
            if (screen == Screen::added) {
                settle();
                editor->add();
                server.addAnswers.back().complete(person("u2", "Bia Souza"));
                settle();
                server.readAnswers.back().complete(stored);
                settle();
                server.writeAnswers.back().complete();
            }
        }
        settle();
    }

    static void polish(QQuickItem* item) {
        // Null is allowed because root is empty while no page is loaded.
        if (!item) return;
        item->ensurePolished();
        for (QQuickItem* child : item->childItems()) polish(child);
    }

    // Dialogs show in the window's overlay, outside the page.
    QQuickItem* visible(const char* name) const {
        // The tests take a null result to mean that the control is absent or hidden.
        return ::trivalo::testing::findVisible(window->contentItem(), QString::fromLatin1(name));
    }

    // Emits the button's signal directly instead of sending a mouse event. A disabled button would
    // still run its handler that way, so the enabled state is checked first.
    void tap(const char* name) {
        QQuickItem* button = visible(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

    void shoot(const QString& name) {
        polish(root);
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("contacts"), name);
    }
};

TEST_F(ContactEditorUiTest, EachStateShowsItsControls) {
    const struct {
        Screen screen;
        std::vector<const char*> shown;
        // Names that must not be visible in this state, which catches controls left over from a
        // neighbouring one, such as the lookup button once a person is found.
        std::vector<const char*> hidden;
    } cases[] = {
        {Screen::finding,
         {"contact-identification", "contact-find", "contact-given-name", "contact-family-name", "contact-phone-or-link",
          "contact-lookup", "contact-message"},
         {"contact-person-name", "contact-add", "contact-added", "contact-done", "contact-declared-warning"}},
        {Screen::match,
         {"contact-phone-or-link", "contact-person-name", "contact-declared-warning", "contact-add"},
         {"contact-lookup", "contact-message", "contact-added", "contact-done"}},
        {Screen::added,
         {"contact-person-name", "contact-added", "contact-edit", "contact-done"},
         {"contact-identification", "contact-find", "contact-add", "contact-declared-warning", "contact-message"}},
        {Screen::personal,
         {"contact-personal-name", "contact-given-name", "contact-private-alias", "contact-private-phone",
          "contact-birthday", "contact-birthday-clear", "contact-account-phone", "contact-personal-remove",
          "contact-personal-save"},
         {"contact-personal-error", "contact-private-phone-error", "contact-remove-confirm", "contact-date-grid"}},
        {Screen::personalInvalid, {"contact-private-phone-error"}, {"contact-personal-error"}},
        {Screen::datePicker, {"contact-date-grid", "contact-date-chosen", "contact-date-ok"}, {}},
        {Screen::removal, {"contact-remove-cancel", "contact-remove-confirm"}, {"contact-date-grid"}},
    };
    for (const auto& each : cases) {
        show(each.screen);
        for (const char* name : each.shown) EXPECT_TRUE(visible(name)) << name;
        for (const char* name : each.hidden) EXPECT_FALSE(visible(name)) << name;
    }

    // The buttons drive the model: the look-up button looks up, the delete button asks.
    show(Screen::finding);
    // Replaces the text "bia" that show() typed. That text sent no request, so the lookup counted
    // below comes from the tap.
    editor->setPhoneOrLink(QStringLiteral("+5511987654321"));
    tap("contact-lookup");
    EXPECT_EQ(server.resolves.size(), 1u);
    // The lookup is left unanswered, so the button has to stay disabled; the next show() fails the
    // open call.
    EXPECT_FALSE(visible("contact-lookup")->isEnabled());
    show(Screen::personal);
    tap("contact-personal-remove");
    EXPECT_TRUE(personal->confirmingRemoval());
    EXPECT_TRUE(visible("contact-remove-confirm"));
    tap("contact-remove-cancel");
    EXPECT_FALSE(personal->confirmingRemoval());
    EXPECT_TRUE(server.removes.isEmpty());

    // The calendar opens on the stored day and hands it back as it was.
    tap("contact-birthday");
    ASSERT_TRUE(personal->pickingDate());
    // The stored 1990-05-04 is shown with the day first, as 04/05/1990. Confirming without a new
    // choice must give back the stored form.
    EXPECT_EQ(visible("contact-date-chosen")->property("text").toString(), QStringLiteral("04/05/1990"));
    tap("contact-date-ok");
    EXPECT_FALSE(personal->pickingDate());
    EXPECT_EQ(personal->birthday(), QStringLiteral("1990-05-04"));
    tap("contact-birthday-clear");
    EXPECT_FALSE(personal->hasBirthday());
    // The same button that showed the date now offers to add one.
    EXPECT_EQ(visible("contact-birthday")->property("text").toString(), QStringLiteral("Adicionar data"));
}

TEST_F(ContactEditorUiTest, TheFormFollowsTheWindowWidth) {
    const struct {
        int width;
        double margin;
        double column;
        bool namesSideBySide;
    } cases[] = {{360, 16, 328, false}, {639, 16, 607, true}, {640, 28, 584, true}, {1000, 28, 672, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        width = each.width;
        show(Screen::finding);
        QQuickItem* column = visible("contact-form-column");
        ASSERT_TRUE(column);
        EXPECT_DOUBLE_EQ(column->width(), each.column);
        EXPECT_DOUBLE_EQ(column->x(), (each.width - each.column) / 2);
        // The margin is a lower bound: at 1000 the capped column is centred at (1000 - 672) / 2 =
        // 164, well beyond 28.
        EXPECT_GE(column->x(), each.margin);
        QQuickItem* first = visible("contact-given-name");
        QQuickItem* last = visible("contact-family-name");
        ASSERT_TRUE(first && last);
        // Scene coordinates are compared because the two fields may have different parents, and
        // then their own y values would say nothing about sharing a row.
        const QPointF firstAt = first->mapToScene(QPointF());
        const QPointF lastAt = last->mapToScene(QPointF());
        EXPECT_EQ(firstAt.y() == lastAt.y(), each.namesSideBySide);
        // A name stops at sixty characters.
        EXPECT_EQ(first->property("maximumLength").toInt(), 60);
    }
}

// The editor's three states and the personal editor in both languages, both brightnesses, two
// layouts and two widths; every text with an English entry shows it.
TEST_F(ContactEditorUiTest, Screenshots) {
    // Keyed by pointer, not by text. That works because the keys come from the one screens array
    // in both language passes.
    std::map<const char*, QStringList> portuguese;
    // Portuguese has to run first, since the English pass compares against its texts. Later looks
    // and widths overwrite earlier ones, so the texts kept are those of the dark, wide
    // midnightEmerald pass.
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            for (const L layout : {L::graphiteCopper, L::midnightEmerald}) {
                look(layout, dark);
                // One width on either side of 640, where the form's margin changes.
                for (const int pageWidth : {360, 900}) {
                    width = pageWidth;
                    // Seven states in two languages, two brightnesses, two layouts and two widths
                    // make 7 * 16 = 112 pictures, and the name built below carries all five parts
                    // so that none replaces another.
                    for (const ScreenName& each : screens) {
                        show(each.screen);
                        const QStringList texts = ::trivalo::testing::visibleTexts(root);
                        if (!english) {
                            portuguese[each.name] = texts;
                        } else {
                            ::trivalo::testing::expectShownInLanguage(portuguese[each.name], texts, true);
                        }
                        shoot(QStringLiteral("%1-%2-%3-%4-%5")
                                  .arg(QString::fromLatin1(each.name))
                                  .arg(pageWidth < 480 ? "narrow" : "wide")
                                  .arg(english ? "en" : "pt", dark ? "dark" : "light", theme::toWire(layout)));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::contacts
