/*
 * Loads the phone verification page's QML into a window, with a scripted API and a fake clock
 * behind it, and checks which controls stand on it at each step. show() builds a new API, model
 * and page for the wanted step and walks there by answering the page's requests in turn. The calls
 * waiting in the API and the clock are the state the helpers share, so an answer, a tap or a clock
 * move takes effect on the items only after settle(). The second test photographs the same steps
 * in both languages and compares their texts.
 */
#include "features/profile/presentation/phone_verification_page.h"

#include "core/network/api_exception.h"
#include "core/theme/theme_bridge.h"
#include "features/profile/phone_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>


namespace trivalo::profile {
namespace {

using Json = nlohmann::ordered_json;
using L = theme::TrivaloUiLayout;
using phone_fakes::ScriptedApi;

// The text is taken by value, so the coroutine's frame owns its copy and no caller's string has to
// outlive it.
QCoro::Task<std::optional<QString>> regionOf(QString region) { co_return region; }

// ready, codeSent and verified lie on one path: show() reaches each of them by passing through the
// one before.
enum class Step { loading, ready, newNumber, codeSent, verified, regionNotice, error };

// Only the steps listed here are photographed, and the name begins the picture's file name.
const struct StepName {
    Step step;
    const char* name;
} steps[] = {{Step::loading, "phone-loading"},   {Step::ready, "phone-ready"}, {Step::newNumber, "phone-new-number"},
             {Step::codeSent, "phone-code-sent"}, {Step::verified, "phone-verified"},
             {Step::regionNotice, "phone-region-notice"}, {Step::error, "phone-error"}};

class PhoneVerificationUiTest : public ::testing::Test {
protected:
    // Stands before the bridge because the bridge's initializer already uses it; as members are
    // destroyed in reverse order, it also outlives the bridge.
    async::FakeClock clock;
    // The shared pointer is set during construction, before the engine below is created. It
    // doesn't own the bridge: the fixture does, which is why TearDown has to clear it.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    // Shared with the page's client; the fixture keeps its own reference to see the calls and
    // answer them.
    std::shared_ptr<ScriptedApi> api;
    QString region;
    std::unique_ptr<PhoneVerificationPageModel> page;
    std::unique_ptr<QObject> object;
    // Points into object without owning it, so it is valid only from its assignment in show()
    // until object is reset.
    QQuickItem* root = nullptr;
    int width = 360;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        look(L::graphiteCopper, false);
    }

