/*
 * Renders the group details page and the report page from their QML in a real window and checks
 * which named items are visible, with a screenshot for each state. `show` builds a new rig,
 * creates the page over it and answers its first reads, so a test starts from a loaded or
 * unavailable page. The tests then drive the page model directly and settle before looking,
 * because sheets and dialogs appear only once the clock and the window have caught up. The QML
 * finds its host through a factory the fixture registers, which makes the current rig the link
 * between page and test.
 */
#include "group_details_page_test_support.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/report/conversation_report_page_model.h"
#include "support/qml_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;

// Finishes at once and drops the report, which is enough for a page that is drawn but not sent.
class NoReports final : public ConversationReportService {
public:
    QCoro::Task<void> send(ConversationReport) override { co_return; }
};

class GroupDetailsPageUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared bridge is set before the engine is prepared and before QML is loaded, so the
        // theme is there from the start.
        theme::ThemeBridge::setShared(&bridge);
        ::trivalo::testing::prepareQmlEngine(*engine);
        // `rig` is read when a page asks for its host, not now, so each page created by `show`
        // gets the host of the rig built just before it. Without a rig the answer is null.
        GroupDetailsPageModel::setSharedHosts(this, [this](const QString&) -> std::shared_ptr<GroupDetailsPageHost> {
            return rig ? rig->host : nullptr;
        });
    }
    // Taken down from the page inwards: the QML object goes before the rig whose host it uses, and
    // the factory, which captures this fixture, is withdrawn next. The pump lets remaining work
    // finish while the engine still exists, and the bridge is withdrawn last.
    void TearDown() override {
        object.reset();
        rig.reset();
        GroupDetailsPageModel::clearSharedHosts(this);
        clock.pump();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void look(bool dark) {
        const auto layout = dark ? theme::TrivaloUiLayout::panoramaDark : theme::TrivaloUiLayout::graphiteCopper;
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge.setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        // Twice the length of the theme animation, so the colours have reached their final values
        // before a screenshot is taken.
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    // The page of a group shown as `details` (none: its load failed as unavailable).
    GroupDetailsPageModel* show(std::optional<GroupConversationDetails> details, std::optional<GroupMemberPage> members) {
        // The previous page is destroyed before its rig, since its model still refers to that
        // rig's host. This lets a test call `show` repeatedly; pointers from an earlier call are
        // no longer valid afterwards.
        object.reset();
        rig.reset();
        // No page model from the rig: the QML page makes its own through the factory registered in
        // `SetUp`.
        rig = std::make_unique<GroupDetailsPageRig>(clock, details, members, false);
        QQmlComponent component(engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/GroupDetailsPage.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{QStringLiteral("conversationId"), QStringLiteral("g1")}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        // Null when the QML could not be created, which is why callers assert on the result before
        // using it.
        if (!root) return nullptr;
        window->resize(QSize(520, 1400));
        // This sets only the visual parent. The item still belongs to `object`, so resetting that
        // takes it out of the window.
        root->setParentItem(window->contentItem());
        root->setSize(QSize(520, 1400));
        // The page must have asked before it can be answered: index 0 exists only once this has
        // run the callbacks of the first frame. As the rig is new, 0 is the first request of this
        // page.
        settle();
        // The reads the page starts after its first frame.
        if (details) {
            rig->list->answer(0, *details);
        } else {
            rig->list->fail(0, std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::unavailable)));
        }
        // With no members given, a member read stays open until the rig's destructor fails it.
        if (members) rig->pages->answer(0, *members);
        settle();
        return qvariant_cast<GroupDetailsPageModel*>(root->property("pageModel"));
    }

    // Grabbing the window forces a frame to be rendered, which brings layout and visibility up to
    // date. The last pump runs whatever that frame scheduled.
    void settle() {
        rig ? rig->settle() : clock.pump();
        window->grabWindow();
        clock.pump();
    }

    // Gives null for an item that is hidden as well as for one that does not exist, so
    // EXPECT_FALSE(item(...)) covers both.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(window->contentItem(), name); }
    // An absent item gives an empty string, so a comparison fails with a message instead of using
    // a null pointer.
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*window, QStringLiteral("info"), name); }

    // Declared before the bridge, which is constructed from it, and so also destroyed after it.
    async::FakeClock clock;
    theme::ThemeBridge bridge{clock};
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<GroupDetailsPageRig> rig;
    std::unique_ptr<QObject> object;
};

