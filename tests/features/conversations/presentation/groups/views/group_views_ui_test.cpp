/*
 * Loads one QML scene of group views into a themed window and checks what it shows and what it
 * tells a screen reader. The fixture caches pictures in an avatar harness before the scene exists,
 * so the avatars can find them there; show() then builds the scene at a given row width and draws
 * it. Look and text scale are set before show(). The tests find items by object name, count a
 * hidden item as missing, and read the effect of a click from the scene's heard property.
 */
#include "features/conversations/presentation/groups/views/group_member_avatar_model.h"
#include "features/profile/avatar_view/authenticated_avatar_model.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/profile/avatar_view_harness.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMetaObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using Face = profile::AuthenticatedAvatarModel::Face;
using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

const QString brunoPhoto = QStringLiteral("/api/v1/users/bruno/avatar");
const QString evaPhoto = QStringLiteral("/api/v1/users/eva/avatar");
const QString groupPhoto = QStringLiteral("/api/v1/conversations/g1/group/avatar");
const QString pendingPhoto = QStringLiteral("/api/v1/conversations/g2/group/avatar");

// A picture a person can tell from the placeholders in a screenshot.
profile::AvatarImageData picture(QColor from, QColor to) {
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 64, 64);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    // The buffer writes through a pointer to bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return {bytes, QStringLiteral("image/png")};
}

// The member rows as the details page's preview (compact) and the member list (full) show them,
// side by side with the role chips, the avatars with and without pictures, the page's header
// and an empty state. The pictures' addresses are the ones above.
const char* kScene = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

Rectangle {
    id: scene
    required property real rowWidth
    property string heard: ""
    width: rowWidth + 470
    height: 760
    color: Theme.colors.surface

    Column {
        id: rows
        x: 12; y: 12
        width: scene.rowWidth
        spacing: 4
        GroupMembersPreviewHeader { width: parent.width; onSeeAllRequested: scene.heard = "see all" }
        GroupMemberTile {
            width: parent.width; userId: "ana"; displayName: "Ana Maria Souza"; role: "owner"
            joinedAt: "2023-06-01T10:00:00.000Z"; compact: true; currentUser: true; hasActions: true
            onActionsRequested: scene.heard = "ana"
        }
        GroupMemberTile {
            width: parent.width; userId: "bruno"; displayName: "Bruno"; role: "admin"
            avatarUrl: "/api/v1/users/bruno/avatar"; avatarRevision: 2
            joinedAt: "2024-01-02T08:00:00.000Z"; compact: true; hasActions: true
            onActionsRequested: scene.heard = "bruno"
        }
        GroupMemberTile {
            width: parent.width; userId: "caio"; displayName: "caio"; role: "member"
            joinedAt: "2024-05-09T08:00:00.000Z"; compact: true
        }
        Rectangle { width: parent.width; height: 1; color: Theme.colors.outlineVariant }
        GroupMemberTile {
            width: parent.width; userId: "duda"; displayName: "Duda Lima"; role: "member"
            joinedAt: "2024-12-31T23:30:00.000Z"; currentUser: true; hasActions: true
            onActionsRequested: scene.heard = "duda"
        }
        GroupMemberTile {
            width: parent.width; userId: "eva"; displayName: "\uD83D\uDC69\u200D\uD83D\uDCBB Eva"; role: "admin"
            avatarUrl: "/api/v1/users/eva/avatar"
            joinedAt: "2025-03-05T01:00:00.000Z"
        }
    }

    Column {
        x: scene.rowWidth + 36; y: 12
        width: 372
        spacing: 16
        GroupProfileHeader {
            width: parent.width; name: "Clube do livro"; memberCount: 1
            avatarUrl: "/api/v1/conversations/g1/group/avatar"
        }
        Row {
            spacing: 8
            GroupRoleChip { objectName: "chip-owner"; role: "owner" }
            GroupRoleChip { objectName: "chip-admin"; role: "admin" }
            GroupRoleChip { objectName: "chip-member"; role: "member" }
        }
        Row {
            spacing: 12
            GroupAvatar { objectName: "group-plain"; name: "ámigos"; radius: 24 }
            GroupAvatar { objectName: "group-picture"; name: "Obra"; avatarUrl: "/api/v1/conversations/g1/group/avatar"; radius: 24 }
            GroupAvatar { objectName: "group-pending"; name: "Pendente"; avatarUrl: "/api/v1/conversations/g2/group/avatar"; radius: 24 }
            GroupAvatar { objectName: "group-blank"; name: "   "; radius: 24 }
            GroupMemberAvatar { objectName: "member-picture"; name: "Bruno"; avatarUrl: "/api/v1/users/bruno/avatar"; revision: 2; radius: 24 }
            GroupMemberAvatar { objectName: "member-emoji"; name: "\uD83D\uDC4D\uD83C\uDFFD Rui"; radius: 24 }
            GroupMemberAvatar { objectName: "member-blank"; name: "  "; radius: 24 }
        }
        GroupEmptyState {
            width: parent.width
            iconName: "errorOutline"
            title: "Não foi possível carregar o grupo."
            message: "Confira a conexão e tente novamente."
            Button { objectName: "empty-retry"; text: "Tentar novamente"; onClicked: scene.heard = "retry" }
        }
    }
}
)";

