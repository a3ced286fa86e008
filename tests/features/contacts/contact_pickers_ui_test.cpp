/*
 * Mounts the real QML pages over their models and checks that what is on screen follows the model
 * in different layouts, languages, brightness and widths, with a picture taken of most states. A
 * test puts a model under a page, replies to the recorded requests by index and settles, so that
 * the reply has reached the items before they are looked up. The fixture owns the model while the
 * page holds a plain pointer to it, so the page always has to go first. Mounting a page starts its
 * request, which is why the tests can answer call 0 straight away.
 */
#include "features/contacts/presentation/contact_sync_page.h"
#include "features/contacts/presentation/conversation_contact_menu_item.h"
#include "features/contacts/presentation/privacy_contact_picker.h"

#include "core/navigation/messenger.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/contacts/contact_ui_test_support.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using profile::phone_fakes::ScriptedApi;
using theme::TrivaloUiLayout;

// Six people, u0 to u5, and a cursor. The cursor makes the picker send a second request as soon as
// this page is in, so the load is still running after one answer.
Json firstPage() {
    Json items = Json::array();
    const char* names[] = {"Ana Souza", "Bruno Lima", "Carla Dias", "Diego Rocha", "Elisa Prado", "Fábio Nunes"};
    for (int i = 0; i < 6; ++i) items.push_back({{"id", "u" + std::to_string(i)}, {"name", names[i]}});
    return {{"items", items}, {"nextCursor", "c1"}};
}

class ContactPickersUiTest : public testing::ContactScreenUiTest {
protected:
    // The page is destroyed before the model it points to, and both before the base class takes
    // down what they were built on.
    void TearDown() override {
        object.reset();
        model.reset();
        ContactScreenUiTest::TearDown();
    }

    // Swaps the page on screen. The old page goes while its model is still alive; replacing the
    // model first would leave the old page with a dangling pointer.
    void mount(std::unique_ptr<QObject> next, const char* file, QSize size) {
        object.reset();
        model = std::move(next);
        QQmlComponent component(engine.get(), page(file));
        place(component, {{"model", QVariant::fromValue(model.get())}}, size);
    }

    // The cast is unchecked, so this may be called only while the mounted model came from
    // showPicker().
    PrivacyContactPickerModel& picker() const { return *static_cast<PrivacyContactPickerModel*>(model.get()); }

    // Settles and forgets earlier requests before mounting, so that in the tests the first page is
    // call 0 and the second is call 1.
    void showPicker(QSize size, QStringList chosen) {
        api->failOutstanding();
        api->calls.clear();
        PickerSteps steps;
        steps.currentDirectory = [this] { return directory; };
        // Nothing is recorded on closing, as the tests here never apply or go back.
        steps.close = [](std::optional<QStringList>) {};
        steps.messenger = &messenger;
        mount(std::make_unique<PrivacyContactPickerModel>(QStringLiteral("Excluir contatos"), std::move(chosen),
                                                           std::move(steps)),
              "PrivacyContactPicker.qml", size);
    }

    // The box as a person ticks it: it flips, then tells the page.
    void tick(const QString& id) {
        QQuickItem* box = item(QStringLiteral("privacy-picker-box-") + id);
        ASSERT_TRUE(box) << id.toStdString();
        box->setProperty("checked", !box->property("checked").toBool());
        // Setting the property from code does not emit the signal that a click would, so it is
        // emitted here. Without it the model would never hear of the tick.
        QMetaObject::invokeMethod(box, "toggled");
        settle();
    }

    std::unique_ptr<QObject> model;
};

// Two layouts, two languages, two brightnesses and two widths make 16 looks. Each takes three
// pictures, loaded picker, failed picker and sync page, so 48 in all.
TEST_F(ContactPickersUiTest, EveryScreenInEveryLook) {
    const struct {
        const char* name;
        QSize size;
    } widths[] = {{"narrow", {380, 720}}, {"wide", {1000, 720}}};
    const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u1"), 1};
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::violetBloom}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                for (const auto& width : widths) {
                    // Goes into the picture's name, for instance narrow-pt-dark followed by the
                    // layout, so that no look overwrites the picture of another.
                    const QString suffix = QStringLiteral("%1-%2-%3-%4")
                                               .arg(width.name, english ? "en" : "pt", dark ? "dark" : "light", toWire(layout));
                    SCOPED_TRACE(suffix.toStdString());

                    // The id "elsewhere" is on neither page. It still counts, so ticking u3 gives
                    // three selected.
                    showPicker(width.size, {QStringLiteral("u1"), QStringLiteral("elsewhere")});
                    ASSERT_TRUE(item(QStringLiteral("privacy-picker-progress")));
                    api->answer(0, firstPage());
                    settle();
                    tick(QStringLiteral("u3"));
                    EXPECT_EQ(picker().selected(), QStringList({"u1", "elsewhere", "u3"}));
                    EXPECT_EQ(item(QStringLiteral("privacy-picker-count"))->property("text").toString(),
                              english ? QStringLiteral("3 selected") : QStringLiteral("3 selecionados"));
                    // The picker was given the Portuguese title in both languages, so the English
                    // text shows that the page translates the title it receives.
                    EXPECT_EQ(item(QStringLiteral("contact-page-title"))->property("text").toString(),
                              english ? QStringLiteral("Exclude contacts") : QStringLiteral("Excluir contatos"));
                    // Stops the test here if the second page was not asked for, since the next
                    // line answers call 1.
                    ASSERT_EQ(api->calls.size(), 2u);
                    api->answer(1, {{"items", Json::array({{{"id", "u9"}, {"name", "Zélia Motta"}}})}, {"nextCursor", nullptr}});
                    settle();
                    EXPECT_FALSE(item(QStringLiteral("privacy-picker-progress")));
                    EXPECT_TRUE(item(QStringLiteral("privacy-picker-apply"))->isEnabled());
                    shoot(QStringLiteral("picker-loaded-") + suffix);

                    showPicker(width.size, {});
                    api->answer(0, firstPage());
                    settle();
                    // The first page is in and the second fails. The retry has to appear and apply
                    // has to stay shut, while u5, the last row of the first page, is still there.
                    api->fail(1, network::ApiException(network::ApiErrorKind::network, QStringLiteral("offline")));
                    settle();
                    ASSERT_TRUE(item(QStringLiteral("privacy-picker-retry")));
                    EXPECT_FALSE(item(QStringLiteral("privacy-picker-apply"))->isEnabled());
                    EXPECT_TRUE(item(QStringLiteral("privacy-picker-row-u5")));
                    shoot(QStringLiteral("picker-failed-") + suffix);

                    // The identity is captured by copy and never changes, so the page stays on the
                    // session it opened in and shows its notice.
                    mount(std::make_unique<ContactSyncPageModel>([ana] { return ana; }, [] {}), "ContactSyncPage.qml",
                          width.size);
                    ASSERT_TRUE(item(QStringLiteral("contact-sync-notice")));
                    EXPECT_EQ(item(QStringLiteral("contact-page-title"))->property("text").toString(),
                              english ? QStringLiteral("Sync contacts") : QStringLiteral("Sincronizar contatos"));
                    shoot(QStringLiteral("contact-sync-") + suffix);
                }
            }
        }
    }
}

