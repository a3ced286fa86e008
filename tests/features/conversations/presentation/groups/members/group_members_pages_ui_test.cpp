#include "features/conversations/presentation/groups/members/group_members_pages_test_support.h"

#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace ::trivalo::conversations::testing;
using theme::TrivaloUiLayout;

// 34 members, the user an admin among them, with a further page to come.
QStringList manyMembers() {
    QStringList entries{"ana:owner:Ana Souza", "me:admin:Mariana Prado", "bia:admin:Bia Lima"};
    const char* names[] = {"Bruno Alves", "Carla Dias", "Diego Rocha", "Elisa Prado", "Fábio Nunes", "Gabi Moraes",
                           "Heitor Lins", "Íris Campos", "João Pedro", "Lara Mendes", "Marcos Vieira", "Nina Castro"};
    int k = 0;
    for (const char* name : names) entries << QStringLiteral("m%1::%2").arg(++k).arg(QString::fromUtf8(name));
    return entries;
}

class GroupMembersPagesUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        theme::ThemeBridge::setShared(&bridge);
        ::trivalo::testing::prepareQmlEngine(*engine);
        window->resize(QSize(480, 760));
    }
    void TearDown() override {
        object.reset();
        membersPage.reset();
        picker.reset();
        pages->failUnanswered();
        pickerHost->failUnanswered();
        clock.pump();
        engine.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    void look(TrivaloUiLayout layout, bool dark) {
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge.setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
        clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    }

    void show(const char* file, QObject* model) {
        object.reset();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/") +
                                                   QString::fromLatin1(file)));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(window->size()));
        // The navigator's host hands every page it shows the focus.
        root->forceActiveFocus();
        settle();
    }

    // The members page over a fresh controller that starts from `cached`.
    GroupMembersPageModel* showMembers(std::optional<GroupMemberPage> cached, bool focusSearch = false) {
        object.reset();
        membersPage.reset();
        pages->failUnanswered();
        clock.pump();
        pages = std::make_shared<HeldMemberPages>();
        pages->cached = std::move(cached);
        GroupMembersController::Collaborators c;
        c.pages = pages;
        c.session = life.guard();
        membersController = std::make_unique<GroupMembersController>(QStringLiteral("g1"), std::move(c));
        detailsController = std::make_unique<GroupDetailsController>(
            QStringLiteral("g1"), std::make_shared<CachedGroupDetails>(GroupConversationRole::admin),
            QStringLiteral("me"), life.guard());
        detailsController->synchronize();
        membersHost = std::make_shared<ScriptedMembersHost>();
        membersHost->membersController = membersController.get();
        membersHost->detailsController = detailsController.get();
        membersPage = std::make_unique<GroupMembersPageModel>(membersHost, focusSearch);
        QObject::connect(membersController.get(), &state::ControllerBase::stateChanged, membersPage.get(),
                         [this] { membersPage->refresh(); });
        show("GroupMembersPage.qml", membersPage.get());
        // The page reads the next page after its first frame: it brings two more and another cursor.
        if (!pages->asked.empty() && pages->asked.back() == "c1") {
            pages->answer(GroupMemberPage{members({"n1::Otávio Reis", "n2::Paula Freitas"}), QStringLiteral("c2"), true});
            settle();
        }
        return membersPage.get();
    }

    GroupParticipantPickerPageModel* showPicker() {
        object.reset();
        picker.reset();
        pickerHost->failUnanswered();
        clock.pump();
        pickerHost = std::make_shared<ScriptedPickerHost>();
        picker = std::make_unique<GroupParticipantPickerPageModel>(pickerHost);
        show("GroupParticipantPickerPage.qml", picker.get());
        return picker.get();
    }

    void settle() {
        clock.pump();
        async::flushFrameCallbacks();
        window->grabWindow();
        clock.pump();
    }
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(window->contentItem(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void type(const QString& name, const QString& text) {
        QQuickItem* field = item(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "textEdited");
        settle();
    }
    void click(const QString& name) {
        QQuickItem* found = item(name);
        ASSERT_TRUE(found) << name.toStdString();
        QMetaObject::invokeMethod(found, "clicked");
        settle();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*window, QStringLiteral("info"), name); }

    async::FakeClock clock;
    theme::ThemeBridge bridge{clock};
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    auth::SessionLife life{identity("me", 1)};
    std::shared_ptr<HeldMemberPages> pages = std::make_shared<HeldMemberPages>();
    std::unique_ptr<GroupMembersController> membersController;
    std::unique_ptr<GroupDetailsController> detailsController;
    std::shared_ptr<ScriptedMembersHost> membersHost;
    std::unique_ptr<GroupMembersPageModel> membersPage;
    std::shared_ptr<ScriptedPickerHost> pickerHost = std::make_shared<ScriptedPickerHost>();
    std::unique_ptr<GroupParticipantPickerPageModel> picker;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QObject> object;
};