class GroupViewsUiTest : public ::testing::Test {
protected:
    // Declared before stage, which is built with this harness's clock. Members are made in this
    // order and destroyed in reverse, so the clock outlives the stage.
    std::unique_ptr<profile::testing::AvatarViewHarness> avatars = std::make_unique<profile::testing::AvatarViewHarness>();
    ::trivalo::testing::ThemedScene stage{avatars->clock};
    std::unique_ptr<QObject> object;
    // Points at the scene that object owns, and becomes invalid when show() or TearDown() resets
    // it.
    QQuickItem* root = nullptr;

    void SetUp() override {
        // Shared before a scene is built, so the avatars created in QML find a container. The
        // pointer is a plain one and the harness keeps ownership.
        profile::AuthenticatedAvatarModel::setSharedContainer(avatars->container.get());
        // The member pictures are cached under the revision the member avatar folds.
        avatars->cachePicture(brunoPhoto, picture(QColor(0xE0, 0x7A, 0x5F), QColor(0x3D, 0x40, 0x5B)),
                              pictureRevision(QStringLiteral("Bruno"), brunoPhoto, 2));
        // Eva's tile gives no avatarRevision, which counts as 0 here. The name must match the
        // tile's exactly, since it is folded into the revision: the two code points and the joiner
        // here are the same text as the surrogate pairs written in the QML.
        avatars->cachePicture(evaPhoto, picture(QColor(0x81, 0xB2, 0x9A), QColor(0xF2, 0xCC, 0x8F)),
                              pictureRevision(QStringLiteral("\U0001F469\u200D\U0001F4BB Eva"), evaPhoto, 0));
        // Group g2's address gets no picture, which is what leaves that avatar pending.
        avatars->cachePicture(groupPhoto, picture(QColor(0x5E, 0x60, 0xCE), QColor(0x64, 0xDF, 0xDF)));
    }

    // The scene goes before the engine that runs it, and the clock is pumped while the container
    // is still shared, so that leftover work does not meet a null one. The shared pointers are
    // cleared last, because this test's objects are about to go and the next test must not inherit
    // them.
    void TearDown() override {
        object.reset();
        stage.engine.reset();
        avatars->clock.pump();
        profile::AuthenticatedAvatarModel::setSharedContainer(nullptr);
        theme::ThemeBridge::setShared(nullptr);
    }

    // Asks the model itself for the number instead of repeating its formula, so the pictures are
    // cached under the same number that the views compute.
    static int pictureRevision(const QString& name, const QString& url, int revision) {
        GroupMemberAvatarModel avatar;
        avatar.setName(name);
        avatar.setAvatarUrl(url);
        avatar.setRevision(revision);
        return avatar.pictureRevision();
    }

