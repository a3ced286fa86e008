/*
 * Drives the chat's delivery mark, outbox label and outbox sheet through a small QML host and
 * checks what they draw and which requests they raise. The fixture builds a theme, an engine, a
 * window and the two models on a fake clock, then hands the models to the host as required
 * properties. Tests change host properties or the plain outbox value, call frame() so that
 * bindings, layout and queued work catch up, and then look items up by object name. Cancels and
 * retries go to completers that a test answers itself, so the state in between stays observable.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_actions_model.h"
#include "features/conversations/presentation/chat/outbox/message_status_retries.h"

#include "../../history_conversation_test_support.h"
#include "core/icons/trivalo_icon.h"
#include "core/theme/theme_bridge.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::findVisible;

// QString::toStdString gives UTF-8, so accented labels compare directly with the string literals
// in the tables and print readably when a check fails.
std::string u(const QString& text) { return text.toStdString(); }

// The delivery mark, the outbox label and the outbox sheet as a chat row and page declare them,
// over a sheet model on plain values and the page's retries.
class ChatOutboxUiTest : public ::testing::Test {
protected:
    // Declared before the bridge, which is built from it, so the clock is also destroyed after it.
    async::FakeClock clock;
    // The shared pointer is set while the member is being initialised, so the bridge is already in
    // place when SetUp loads QML that reads Theme. The pointer does not own the bridge; TearDown
    // clears it while the bridge is still alive.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    // The sheet reads this through a callback, not a subscription, so a test that replaces the
    // records must call refresh() on the sheet for the change to show.
    LocalOutboxView outbox{identity, true, {record(1, QStringLiteral("na fila"), 1)}};
    std::vector<QString> cancelled;
    std::deque<async::Completer<bool>> cancels;
    std::unique_ptr<LocalOutboxActionsModel> sheet;
    std::unique_ptr<MessageStatusRetries> retries;
    std::deque<async::Completer<void>> retryAnswers;
    std::unique_ptr<QObject> object;

    // Adapts a completer's future to the task type the sheet's cancel callback returns. The future
    // is taken by value, so it lives in the coroutine frame for as long as the answer is
    // outstanding.
    static QCoro::Task<bool> awaitCancel(async::Future<bool> answer) { co_return co_await answer; }
    static QCoro::Task<void> awaitRetry(async::Future<void> answer) { co_await answer; }

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        const theme::TrivaloUiLayout layout = theme::TrivaloUiLayout::neon;
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge->setMode(theme::ThemeMode::dark);
        // Fake time moves by twice the theme's animation length, so colours that tests read
        // afterwards are not caught halfway through the switch to dark.
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));

        LocalOutboxActionsModel::Sources s;
        s.outbox = [this] { return outbox; };
        // The generation has to match the one in the identity that tests pass to the sheet; a
        // session of another generation does not open it.
        s.auth = [] { return AuthState::signedIn(me, 3); };
        s.environment = [] { return config::AppEnvironment::localDefaults(); };
        // Just a stable object address is needed here. The window lasts for the whole test, so the
        // controller never appears to change while a sheet is open.
        s.outboxController = [this]() -> const QObject* { return this->window.get(); };
        s.cancel = [this](QString clientId) {
            cancelled.push_back(clientId);
            // The completer is stored before its future is awaited. It stays unanswered until the
            // test completes it, which lets the test look at the sheet while the cancel is still
            // pending.
            cancels.emplace_back();
            return awaitCancel(cancels.back().future());
        };
        s.showSnackBar = [](const QString&) {};
        sheet = std::make_unique<LocalOutboxActionsModel>(std::move(s));
        retries = std::make_unique<MessageStatusRetries>([](std::exception_ptr) {});

        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Item {
    id: host
    required property LocalOutboxActionsModel sheetModel
    required property MessageStatusRetries retries
    property string status: "pending"
    property string outboxState: "queued"
    property bool retryEnabled: false
    property int retryRequests: 0
    Rectangle {
        anchors.fill: parent
        color: Theme.chat.background
    }
    Column {
        x: 16
        y: 16
        spacing: 8
        MessageStatusIndicator {
            status: host.status
            retryEnabled: host.retryEnabled
            retrying: host.retries.retrying.indexOf("m1") >= 0
            onRetryRequested: host.retryRequests++
        }
        LocalOutboxStatusLabel { outboxState: host.outboxState }
    }
    LocalOutboxActionsSheet { model: host.sheetModel }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ChatOutboxHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Both model properties are declared required in the host, so they must be supplied at
        // creation; setting them afterwards would be too late and creation would fail.
        object.reset(component.createWithInitialProperties(
            {{"sheetModel", QVariant::fromValue<QObject*>(sheet.get())},
             {"retries", QVariant::fromValue<QObject*>(retries.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(420, 480);
        // This sets the visual parent only. Ownership stays with the object member, which is why
        // TearDown destroys the host explicitly.
        root->setParentItem(window->contentItem());
        // The host declares no size of its own, and its background fills the parent, so without
        // this the scene would have an empty area.
        root->setSize(QSizeF(420, 480));
        frame();
    }

    // The host goes first because its bindings read the sheet and the retries, then the engine it
    // was created from, and only then the two models. The shared theme is cleared last, when no
    // QML is left to read it.
    void TearDown() override {
        object.reset();
        engine.reset();
        sheet.reset();
        retries.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void frame() {
        // Grabbing the window renders the scene at once, which also settles pending layout; the
        // image itself is discarded. The pump then runs work waiting on the fake clock.
        window->grabWindow();
        clock.pump();
    }
    // The name must be one the host declares: QObject::setProperty accepts an unknown name as a
    // new dynamic property, and the items would simply keep their old state.
    void set(const char* property, const QVariant& value) {
        object->setProperty(property, value);
        frame();
    }
    // Finds visible items only, so a null result is how tests assert that something is not shown.
    QQuickItem* item(const QString& name) const { return findVisible(window->contentItem(), name); }
    QQuickItem* item(const char* name) const { return item(QString::fromUtf8(name)); }
    // Looks through the object tree by object name regardless of visibility, so the label can be
    // read whichever mark is on screen.
    QObject* indicator() const { return object->findChild<QObject*>(QStringLiteral("message-status-indicator")); }
};

TEST_F(ChatOutboxUiTest, TheMarkPerStatus) {
    // The expected colours come from the live theme, not from fixed values, so the check is about
    // which role each status uses.
    const QColor readReceipt = bridge->chat().value(QStringLiteral("link")).value<QColor>();
    const QColor ambient = bridge->colors().onSurfaceVariant;
    struct Case {
        const char* status;
        icons::TrivaloIcon::Kind kind;
        qreal size;
        QColor color;
        const char* label;
        const char* english;
    };
    const Case cases[] = {
        {"pending", icons::TrivaloIcon::Clock, 14, ambient, "Mensagem pendente", "Message pending"},
        {"sent", icons::TrivaloIcon::Check, 14, ambient, "Mensagem enviada", "Message sent"},
        {"delivered", icons::TrivaloIcon::DoneAll, 14, ambient, "Mensagem entregue", "Message delivered"},
        {"read", icons::TrivaloIcon::DoneAll, 15, readReceipt, "Mensagem lida", "Message read"},
    };
    for (const Case& c : cases) {
        set("status", QString::fromUtf8(c.status));
        // The cast gives null both when no mark is visible and when the item is not an icon; the
        // assertion below covers both before the pointer is used.
        auto* mark = qobject_cast<icons::TrivaloIcon*>(item("message-status-mark"));
        ASSERT_NE(mark, nullptr) << c.status;
        EXPECT_EQ(mark->kind(), c.kind) << c.status;
        EXPECT_EQ(mark->iconSize(), c.size) << c.status;
        EXPECT_EQ(mark->color(), c.color) << c.status;
        EXPECT_EQ(item("retry-message"), nullptr) << c.status;
        EXPECT_EQ(u(indicator()->property("label").toString()), c.label) << c.status;
        {
            // English applies while this object is in scope. The frame after the block redraws in
            // the default language, so the next status starts from Portuguese labels.
            const ::trivalo::testing::InterfaceLanguage english;
            frame();
            EXPECT_EQ(u(indicator()->property("label").toString()), c.english) << c.status;
        }
        frame();
    }
    // If the two colours were equal, the loop could not tell a read mark from a delivered one by
    // colour.
    EXPECT_NE(readReceipt, ambient);
    set("status", QStringLiteral("read"));
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat_outbox"), QStringLiteral("read-mark"));
}

TEST_F(ChatOutboxUiTest, AFailedMarkRetriesOnlyWhenThePageCanAndShowsTheSpinnerMeanwhile) {
    set("status", QStringLiteral("failed"));
    QQuickItem* retry = item("retry-message");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->width(), 24);
    EXPECT_FALSE(retry->isEnabled()) << "no retry action was given";
    // The signal is raised by name, without a pointer event, so the count of 0 below holds even
    // when a click reaches the disabled button.
    QMetaObject::invokeMethod(retry, "clicked");
    frame();
    EXPECT_EQ(object->property("retryRequests").toInt(), 0);
    EXPECT_EQ(u(indicator()->property("label").toString()), "Falha no envio");
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat_outbox"), QStringLiteral("failed-mark"));

    set("retryEnabled", true);
    // The pointer found earlier is used again: enabling the retry changes the same button instead
    // of building another.
    EXPECT_TRUE(retry->isEnabled());
    QMetaObject::invokeMethod(retry, "clicked");
    frame();
    // The host only counts requests. The retry itself is started by the test next, under the id
    // "m1" that the host looks for in the retrying list.
    EXPECT_EQ(object->property("retryRequests").toInt(), 1);

    // The page runs the retry: the spinner replaces the button, whatever the status says.
    retries->retry(QStringLiteral("m1"), [this] {
        retryAnswers.emplace_back();
        return awaitRetry(retryAnswers.back().future());
    });
    frame();
    EXPECT_EQ(item("retry-message"), nullptr);
    ASSERT_NE(item("message-status-retrying"), nullptr);
    EXPECT_EQ(item("message-status-retrying")->width(), 14);
    EXPECT_EQ(u(indicator()->property("label").toString()), "Reenviando mensagem");
    {
        const ::trivalo::testing::InterfaceLanguage english;
        frame();
        EXPECT_EQ(u(indicator()->property("label").toString()), "Resending message");
    }
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat_outbox"), QStringLiteral("retrying"));
    // Once the retry ends, "m1" leaves the list. The status is still "failed", so the spinner
    // gives way to the retry button again.
    retryAnswers.front().complete();
    frame();
    EXPECT_EQ(item("message-status-retrying"), nullptr);
    EXPECT_NE(item("retry-message"), nullptr);
}

TEST_F(ChatOutboxUiTest, TheOutboxLabelPerState) {
    const struct {
        const char* state;
        const char* text;
    } cases[] = {
        {"queued", "Aguardando envio"},
        {"dispatched", "Aguardando confirmação"},
        {"failed", "Não foi possível enviar"},
        {"confirmed", nullptr},
    };
    for (const auto& c : cases) {
        set("outboxState", QString::fromUtf8(c.state));
        QQuickItem* text = item("local-outbox-status-text");
        // Found by object name instead of visibility, because the box still exists in the
        // confirmed state, where it shows no text and has zero height.
        QQuickItem* box = object->findChild<QQuickItem*>(QStringLiteral("local-outbox-status-label"));
        ASSERT_NE(box, nullptr);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.state;
            EXPECT_EQ(box->implicitHeight(), 0) << c.state;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.state;
        EXPECT_EQ(u(text->property("text").toString()), c.text) << c.state;
        EXPECT_EQ(text->y(), 4) << c.state;
    }
}

TEST_F(ChatOutboxUiTest, TheSheetOffersTheCancelOnlyWhileQueued) {
    // The popup is handled as a plain QObject and its visible property is read directly; the items
    // inside it are found through the window instead.
    QObject* popup = object->findChild<QObject*>(QStringLiteral("local-outbox-actions-sheet"));
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->property("visible").toBool());
    // The last value, uuid(1), ties the message to outbox record 1; the cancel row's object name
    // ends in the same id.
    const ChatMessage message = Msg{QStringLiteral("local:1"), me, QStringLiteral("na fila"), 1, uuid(1)}.make();

    sheet->showLocalOutboxMessageActions(message, identity);
    frame();
    EXPECT_TRUE(popup->property("visible").toBool());
    ASSERT_NE(item("local-outbox-actions-title"), nullptr);
    EXPECT_EQ(u(item("local-outbox-actions-title")->property("text").toString()), "Aguardando envio");
    QQuickItem* cancel = item(QStringLiteral("cancel-local-outbox-") + uuid(1));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(u(cancel->property("text").toString()), "Cancelar envio");
    EXPECT_NE(item("local-outbox-actions-close"), nullptr);
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("chat_outbox"), QStringLiteral("sheet-queued"));

    // Dispatched while open: the title follows and the cancel row goes.
    outbox.records = {record(1, QStringLiteral("na fila"), 1, OutboxState::dispatched)};
    // Replacing the records notifies nobody, so the open sheet has to be told to read them again.
    sheet->refresh();
    frame();
    EXPECT_EQ(u(item("local-outbox-actions-title")->property("text").toString()), "Aguardando confirmação");
    EXPECT_EQ(item(QStringLiteral("cancel-local-outbox-") + uuid(1)), nullptr);
    QMetaObject::invokeMethod(item("local-outbox-actions-close"), "clicked");
    frame();
    EXPECT_FALSE(popup->property("visible").toBool());
    // Closing with the close button is not a choice to cancel, so the outbox has not been asked
    // for anything.
    EXPECT_TRUE(cancelled.empty());

    // Queued again: choosing the cancel row closes the sheet and asks the outbox.
    outbox.records = {record(1, QStringLiteral("na fila"), 1)};
    sheet->showLocalOutboxMessageActions(message, identity);
    frame();
    {
        const ::trivalo::testing::InterfaceLanguage english;
        frame();
        EXPECT_EQ(u(item(QStringLiteral("cancel-local-outbox-") + uuid(1))->property("text").toString()), "Cancel sending");
        EXPECT_EQ(u(item("local-outbox-actions-close")->property("text").toString()), "Close");
    }
    frame();
    QMetaObject::invokeMethod(item(QStringLiteral("cancel-local-outbox-") + uuid(1)), "clicked");
    frame();
    // The sheet closes as soon as the row is chosen; the cancel's answer is still outstanding at
    // this point.
    EXPECT_FALSE(popup->property("visible").toBool());
    EXPECT_EQ(cancelled, std::vector<QString>{uuid(1)});
    // There is a completer to answer only because the cancel callback ran. Answering it lets the
    // waiting coroutine finish before TearDown.
    cancels.front().complete(true);
    frame();
}

}  // namespace
}  // namespace trivalo::conversations::testing