// "me" is the id the rig signs in with, so the first entry is the current user. The other two
// cover the remaining roles.
const QList<GroupMember> kMembers{memberAs("me", Role::owner, "Você"), memberAs("ana", Role::admin, "Ana Souza"),
                                  memberAs("rui", Role::member, "Rui Lima")};

// Runs the whole sequence four times, for two languages and two looks. The suffix, for example
// "pt_light" on the first pass, names the screenshots and marks any failure with its pass.
TEST_F(GroupDetailsPageUiTest, EveryRoleStateAndSheetInEveryLook) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        // Picks the expected text for the current pass; the bytes are read as UTF-8, so accents in
        // either literal survive.
        const auto say = [english](const char* pt, const char* en) { return QString::fromUtf8(english ? en : pt); };
        for (const bool dark : {false, true}) {
            look(dark);
            const QString suffix = QStringLiteral("%1_%2").arg(english ? "en" : "pt", dark ? "dark" : "light");
            SCOPED_TRACE(suffix.toStdString());

            // The owner: management card, no way to leave while others are in.
            GroupDetailsPageModel* owner = show(groupAs(Role::owner, 3), pageOf(kMembers));
            ASSERT_TRUE(owner);
            EXPECT_EQ(textOf(QStringLiteral("group-details-title")), say("Detalhes do grupo", "Group details"));
            EXPECT_TRUE(item(QStringLiteral("group-management")));
            EXPECT_TRUE(item(QStringLiteral("group-transfer-ownership")));
            EXPECT_TRUE(item(QStringLiteral("owner-cannot-leave")));
            EXPECT_FALSE(item(QStringLiteral("group-leave")));
            shoot(QStringLiteral("group-owner_") + suffix);

            owner->toggleMoreOptions();
            settle();
            EXPECT_TRUE(item(QStringLiteral("group-chat-theme")));
            QQuickItem* exportRow = item(QStringLiteral("group-export-chat"));
            ASSERT_TRUE(exportRow);
            // The export row is present but disabled, so being visible is not enough to check
            // here.
            EXPECT_FALSE(exportRow->isEnabled());
            shoot(QStringLiteral("group-management-options_") + suffix);

            // Ana is already an admin, so her sheet offers to demote and not to promote.
            owner->openMemberActions(QStringLiteral("ana"));
            settle();
            EXPECT_TRUE(item(QStringLiteral("demote-group-member")));
            EXPECT_FALSE(item(QStringLiteral("promote-group-member")));
            shoot(QStringLiteral("group-member-actions_") + suffix);
            // Each sheet is closed before the next is opened, so the checks and the screenshot see
            // one at a time.
            owner->memberActions()->close();

            owner->selectNewOwner();
            settle();
            EXPECT_TRUE(item(QStringLiteral("group-new-owner-ana")));
            EXPECT_TRUE(item(QStringLiteral("group-new-owner-rui")));
            shoot(QStringLiteral("group-new-owner_") + suffix);
            owner->newOwner()->dismiss();

            owner->editMetadata();
            settle();
            // The name is data from `groupAs`, so it is the same in both languages and is not
            // passed through `say`.
            EXPECT_EQ(textOf(QStringLiteral("edit-group-name")), QStringLiteral("Família"));
            shoot(QStringLiteral("group-metadata_") + suffix);
            owner->metadata()->close();
            settle();

            // The owner alone with a complete list may delete.
            GroupDetailsPageModel* alone = show(groupAs(Role::owner, 1), pageOf({kMembers[0]}));
            ASSERT_TRUE(alone);
            EXPECT_TRUE(item(QStringLiteral("group-delete")));
            alone->confirmDeletion();
            settle();
            EXPECT_TRUE(item(QStringLiteral("confirm-delete-group")));
            shoot(QStringLiteral("group-delete-dialog_") + suffix);
            alone->deleteDialog()->cancel();

            // `kMembers` still lists "me" as owner here while the details say admin. The checks
            // expect the role in the details to decide what is offered.
            GroupDetailsPageModel* admin = show(groupAs(Role::admin, 3), pageOf(kMembers));
            ASSERT_TRUE(admin);
            EXPECT_TRUE(item(QStringLiteral("group-leave")));
            EXPECT_FALSE(item(QStringLiteral("group-transfer-ownership")));
            shoot(QStringLiteral("group-admin_") + suffix);

            GroupDetailsPageModel* member = show(groupAs(Role::member, 3), pageOf(kMembers));
            ASSERT_TRUE(member);
            EXPECT_FALSE(item(QStringLiteral("group-management")));
            EXPECT_TRUE(item(QStringLiteral("group-leave")));
            shoot(QStringLiteral("group-member_") + suffix);

            // No details makes `show` fail the first request as unavailable, so the page has
            // nothing cached to fall back on.
            GroupDetailsPageModel* unavailable = show(std::nullopt, std::nullopt);
            ASSERT_TRUE(unavailable);
            EXPECT_TRUE(item(QStringLiteral("group-details-unavailable")));
            EXPECT_FALSE(item(QStringLiteral("group-details-scroll")));
            shoot(QStringLiteral("group-unavailable_") + suffix);
        }
    }
}