    // An assertion in here leaves only this method, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop before they use root.
    void show(double rowWidth) {
        // The old scene leaves the window first; otherwise item() could find its rows in place of
        // the new ones.
        object.reset();
        QQmlComponent component(stage.engine.get());
        component.setData(kScene, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/GroupViewsScene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // rowWidth is a required property, so creation fails unless it is given at this point.
        object.reset(component.createWithInitialProperties({{"rowWidth", rowWidth}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Puts the scene into the window's item tree, for drawing and for lookup; deleting it
        // remains the job of object.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(int(root->width()), int(root->height()));
        frame();
    }

    // Painted glyphs draw on the frame after they are asked to, through the event loop.
    void frame() {
        stage.window->grabWindow();
        avatars->clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }

    // Gives null for an item that exists but is hidden, so a null result is how the tests say that
    // something is not shown.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // Goes through QQmlProperty and the item's own context because attached properties such as
    // Accessible.name are resolved by the imports there, which a plain property() call cannot do.
    // A missing item reads as "<hidden>", so a comparison fails with a clear text instead of a
    // crash.
    QString read(QQuickItem* found, const char* property) const {
        return found ? QQmlProperty(found, QString::fromUtf8(property), qmlContext(found)).read().toString()
                     : QStringLiteral("<hidden>");
    }
    QString accessibleName(const QString& name) const { return read(item(name), "Accessible.name"); }
    // The first visible text item under the row whose text is `text`, or null.
    QQuickItem* textIn(QQuickItem* under, const QString& text) const {
        if (!under || !under->isVisible()) return nullptr;
        if (under->property("text").toString() == text) return under;
        // Searches depth first in child order. The match is on the whole text, so looking for
        // "Membro" does not find "Você · Membro".
        for (QQuickItem* child : under->childItems())
            if (QQuickItem* found = textIn(child, text)) return found;
        return nullptr;
    }
    // The face belongs to the parent of the visible circle, so the search goes down to the circle
    // and one step back up. The result is -1 when the avatar or its circle is not shown.
    int face(const QString& avatar) const {
        QQuickItem* found = item(avatar);
        QQuickItem* picture = found ? findVisible(found, QStringLiteral("avatar-circle")) : nullptr;
        picture = picture ? picture->parentItem() : nullptr;
        return picture ? picture->property("face").toInt() : -1;
    }

    void look(TrivaloUiLayout layout, bool dark) { stage.look(layout, dark); }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("groups"), name);
    }
};

TEST_F(GroupViewsUiTest, MemberRowsTakeTheLayoutTheirWidthAllows) {
    look(TrivaloUiLayout::graphiteCopper, false);
    // Full rows keep 16 pixels on each side, so their content is narrower than a compact row's.
    const struct {
        // The limit of 210 times the text scale is held against the row less its padding. At 1.4
        // it is 294: a compact row of 300 has that, while a full one has 268 left and breaks. At
        // 1.5 it is 315 and both break. At 360 and scale 1 even the 328 of a full row is enough.
        double rowWidth;
        double textScale;
        bool compactWide;
        bool fullWide;
    } cases[] = {{360, 1, true, true}, {200, 1, false, false}, {300, 1.5, false, false}, {300, 1.4, true, false}};
    for (const auto& c : cases) {
        stage.bridge->setTextScale(c.textScale);
        ASSERT_NO_FATAL_FAILURE(show(c.rowWidth));
        for (const auto& [id, compact] : {std::pair{"ana", true}, {"bruno", true}, {"caio", true}, {"duda", false}, {"eva", false}}) {
            const QString user = QString::fromUtf8(id);
            const bool wide = compact ? c.compactWide : c.fullWide;
            EXPECT_EQ(item(QStringLiteral("group-member-wide-") + user) != nullptr, wide) << id << " at " << c.rowWidth;
            EXPECT_EQ(item(QStringLiteral("group-member-narrow-") + user) != nullptr, !wide) << id << " at " << c.rowWidth;
            QQuickItem* row = item(QStringLiteral("group-member-") + user);
            ASSERT_TRUE(row) << id;
            // The rows never overlap what follows them: each is as tall as its layout.
            EXPECT_GE(row->height(), wide ? 48 : 40) << id;
        }
        // The compact rows skip the joined date; the full rows show it.
        EXPECT_TRUE(textIn(item("group-member-duda"), QStringLiteral("Entrou em 31/12/2024")));
        EXPECT_TRUE(textIn(item("group-member-eva"), QStringLiteral("Entrou em 05/03/2025")));
        EXPECT_FALSE(textIn(item("group-member-ana"), QStringLiteral("Entrou em 01/06/2023")));
        // The actions button sits in the row's first line when wide, under the name otherwise.
        QQuickItem* actions = item(QStringLiteral("group-member-actions-ana"));
        ASSERT_TRUE(actions);
        QQuickItem* name = textIn(item("group-member-ana"), QStringLiteral("Ana Maria Souza"));
        ASSERT_TRUE(name);
        // Both edges are mapped to scene coordinates, since positions relative to different
        // parents cannot be compared. A button top above the name's bottom means that they share a
        // line; in the narrow layout the button starts at that edge or below it.
        const double actionsTop = actions->mapToScene(QPointF()).y();
        const double nameBottom = name->mapToScene(QPointF(0, name->height())).y();
        EXPECT_EQ(actionsTop < nameBottom, c.compactWide) << c.rowWidth << " × " << c.textScale;
        screenshot(QStringLiteral("member-rows-%1-x%2").arg(int(c.rowWidth)).arg(c.textScale));
    }
    stage.bridge->setTextScale(1);
}

TEST_F(GroupViewsUiTest, RowsAndAvatarsSayWhatTheyShow) {
    look(TrivaloUiLayout::graphiteCopper, false);
    ASSERT_NO_FATAL_FAILURE(show(360));
    EXPECT_TRUE(textIn(item("group-member-ana"), QStringLiteral("Você · Proprietário")));
    EXPECT_TRUE(textIn(item("group-member-duda"), QStringLiteral("Membro"))) << "a full row does not mark the user's own";
    EXPECT_FALSE(textIn(item("group-member-duda"), QStringLiteral("Você · Membro")));
    QQuickItem* caioName = textIn(item("group-member-caio"), QStringLiteral("caio"));
    QQuickItem* caioRole = textIn(item("group-member-caio"), QStringLiteral("Membro"));
    ASSERT_TRUE(caioName && caioRole);
    // The name of a compact plain member carries the role, so the role's own line is hidden from
    // assistive tools; otherwise the role would be read twice.
    EXPECT_EQ(read(caioName, "Accessible.name"), QStringLiteral("caio, Membro"));
    EXPECT_EQ(read(caioRole, "Accessible.ignored"), QStringLiteral("true"));
    EXPECT_EQ(read(item("group-member-actions-bruno"), "ToolTip.text"), QStringLiteral("Ações de Bruno"));
    EXPECT_FALSE(item("group-member-actions-caio")) << "no actions offered, no button";
    EXPECT_FALSE(item("group-member-actions-eva"));

    // Emits the button's signal directly, with no mouse event, so this covers the path from button
    // to tile to the scene's handler but not hit testing. The handler leaves its text in heard,
    // which the next click replaces.
    QMetaObject::invokeMethod(item("group-member-actions-bruno"), "clicked");
    EXPECT_EQ(root->property("heard").toString(), QStringLiteral("bruno"));
    QMetaObject::invokeMethod(item("group-see-all-members"), "clicked");
    EXPECT_EQ(root->property("heard").toString(), QStringLiteral("see all"));

    // Pictures come through the authenticated avatar, the member's under its folded revision;
    // a group picture still on its way leaves the initial.
    EXPECT_EQ(face("member-picture"), Face::Picture);
    EXPECT_EQ(face("group-picture"), Face::Picture);
    EXPECT_TRUE(findVisible(item("group-picture"), QStringLiteral("group-avatar-picture")));
    EXPECT_FALSE(findVisible(item("group-picture"), QStringLiteral("group-avatar-initial")));
    EXPECT_TRUE(findVisible(item("group-pending"), QStringLiteral("group-avatar-initial")));
    EXPECT_FALSE(findVisible(item("group-pending"), QStringLiteral("group-avatar-picture")));
    EXPECT_TRUE(textIn(item("group-blank"), QStringLiteral("?")));
    EXPECT_TRUE(textIn(item("group-plain"), QStringLiteral("Á")));
    EXPECT_TRUE(textIn(item("member-emoji"), QStringLiteral("\U0001F44D\U0001F3FD")));
    // Each avatar is one image: the picture inside does not announce itself again.
    for (const char* avatar : {"member-picture", "group-picture"}) {
        QQuickItem* circle = findVisible(item(QString::fromUtf8(avatar)), QStringLiteral("avatar-circle"));
        ASSERT_TRUE(circle) << avatar;
        EXPECT_EQ(read(circle, "Accessible.ignored"), QStringLiteral("true")) << avatar;
    }

    // The same items are read before and after the language switch without building the scene
    // again, so the English texts can only come from bindings that followed the change. The role
    // chip keeps its Portuguese word in both.
    const struct {
        const char* name;
        const char* portuguese;
        const char* english;
    } labels[] = {
        {"group-plain", "Avatar do grupo ámigos", "Avatar for the ámigos group"},
        {"member-picture", "Avatar de Bruno", "Bruno’s avatar"},
        {"member-blank", "Monograma de Participante", "Initials for Participant"},
        {"chip-admin", "Administrador", "Administrador"},
        {"group-member-actions-ana", "Ações de Ana Maria Souza", "Actions for Ana Maria Souza"},
    };
    for (const auto& l : labels) EXPECT_EQ(accessibleName(QString::fromUtf8(l.name)), QString::fromUtf8(l.portuguese)) << l.name;
    const ::trivalo::testing::InterfaceLanguage english;
    frame();
    for (const auto& l : labels) EXPECT_EQ(accessibleName(QString::fromUtf8(l.name)), QString::fromUtf8(l.english)) << l.name;
    EXPECT_TRUE(textIn(item("group-member-ana"), QStringLiteral("You · Proprietário")));
    EXPECT_TRUE(textIn(item("group-member-duda"), QStringLiteral("Joined on 31/12/2024")));
    EXPECT_TRUE(textIn(item("group-profile-header"), QStringLiteral("1 participant")));
}

// Every view in both languages, both brightnesses, a square and a rounded layout, at a width
// that fits one-line rows and one that does not, for a person to look at.
TEST_F(GroupViewsUiTest, ScreenshotsInEveryLookAndWidth) {
    // Two layouts, two languages, two brightnesses and two widths give sixteen pictures, each from
    // a scene built anew.
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald}) {
        for (const bool english : {false, true}) {
            const ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                for (const double width : {360.0, 200.0}) {
                    ASSERT_NO_FATAL_FAILURE(show(width));
                    QQuickItem* frame = item(QStringLiteral("group-profile-avatar-frame"));
                    ASSERT_TRUE(frame);
                    // The border is an object of its own, so its width takes a second lookup. The
                    // square layout draws none and the rounded one 1.5, the same values that the
                    // header model gives.
                    EXPECT_EQ(frame->property("border").value<QObject*>()->property("width").toDouble(),
                              layout == TrivaloUiLayout::graphiteCopper ? 0 : 1.5);
                    // The first arg() call fills three places at once and leaves %4 for the width.
                    // Dark English rows of 360 are saved under "views-en-dark-", the layout's name
                    // and "-360", so no two passes share a name.
                    screenshot(QStringLiteral("views-%1-%2-%3-%4")
                                   .arg(english ? "en" : "pt", dark ? "dark" : "light", toWire(layout))
                                   .arg(int(width)));
                }
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
