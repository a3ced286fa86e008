/*
 * Drives the linked chat page and the own-link dialog through their states and photographs most of
 * them, once for each mix of two layouts, two languages and light or dark. The fixture builds the
 * models and places the QML on a 420 by 760 surface. Network calls stay open until answer() or
 * fail() settles the newest one, so a test can look at the page between request and reply.
 */
#include "features/contacts/presentation/contact_link_host.h"
#include "features/contacts/presentation/linked_chat_model.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"

#include "core/navigation/messenger.h"
#include "core/state/provider_container.h"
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
using theme::TrivaloUiLayout;

const QString token = QStringLiteral("0123456789abcdef01234567.AbCdEfGhIjKlMnOpQrStUvWxYz012_-9");
const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u1"), 1};
const Json peer = {{"id", "u2"}, {"name", "Caio Mendes"}};

// Builds the reply to an opened link. The same peer object serves as chat member and as contact,
// so both carry the id u2, and u1 is the signed-in user's id.
Json opened(bool saved) {
    const Json chat = {{"id", "c1"},
                       {"title", "Caio Mendes"},
                       {"type", "direct"},
                       {"updatedAt", "2026-12-18T08:00:00.000Z"},
                       {"members", Json::array({{{"id", "u1"}, {"name", "Ana"}}, peer})}};
    return {{"conversation", chat}, {"contact", peer}, {"saved", saved}};
}

// A page that shows the dialog, as the profile page does.
const QByteArray dialogHost = R"(
import QtQuick
import Trivalo.Contacts
Item {
    id: page
    required property MyContactLinkDialogModel dialog
    MyContactLinkDialog { dialog: page.dialog; host: page }
}
)";

class ContactLinkUiTest : public testing::ContactScreenUiTest {
protected:
    // The shown item goes first because it was given raw pointers to the models. The base fixture
    // is torn down last, after the models that were built from its objects.
    void TearDown() override {
        object.reset();
        chat.reset();
        dialog.reset();
        ContactScreenUiTest::TearDown();
    }

    // Starts over with a new page and model. The old item has to go before chat is assigned, since
    // the assignment destroys the model that item points at.
    void showChat() {
        object.reset();
        chat = std::make_unique<LinkedChatModel>(ana, token, directory, life.guard(), &messenger);
        QQmlComponent component(engine.get(), page("LinkedChatPage.qml"));
        place(component,
              {{"host", QVariant::fromValue<QObject*>(&host)}, {"model", QVariant::fromValue<QObject*>(chat.get())}},
              size);
    }

    // Settles the newest call, at index size minus one, so the page must have made at least one
    // call before this.
    void answer(const Json& json) {
        api->answer(api->calls.size() - 1, json);
        settle();
    }
    // Like answer(), but ends the newest call with a server error. The status matters: the page
    // offers a retry after 500 and none after 404.
    void fail(int status) {
        api->fail(api->calls.size() - 1,
                  network::ApiException(network::ApiErrorKind::server, QStringLiteral("status"), status));
        settle();
    }

    const QSize size{420, 760};
    // Members are built in order of declaration, so container has to stand before host, and life
    // before the models that use its guard.
    state::ProviderContainer container;
    ContactLinkHost host{container, [] { return nullptr; }, &messenger};
    auth::SessionLife life{ana};
    std::unique_ptr<LinkedChatModel> chat;
    std::unique_ptr<MyContactLinkDialogModel> dialog;
};

// Two layouts, two languages and two brightness settings make 8 rounds. Each takes 4 pictures, 32
// in all.
TEST_F(ContactLinkUiTest, LinkedChatAndTheOwnLinkInEveryLook) {
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::violetBloom}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                // Keeps pictures of different rounds apart: English and dark gives "-en-dark-"
                // followed by the layout's wire name.
                const QString suffix =
                    QStringLiteral("-%1-%2-%3").arg(english ? "en" : "pt", dark ? "dark" : "light", toWire(layout));

                showChat();
                ASSERT_TRUE(item(QStringLiteral("linked-chat-progress")));
                shoot(QStringLiteral("linked-chat-opening") + suffix);

                fail(404);
                ASSERT_TRUE(item(QStringLiteral("linked-chat-error")));
                EXPECT_FALSE(item(QStringLiteral("linked-chat-retry")));
                shoot(QStringLiteral("linked-chat-unavailable") + suffix);

                // The page left by the 404 has no retry button, so the 500 case needs a fresh one.
                showChat();
                fail(500);
                ASSERT_TRUE(item(QStringLiteral("linked-chat-retry")));
                shoot(QStringLiteral("linked-chat-failed") + suffix);

                // Calls clicked by name, which needs no pointer position. The retry sends a new
                // call, and that is the one answer() settles next.
                QMetaObject::invokeMethod(item(QStringLiteral("linked-chat-retry")), "clicked");
                settle();
                EXPECT_TRUE(item(QStringLiteral("linked-chat-progress")));
                // Once open the page is the chat (linked_chat_ui_tests shows it).
                answer(opened(false));
                EXPECT_FALSE(item(QStringLiteral("linked-chat-bar")));
                EXPECT_FALSE(item(QStringLiteral("linked-chat-error")));

                // Takes the chat page down before the dialog's host is placed. From the second
                // round on, dialog still holds the last round's model, which the assignment below
                // destroys, so no item may point at it by then.
                object.reset();
                MyContactLinkSteps steps;
                steps.sessionIdentity = [] { return std::optional(ana); };
                steps.directory = [this] { return directory; };
                steps.linkOrigin = QUrl(QStringLiteral("https://api.example.test"));
                dialog = std::make_unique<MyContactLinkDialogModel>(std::move(steps), &messenger);
                QQmlComponent component(engine.get());
                component.setData(dialogHost, QUrl(QStringLiteral("qrc:/contact-link-dialog-host.qml")));
                place(component, {{"dialog", QVariant::fromValue<QObject*>(dialog.get())}}, size);
                // The result is judged by the items on screen, so both continuations are empty and
                // a failed show() surfaces as a missing copy button.
                async::toFuture(dialog->show()).then([] {}, [](std::exception_ptr) {});
                settle();
                answer({{"url", "https://api.example.test/c/" + token.toStdString()}});
                settle();
                ASSERT_TRUE(item(QStringLiteral("my-contact-link-copy")));
                shoot(QStringLiteral("my-contact-link") + suffix);
                dialog->close();
                settle();
                EXPECT_FALSE(item(QStringLiteral("my-contact-link-copy")));
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::contacts