TEST_F(GroupDetailsPageUiTest, MemberActionsShowAboveThePageThatOpenedThem) {
    look(false);
    GroupDetailsPageModel* page = show(groupAs(Role::owner, 3), pageOf(kMembers));
    ASSERT_TRUE(page);
    page->seeAllMembers();
    ASSERT_TRUE(rig->host->memberActions);
    // The members page now covers the details page, which the navigator hides.
    qobject_cast<QQuickItem*>(object.get())->setVisible(false);
    // Rui is a plain member, hence the promote row. A hidden item hides its children too, so these
    // rows can be found only if the sheet is not drawn inside the details page.
    rig->host->memberActions(kMembers[2]);
    settle();
    EXPECT_TRUE(item(QStringLiteral("promote-group-member")));
    EXPECT_TRUE(item(QStringLiteral("remove-group-member")));
}

TEST_F(GroupDetailsPageUiTest, ComposedQuestionsInEnglishKeepTheirUntranslatedParts) {
    ::trivalo::testing::InterfaceLanguage english(true);
    look(false);
    GroupDetailsPageModel* page = show(groupAs(Role::owner, 3), pageOf(kMembers));
    ASSERT_TRUE(page);
    page->openMemberActions(QStringLiteral("rui"));
    // Removal is not carried out directly: it first raises the question whose title and button are
    // checked below.
    page->memberActions()->remove();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("group-confirmation-title")), QStringLiteral("Remove Rui Lima?"));
    // The title is expected in English while this button keeps its Portuguese text, and the check
    // holds that mix in place. The same goes for the title of the transfer question.
    EXPECT_EQ(textOf(QStringLiteral("confirm-group-action")), QStringLiteral("Remover"));
    shoot(QStringLiteral("group-remove-confirmation_en_light"));
    // Declining ends this question, so that the next one can be raised from a newly opened sheet.
    page->confirmation()->answer(false);
    page->openMemberActions(QStringLiteral("rui"));
    page->memberActions()->transfer();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("group-confirmation-title")), QStringLiteral("Transferir propriedade?"));
    EXPECT_EQ(textOf(QStringLiteral("group-confirmation-text")),
              QStringLiteral("Rui Lima will own the group and you will become an admin."));
    page->confirmation()->answer(false);
    settle();
}

TEST_F(GroupDetailsPageUiTest, ReportPageInEveryLook) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            look(dark);
            const QString suffix = QStringLiteral("%1_%2").arg(english ? "en" : "pt", dark ? "dark" : "light");
            ConversationReportPageModel::Services services;
            auto reports = std::make_shared<NoReports>();
            services.service = [reports] { return reports; };
            ConversationReportPageModel model(QStringLiteral("g1"), true, services);
            // A reason is chosen before the page is shown, and the check below expects the send
            // button to be enabled with it.
            model.choose(QStringLiteral("harassment"));
            // Leaves the window empty before the next page is created, so that lookups by name
            // cannot find items of an old one.
            object.reset();
            QQmlComponent component(engine.get(),
                                    QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ConversationReportPage.qml")));
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            object.reset(component.createWithInitialProperties(
                {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
            auto* root = qobject_cast<QQuickItem*>(object.get());
            ASSERT_TRUE(root);
            window->resize(QSize(520, 760));
            root->setParentItem(window->contentItem());
            root->setSize(QSize(520, 760));
            settle();
            EXPECT_EQ(textOf(QStringLiteral("conversation-report-title")),
                      QString::fromUtf8(english ? "Report group" : "Denunciar grupo"));
            EXPECT_TRUE(item(QStringLiteral("report-reason-impersonation")));
            EXPECT_TRUE(item(QStringLiteral("report-send"))->isEnabled());
            shoot(QStringLiteral("group-report_") + suffix);
            // The model lives in this loop pass and the QML item refers to it, so the item must be
            // destroyed before the pass ends.
            object.reset();
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