struct Look {
    TrivaloUiLayout layout;
    const char* layoutName;
    bool dark;
};
const Look kLooks[] = {
    {TrivaloUiLayout::graphiteCopper, "graphite_copper", false},
    {TrivaloUiLayout::graphiteCopper, "graphite_copper", true},
    {TrivaloUiLayout::panoramaDark, "panorama_dark", false},
    {TrivaloUiLayout::panoramaDark, "panorama_dark", true},
};

TEST_F(GroupMembersPagesUiTest, TheMembersPageSearchesLoadedMembersAndOffersActionsOnlyWhereAllowed) {
    showMembers(GroupMemberPage{members(manyMembers()), QStringLiteral("c1"), true}, true);
    EXPECT_TRUE(item(QStringLiteral("group-member-search"))->hasActiveFocus()) << "opened to search";
    EXPECT_TRUE(item(QStringLiteral("group-member-m1")));
    EXPECT_TRUE(item(QStringLiteral("group-member-actions-m1"))) << "a plain member, the user an admin";
    EXPECT_FALSE(item(QStringLiteral("group-member-actions-bia"))) << "another admin";
    EXPECT_FALSE(item(QStringLiteral("group-member-actions-me")));
    click(QStringLiteral("group-member-actions-m1"));
    EXPECT_EQ(membersHost->actionsFor, std::vector<QString>{QStringLiteral("m1")});

    type(QStringLiteral("group-member-search"), QStringLiteral(" PRADO "));
    EXPECT_TRUE(item(QStringLiteral("group-members-note")));
    EXPECT_TRUE(item(QStringLiteral("group-member-me")));
    EXPECT_TRUE(item(QStringLiteral("group-member-m4")));
    EXPECT_FALSE(item(QStringLiteral("group-member-ana")));
    click(QStringLiteral("group-members-load-more"));
    EXPECT_EQ(pages->asked, (std::vector<std::string>{"c1", "c2"})) << "the button pages with a query set";
    EXPECT_TRUE(item(QStringLiteral("group-members-loading-more")));

    showMembers(GroupMemberPage{}, false);
    EXPECT_FALSE(item(QStringLiteral("group-member-search"))->hasActiveFocus());
}

TEST_F(GroupMembersPagesUiTest, ScrollingToTheEndReadsTheNextPageOnlyWithoutAQuery) {
    showMembers(GroupMemberPage{members(manyMembers()), QStringLiteral("c1"), true});
    ASSERT_EQ(pages->asked, std::vector<std::string>{"c1"});
    const auto scrollToEnd = [this] {
        QQuickItem* list = item(QStringLiteral("group-members-list"));
        ASSERT_TRUE(list);
        const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble() -
                           list->height();
        list->setProperty("contentY", std::max(0.0, end));
        settle();
    };
    const auto scrollToTop = [this] {
        item(QStringLiteral("group-members-list"))->setProperty("contentY", 0.0);
        settle();
    };

    type(QStringLiteral("group-member-search"), QStringLiteral("a"));
    scrollToEnd();
    EXPECT_EQ(pages->asked, std::vector<std::string>{"c1"}) << "a query stops the paging on scroll";

    type(QStringLiteral("group-member-search"), QString());
    scrollToTop();
    EXPECT_EQ(pages->asked, std::vector<std::string>{"c1"}) << "far from the end";
    scrollToEnd();
    EXPECT_EQ(pages->asked, (std::vector<std::string>{"c1", "c2"}));

    // Pulling the top of the list down reads the members again from the first page.
    pages->answer(GroupMemberPage{members({"n3::Rita Lobo"}), std::nullopt, false});
    settle();
    QQuickItem* list = item(QStringLiteral("group-members-list"));
    list->setProperty("contentY", list->property("originY").toDouble() - 30);
    QMetaObject::invokeMethod(list, "dragEnded");
    settle();
    EXPECT_EQ(pages->asked.size(), 2u) << "not pulled far enough";
    list->setProperty("contentY", list->property("originY").toDouble() - 100);
    QMetaObject::invokeMethod(list, "dragEnded");
    settle();
    EXPECT_EQ(pages->asked, (std::vector<std::string>{"c1", "c2", "-"}));
}