// The box of a refused choice shows what the page holds, not the tick.
TEST_F(ContactPickersUiTest, ARefusedTickLeavesTheBoxEmpty) {
    look(TrivaloUiLayout::graphiteCopper, false);
    // Five hundred ids from x0 to x499, none of them on the page. The cap is reached before
    // anything is ticked, so the first tick must be refused.
    QStringList chosen;
    for (int i = 0; i < 500; ++i) chosen.append(QStringLiteral("x%1").arg(i));
    showPicker({400, 700}, chosen);
    api->answer(0, firstPage());
    settle();
    // The tick sets the box before the picker refuses, so the box has to be put back to what the
    // picker holds.
    tick(QStringLiteral("u2"));
    EXPECT_FALSE(item(QStringLiteral("privacy-picker-box-u2"))->property("checked").toBool());
    EXPECT_EQ(messenger.text(), QStringLiteral("Escolha até 500 contatos."));
    // And it still follows the page afterwards.
    picker().select(QStringLiteral("x0"), false);
    // Dropping x0 leaves 499, so u2 now fits. The choice is made on the model and not on the box,
    // which proves that the earlier tick did not cut the box off from the model.
    picker().select(QStringLiteral("u2"), true);
    settle();
    EXPECT_TRUE(item(QStringLiteral("privacy-picker-box-u2"))->property("checked").toBool());
}

TEST_F(ContactPickersUiTest, TheMenuEntryInEachState) {
    // An empty answer leaves the request waiting, which is the checking state. A null shown stands
    // for the entry that must not be drawn at all.
    const struct {
        const char* face;
        std::function<void(ScriptedApi&)> answer;
        const char* shown;
        bool enabled;
    } cases[] = {
        {"checking", nullptr, "conversation-contact-checking", false},
        {"saved", [](ScriptedApi& a) { a.answer(0, {{"saved", true}}); }, "conversation-contact-saved", false},
        {"add", [](ScriptedApi& a) { a.answer(0, {{"saved", false}}); }, "conversation-contact-add", true},
        {"retry",
         [](ScriptedApi& a) { a.fail(0, network::ApiException(network::ApiErrorKind::network, QStringLiteral("x"))); },
         "conversation-contact-retry", true},
        {"hidden",
         [](ScriptedApi& a) {
             a.fail(0, network::ApiException(network::ApiErrorKind::server, QStringLiteral("x"), 404));
         },
         nullptr, false},
    };
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::panoramaDark}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            // The brightness follows from the layout, so this test covers two looks in two
            // languages and not the full grid.
            const bool dark = layout == TrivaloUiLayout::panoramaDark;
            look(layout, dark);
            // A menu's own surface, which the entry lies on.
            const theme::TrivaloThemeData menuTheme =
                dark ? theme::TrivaloTheme::darkFor(layout) : theme::TrivaloTheme::lightFor(layout);
            window->setColor(QColor::fromRgb(menuTheme.colorScheme.surfaceContainer));
            for (const auto& c : cases) {
                SCOPED_TRACE(c.face);
                api->failOutstanding();
                api->calls.clear();
                mount(std::make_unique<ConversationContactMenuItemModel>(QStringLiteral("c1"), directory),
                      "ConversationContactMenuItem.qml", {280, 48});
                // The test never calls shown() itself; the single request proves that the mounted
                // entry does.
                ASSERT_EQ(api->calls.size(), 1u) << "asked when shown";
                // Calling an empty std::function would throw, so the checking case skips the
                // reply.
                if (c.answer) c.answer(*api);
                settle();
                if (!c.shown) {
                    EXPECT_FALSE(root->isVisible());
                    // Being invisible is not enough: with a height left, the menu would keep an
                    // empty gap where the entry was.
                    EXPECT_EQ(root->implicitHeight(), 0);
                    continue;
                }
                QQuickItem* shown = item(QString::fromLatin1(c.shown));
                ASSERT_TRUE(shown);
                EXPECT_EQ(shown->isEnabled(), c.enabled);
                EXPECT_EQ(root->implicitHeight(), 48);
                shoot(QStringLiteral("menu-item-%1-%2-%3-%4")
                          .arg(c.face, english ? "en" : "pt", dark ? "dark" : "light", toWire(layout)));
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::contacts
