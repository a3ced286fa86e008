/*
 * Drives the manual-point dialog through its QML items: opening it, typing, pressing its buttons
 * and reading back what is visible. A host rectangle declares the dialog and collects each chosen
 * point in a list, so a test can tell an accepted point from a refused or cancelled one. The
 * fixture creates the host once per test, and the tests open and close the same dialog several
 * times to see what carries over. Changes need a frame() before they are checked; press() and
 * open() include it.
 */
#include "features/conversations/presentation/location/manual_point/manual_point_dialog_model.h"

#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;

// The dialog as the location editor declares it, with the chosen points recorded.
const QByteArray scene = QByteArrayLiteral(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    property var chosen: []
    color: Theme.colors.surface
    ManualPointDialog {
        objectName: "dialog"
        initialPointContent: "geo:-23.550520,-46.633308"
        onPointChosen: (content) => host.chosen = host.chosen.concat([content])
    }
}
)");

class ManualPointDialogUiTest : public ::testing::Test {
protected:
    // Comes before the stage, which is built on it.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    // Owns the host; `root` below is the same object seen as an item and is valid only as long as
    // this is.
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    // Applies the theme before the host is created and ends with one frame, leaving the dialog
    // closed. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        stage.look(theme::TrivaloUiLayout::panoramaDark, false);
        QQmlComponent component(stage.engine.get());
        component.setData(scene, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ManualPointHost.qml")));
        object.reset(component.create());
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(420, 640);
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(420, 640));
        frame();
    }

    // The host was created by the stage's engine, so it goes before the stage ends.
    void TearDown() override {
        object.reset();
        stage.end();
    }

    // Renders the scene once, then gives the fake clock its turn.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
    }
    // Searches the object tree, so it finds the dialog even while it is closed, unlike item(),
    // which sees only visible items.
    QObject* dialog() const { return object->findChild<QObject*>(QStringLiteral("dialog")); }
    QQuickItem* item(const char* name) const { return findVisible(stage.window->contentItem(), QString::fromUtf8(name)); }
    // A missing item gives a text that names it, so a failed comparison says which item was not
    // there.
    QString text(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    // Sets the field's text directly, with no key events, and replaces what was there. A failed
    // ASSERT returns from this helper only.
    void type(const char* field, const QString& typed) {
        QQuickItem* input = item(field);
        ASSERT_NE(input, nullptr) << field;
        input->setProperty("text", typed);
    }
    // Emits the button's clicked signal by name, so neither the pointer nor the button's position
    // matters.
    void press(const char* button) {
        QQuickItem* found = item(button);
        ASSERT_NE(found, nullptr) << button;
        QMetaObject::invokeMethod(found, "clicked");
        frame();
    }
    void open() {
        QMetaObject::invokeMethod(dialog(), "open");
        frame();
    }
    bool isOpen() const { return dialog()->property("visible").toBool(); }
    // The points accepted so far, oldest first; the list is never emptied during a test.
    QStringList chosen() const { return root->property("chosen").toStringList(); }
};

TEST_F(ManualPointDialogUiTest, OnlyAValidPointClosesTheDialogWithIt) {
    ASSERT_NE(dialog(), nullptr);
    open();
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(text("location-manual-point-title"), QStringLiteral("Digitar coordenadas"));
    EXPECT_EQ(text("location-latitude"), QStringLiteral("-23.550520"));
    EXPECT_EQ(text("location-longitude"), QStringLiteral("-46.633308"));
    EXPECT_EQ(item("location-manual-point-error"), nullptr);

    // One above the upper limit of 90, while the longitude keeps its valid starting value.
    type("location-latitude", QStringLiteral("91"));
    press("location-manual-point-review");
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(text("location-manual-point-error"), ManualPointDialogModel::rangeError);
    EXPECT_EQ(text("location-latitude"), QStringLiteral("91")) << "the fields keep their text";
    EXPECT_TRUE(chosen().isEmpty());

    type("location-latitude", QString(QChar(0x2212)) + QStringLiteral("23,5"));
    type("location-longitude", QStringLiteral("-46.6"));
    press("location-manual-point-review");
    EXPECT_FALSE(isOpen());
    // A single entry also shows that the refused attempt added nothing.
    EXPECT_EQ(chosen(), QStringList{QStringLiteral("geo:-23.500000,-46.600000")});

    // A new opening starts from the selected point again, with no error; cancelling chooses nothing.
    open();
    // The fields come from initialPointContent again, not from the point chosen a moment ago.
    EXPECT_EQ(text("location-latitude"), QStringLiteral("-23.550520"));
    EXPECT_EQ(item("location-manual-point-error"), nullptr);
    // An empty longitude could not be submitted, but cancelling does not check the fields.
    type("location-longitude", QString());
    press("location-manual-point-cancel");
    EXPECT_FALSE(isOpen());
    // Still the one point from the accepted submission.
    EXPECT_EQ(chosen().size(), 1);

    // Changed while the dialog is closed; the next opening picks it up.
    dialog()->setProperty("initialPointContent", QString());
    open();
    EXPECT_EQ(text("location-latitude"), QString()) << "no selected point: empty fields";
    EXPECT_EQ(text("location-longitude"), QString());
}

// The dialog with its error, in each language and brightness (PNG files under
// <build>/screenshots/location).
TEST_F(ManualPointDialogUiTest, TheErrorInEachLanguageAndBrightness) {
    // Expected texts for each language. The title, error and note are visible together only after
    // a refused submission, so each pass provokes one.
    const struct {
        bool english;
        QString title;
        QString error;
        QString note;
        QString review;
    } shown[] = {
        {false, QStringLiteral("Digitar coordenadas"), ManualPointDialogModel::rangeError,
         QStringLiteral("Ao revisar, a área do ponto será exibida no OpenStreetMap."), QStringLiteral("Revisar ponto")},
        {true, QStringLiteral("Enter coordinates"),
         QStringLiteral("Enter a latitude between −90 and 90 and a longitude between −180 and 180."),
         QStringLiteral("When you review the location, its area will be displayed on OpenStreetMap."),
         QStringLiteral("Revisar ponto")},
    };
    for (const auto& s : shown) {
        for (const bool dark : {false, true}) {
            const QString name = QStringLiteral("manual-point-%1-%2")
                                     .arg(s.english ? QStringLiteral("en") : QStringLiteral("pt"),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            SCOPED_TRACE(name.toStdString());
            // The guard is made only for English, so the Portuguese passes run without one. Being
            // local to the pass, it lasts until the dialog has been checked and closed.
            std::optional<::trivalo::testing::InterfaceLanguage> language;
            if (s.english) language.emplace();
            stage.look(theme::TrivaloUiLayout::panoramaDark, dark);
            open();
            // Exponent notation is refused, which brings up the error although 1e3 is a number and
            // the latitude is valid.
            type("location-longitude", QStringLiteral("1e3"));
            press("location-manual-point-review");
            EXPECT_EQ(text("location-manual-point-title"), s.title);
            EXPECT_EQ(text("location-manual-point-error"), s.error);
            EXPECT_EQ(text("location-manual-point-note"), s.note);
            EXPECT_EQ(text("location-manual-point-cancel"), s.english ? QStringLiteral("Cancel") : QStringLiteral("Cancelar"));
            EXPECT_EQ(text("location-manual-point-review"), s.review);
            ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("location"), name);
            // Closes the dialog so that the next pass opens it afresh, with the starting point and
            // no error.
            press("location-manual-point-cancel");
            EXPECT_FALSE(isOpen());
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