TEST_F(GroupMembersPagesUiTest, MembersPageScreenshots) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        const auto say = [english](const char* pt, const char* en) { return QString::fromUtf8(english ? en : pt); };
        for (const Look& look : kLooks) {
            this->look(look.layout, look.dark);
            const QString suffix = QStringLiteral("%1-%2-%3").arg(english ? "en" : "pt", look.layoutName,
                                                                 look.dark ? "dark" : "light");
            SCOPED_TRACE(suffix.toStdString());

            showMembers(GroupMemberPage{members(manyMembers()), QStringLiteral("c1"), true});
            EXPECT_EQ(textOf(QStringLiteral("group-members-title")), say("Membros", "Members"));
            shoot(QStringLiteral("members-loaded-") + suffix);

            type(QStringLiteral("group-member-search"), QStringLiteral("zé"));
            EXPECT_EQ(textOf(QStringLiteral("group-members-message")),
                      say("Nenhum resultado entre os membros carregados.", "No matches among the members loaded."));
            EXPECT_TRUE(item(QStringLiteral("group-members-note")));
            EXPECT_EQ(textOf(QStringLiteral("group-members-load-more")), say("Carregar mais membros", "Load more members"));
            shoot(QStringLiteral("members-searching-") + suffix);

            showMembers(std::nullopt);
            EXPECT_TRUE(item(QStringLiteral("group-members-loading")));
            pages->fail(std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
            settle();
            EXPECT_TRUE(item(QStringLiteral("group-members-empty-view")));
            EXPECT_EQ(textOf(QStringLiteral("group-empty-state-title")),
                      say("Nenhum membro disponível", "No members available"));
            EXPECT_EQ(textOf(QStringLiteral("group-empty-state-message")),
                      defaultMessage(GroupConversationErrorKind::network));
            EXPECT_EQ(textOf(QStringLiteral("group-members-retry")), say("Tentar novamente", "Try again"));
            shoot(QStringLiteral("members-empty-") + suffix);
        }
    }
}

TEST_F(GroupMembersPagesUiTest, PickerScreenshots) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        const auto say = [english](const char* pt, const char* en) { return QString::fromUtf8(english ? en : pt); };
        for (const Look& look : kLooks) {
            this->look(look.layout, look.dark);
            const QString suffix = QStringLiteral("%1-%2-%3").arg(english ? "en" : "pt", look.layoutName,
                                                                 look.dark ? "dark" : "light");
            SCOPED_TRACE(suffix.toStdString());

            showPicker();
            EXPECT_TRUE(item(QStringLiteral("add-member-search"))->hasActiveFocus());
            EXPECT_EQ(item(QStringLiteral("add-member-search"))->property("placeholderText").toString(),
                      say("Nome ou #número Trivalo", "Name or Trivalo #number"));
            EXPECT_FALSE(item(QStringLiteral("submit-added-members"))->isEnabled());
            type(QStringLiteral("add-member-search"), QStringLiteral("li"));
            EXPECT_TRUE(item(QStringLiteral("add-member-searching")));
            pickerHost->searches.back().complete(
                {person("caio", "Caio Lima", 1004), person("duda", "Duda Lima"), person("eva", "Eva Lima", 1021)});
            settle();
            EXPECT_TRUE(item(QStringLiteral("add-member-option-duda")));
            shoot(QStringLiteral("members-picker-results-") + suffix);

            click(QStringLiteral("add-member-option-eva"));
            click(QStringLiteral("add-member-option-caio"));
            EXPECT_TRUE(item(QStringLiteral("added-member-chip-eva")));
            EXPECT_TRUE(item(QStringLiteral("submit-added-members"))->isEnabled());
            EXPECT_EQ(textOf(QStringLiteral("submit-added-members")), say("Adicionar", "Add"));
            shoot(QStringLiteral("members-picker-chips-") + suffix);

            click(QStringLiteral("remove-added-member-caio"));
            EXPECT_FALSE(item(QStringLiteral("added-member-chip-caio")));
            EXPECT_FALSE(item(QStringLiteral("add-member-option-caio"))->property("selected").toBool());

            click(QStringLiteral("submit-added-members"));
            EXPECT_EQ(textOf(QStringLiteral("submit-added-members")), say("A adicionar…", "Adding…"));
            pickerHost->submissions.back().complete(false);
            settle();
            EXPECT_EQ(textOf(QStringLiteral("add-member-error")),
                      say("Não foi possível adicionar os participantes.", "Could not add participants."));
            EXPECT_TRUE(item(QStringLiteral("added-member-chip-eva"))) << "the selection stays";
            shoot(QStringLiteral("members-picker-error-") + suffix);
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