    void TearDown() override {
        // The items go before the model they are bound to. Failing the open calls and pumping the
        // clock then lets waiting coroutines end while the API and the clock still exist, and the
        // shared theme is withdrawn only after the engine is gone.
        object.reset();
        page.reset();
        if (api) api->failOutstanding();
        clock.pump();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void look(L layout, bool dark) {
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        // Twice the animation's length, so the change of colours is over before any picture is
        // taken.
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    PhoneVerificationFormModel& form() const { return *page->form(); }

    void answer(const Json& data) {
        // Answers the newest call, so the page must have made one: with an empty list the unsigned
        // index would wrap around.
        api->answer(api->calls.size() - 1, data);
        settle();
    }

    void settle() {
        // Pending work runs first, since it may change bindings; polishing afterwards lays the
        // items out with the new values.
        clock.pump();
        polish(root);
    }

    // The page as the navigator makes it, brought to `step` through its own buttons.
    void show(Step step) {
        object.reset();
        page.reset();
        if (api) api->failOutstanding();
        // Not settle(), because root still points to the item deleted above until the new page is
        // created.
        clock.pump();
        api = std::make_shared<ScriptedApi>();
        // The region alone leads to the notice: the answer given for that step holds an ordinary
        // unverified number.
        region = step == Step::regionNotice ? QStringLiteral("PT") : QStringLiteral("BR");
        page = std::make_unique<PhoneVerificationPageModel>(
            [this](std::shared_ptr<PhoneVerificationApi> client) {
                PhoneVerificationFormServices services;
                services.api = std::move(client);
                services.clock = &clock;
                // The reader carries its own copy of the region, so a later show() that assigns
                // the member doesn't reach into this form.
                services.regionReader = [code = region] { return regionOf(code); };
                return std::make_unique<PhoneVerificationFormModel>(std::move(services));
            },
            [] {});
        page->showClient(std::make_shared<PhoneVerificationApi>(api, [] { return true; }, [] {}));
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Profile/PhoneVerificationPage.qml")));
        // The ASSERT macros need a function returning void and leave only that function, so show()
        // and tap() have no result and a failure here doesn't return from the calling test.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(page.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(width, 760);
        // This sets the visual parent only; object still owns the item and deletes it.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(width, 760));
        settle();

        switch (step) {
        case Step::loading:
            break;
        case Step::error:
            // Call 0 is the first request of this fresh API, the one that the other steps answer
            // with the phone's status.
            api->fail(0, network::ApiException(network::ApiErrorKind::server, QStringLiteral("down"), 500));
            settle();
            break;
        case Step::newNumber:
            // No phone yet and no WhatsApp, but SMS possible: this is what brings up the number
            // field and the SMS subtitle.
            answer({{"phone", nullptr},
                    {"verified", false},
                    {"whatsappAvailable", false},
                    {"canSetPhone", true},
                    {"smsFallbackPossible", true},
                    {"canRequestSms", false}});
            // Typed without the country code, unlike the numbers in the server's answers, which
            // start with +55.
            form().setNumber(QStringLiteral("11987654321"));
            settle();
            break;
        case Step::regionNotice:
            answer({{"phone", "+5511987654321"}, {"verified", false}, {"whatsappAvailable", true}});
            break;
        case Step::ready:
        case Step::codeSent:
        case Step::verified:
            answer({{"phone", "+5511987654321"},
                    {"verified", false},
                    {"whatsappAvailable", true},
                    {"canSetPhone", true},
                    {"canRequestSms", true}});
            // Consent comes before the tap, because tap() insists on an enabled button.
            form().setConsent(true);
            settle();
            if (step == Step::ready) break;
            tap(QStringLiteral("profile-phone-send"));
            // The 30 seconds are the delay that EachStepShowsItsControls later lets pass on the
            // fake clock.
            answer({{"challengeId", "w1"}, {"deliveryChannel", "whatsapp"}, {"resendAfterSeconds", 30}});
            if (step == Step::codeSent) break;
            form().setCode(QStringLiteral("123456"));
            settle();
            tap(QStringLiteral("profile-phone-confirm"));
            answer({{"verified", true}, {"phone", "+5511987654321"}});
            break;
        }
    }

    static void polish(QQuickItem* item) {
        if (!item) return;
        // Polishes at once instead of waiting for a frame to be drawn, the parent before its
        // children, whose sizes may depend on it.
        item->ensurePolished();
        for (QQuickItem* child : item->childItems()) polish(child);
    }

    QQuickItem* visible(const char* name) const {
        return ::trivalo::testing::findVisible(root, QString::fromLatin1(name));
    }

    void tap(const QString& name) {
        QQuickItem* button = ::trivalo::testing::findVisible(root, name);
        ASSERT_TRUE(button) << name.toStdString();
        // Emitting the signal by name goes past the pointer handling, so a disabled button would
        // react as well; this check stands in for it.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

    void shoot(const QString& name) {
        polish(root);
        ::trivalo::testing::saveScreenshot(*window, QStringLiteral("profile"), name);
    }
};

// Each step shows its own controls and nothing of the others.
TEST_F(PhoneVerificationUiTest, EachStepShowsItsControls) {
    // The hidden lists name controls belonging to other steps, which would stay on the page if a
    // step's condition were too wide.
    const struct {
        Step step;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    } cases[] = {
        {Step::loading, {"profile-phone-loading"}, {"profile-phone-card"}},
        {Step::error, {"profile-phone-card", "profile-phone-error", "profile-phone-retry"}, {"profile-phone-send"}},
        {Step::regionNotice,
         {"profile-phone-region-notice", "profile-phone-number"},
         {"profile-phone-send", "profile-phone-consent", "profile-phone-retry"}},
        {Step::ready,
         {"profile-phone-ready", "profile-phone-consent", "profile-phone-send", "profile-phone-change-ready"},
         {"profile-phone-field", "profile-phone-code", "profile-phone-error"}},
        {Step::newNumber,
         {"profile-phone-field", "phone-field-input", "profile-phone-sms-subtitle", "profile-phone-send"},
         {"profile-phone-change-ready", "profile-phone-number", "profile-phone-current-label"}},
        {Step::codeSent,
         {"profile-phone-code-sent", "profile-phone-code", "profile-phone-confirm", "profile-phone-resend",
          "profile-phone-sms", "profile-phone-change-code"},
         {"profile-phone-send", "profile-phone-consent"}},
        {Step::verified,
         {"profile-phone-verified-mark", "profile-phone-change-verified", "profile-phone-number"},
         {"profile-phone-code", "profile-phone-send", "profile-phone-current-label"}},
    };
    for (const auto& each : cases) {
        show(each.step);
        for (const char* name : each.shown) EXPECT_TRUE(visible(name)) << name;
        for (const char* name : each.hidden) EXPECT_FALSE(visible(name)) << name;
    }

    // The card and its column keep to their widths, and the padding follows the page width.
    for (const int pageWidth : {360, 1000}) {
        // Set before show(), which sizes both the window and the page from it.
        width = pageWidth;
        show(Step::ready);
        QQuickItem* card = visible("profile-phone-card");
        QQuickItem* controls = visible("profile-phone-controls");
        ASSERT_TRUE(card && controls);
        // At 360 the padding takes 32 and leaves 328, below the limit of 448; at 1000 it takes 64
        // and leaves 936, so the card stops at 448.
        EXPECT_DOUBLE_EQ(card->width(), std::min(448.0, pageWidth - (pageWidth < 480 ? 32.0 : 64.0)));
        EXPECT_LE(controls->width(), 336.0);
    }

    // Resend stays off until its delay has passed, and the code's six digits enable the button.
    width = 360;
    show(Step::codeSent);
    EXPECT_FALSE(visible("profile-phone-resend")->isEnabled());
    EXPECT_FALSE(visible("profile-phone-confirm")->isEnabled());
    // Exactly the delay from the server's answer, so resend must come on at the 30th second and
    // not after it.
    clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_TRUE(visible("profile-phone-resend")->isEnabled());
    form().setCode(QStringLiteral("123456"));
    settle();
    EXPECT_TRUE(visible("profile-phone-confirm")->isEnabled());
}

// The screenshots of every step in both languages, both brightnesses, two layouts and two widths;
// every text with an English entry shows it.
TEST_F(PhoneVerificationUiTest, Screenshots) {
    // The keys compare as pointers, which works because both languages take their names from the
    // same steps array. The Portuguese pass has to run first to fill the map; each look overwrites
    // the texts of the one before, so English is compared with the last Portuguese look.
    std::map<const char*, QStringList> portuguese;
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            for (const L layout : {L::graphiteCopper, L::midnightEmerald}) {
                look(layout, dark);
                for (const int pageWidth : {360, 900}) {
                    width = pageWidth;
                    for (const StepName& each : steps) {
                        show(each.step);
                        const QStringList texts = ::trivalo::testing::visibleTexts(root);
                        if (!english) {
                            portuguese[each.name] = texts;
                        } else {
                            ::trivalo::testing::expectShownInLanguage(portuguese[each.name], texts, true);
                        }
                        // Gives names such as phone-ready-narrow-pt-dark followed by the layout.
                        // Seven steps in two languages, two brightnesses, two layouts and two
                        // widths make 112 pictures, and each part is needed to keep them from
                        // overwriting one another.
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
}  // namespace trivalo::profile
