#include "core/platform/dialog_file_picker.h"
#include "core/platform/file_dialog_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include "support/qml_test_support.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace trivalo::platform {
namespace {

// Runs queued work, closed dialogs' deferred deletion included, until `done` holds.
bool pumpUntil(const std::function<bool()>& done) {
    return trivalo::testing::pumpUntil([&done] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
    });
}

// The app's file dialog host in an offscreen window, over a picker with the given check.
class FilePickerHostTest : public ::testing::Test {
protected:
    void host(DialogFilePicker& picker) {
        testing::prepareQmlEngine(engine);
        window.resize(900, 640);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Core/FilePickerHost.qml")));
        ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        item.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("picker"), QVariant::fromValue<QObject*>(&picker)}})));
        ASSERT_NE(item, nullptr);
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
    }

    QObject* dialog() const { return item ? item->findChild<QObject*>(QStringLiteral("file-picker-dialog")) : nullptr; }

    // The dialogs Qt Quick draws itself (a bare offscreen window offers no other) that are on
    // screen: popups on the window's overlay that hold a chosen file. They belong to the window,
    // not to the dialog object that opened them.
    QList<QObject*> shownQuickDialogs() const {
        QList<QObject*> shown;
        for (QQuickItem* layer : window.contentItem()->childItems()) {
            for (QQuickItem* popup : layer->childItems()) {
                QObject* owner = popup->parent();
                if (popup->isVisible() && owner && owner->metaObject()->indexOfProperty("selectedFile") >= 0) {
                    shown.append(owner);
                }
            }
        }
        return shown;
    }

    // The pick's outcome once it has one: the paths, none, or that it failed as unavailable.
    struct Outcome {
        bool done = false;
        bool unavailable = false;
        std::optional<QStringList> paths;
    };
    static std::shared_ptr<Outcome> follow(QCoro::Task<std::optional<QStringList>> task) {
        auto outcome = std::make_shared<Outcome>();
        async::toFuture(std::move(task)).then(
            [outcome](const std::optional<QStringList>& paths) {
                outcome->paths = paths;
                outcome->done = true;
            },
            [outcome](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const FilePickerUnavailable&) {
                    outcome->unavailable = true;
                } catch (...) {
                }
                outcome->done = true;
            });
        return outcome;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
};

TEST_F(FilePickerHostTest, TheCheckPassesForQtQuicksOwnDialogAndNamesWhatIsMissingOtherwise) {
    testing::prepareQmlEngine(engine);
    // The first case is the machine's packaging: without every module of Qt Quick's own dialog
    // its check fails here, and a real dialog would crash as it opened.
    struct Case {
        const char* what;
        QByteArray modules;
        QUrl implementation;
        const char* missing;  // empty: the dialog can be shown
    };
    const Case cases[] = {
        {"Qt Quick's file dialog", FileDialogSupport::dialogModules(), FileDialogSupport::quickImplementation(), ""},
        {"a module that is not installed", QByteArrayLiteral("import QtQuick\nimport Trivalo.NotInstalled\nItem {}\n"),
         FileDialogSupport::quickImplementation(), "Trivalo.NotInstalled"},
        {"an implementation that is not there", FileDialogSupport::dialogModules(),
         QUrl(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/NoDialog.qml")), "NoDialog.qml"},
    };
    for (const Case& c : cases) {
        FileDialogSupport support(c.modules, c.implementation);
        const std::optional<QString> why = support.whyUnavailable(engine);
        if (*c.missing == '\0') {
            EXPECT_EQ(why, std::nullopt) << c.what << ": " << why.value_or(QString()).toStdString();
        } else {
            ASSERT_TRUE(why.has_value()) << c.what;
            EXPECT_TRUE(why->contains(QLatin1String(c.missing))) << c.what << ": " << why->toStdString();
        }
    }
}

TEST_F(FilePickerHostTest, APickWhoseDialogCannotLoadFailsWithoutMakingADialogAndTheNextOneStillAsks) {
    DialogFilePicker broken(FileDialogSupport(QByteArrayLiteral("import QtQuick\nimport Trivalo.NotInstalled\nItem {}\n")));
    int opened = 0;
    QObject::connect(&broken, &DialogFilePicker::dialogOpenChanged, [&opened] { ++opened; });
    // Without a view to show it nothing can be asked either.
    auto unhosted = follow(broken.pickFiles(FilePickRequest{}));
    ASSERT_TRUE(pumpUntil([&] { return unhosted->done; }));
    EXPECT_TRUE(unhosted->unavailable);

    ASSERT_NO_FATAL_FAILURE(host(broken));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto refused = follow(broken.pickFiles(FilePickRequest{{QStringLiteral("Imagens (*.png)")}, true}));
        ASSERT_TRUE(pumpUntil([&] { return refused->done; })) << attempt;
        EXPECT_TRUE(refused->unavailable) << attempt;
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(FilePickerHostTest, TheDialogOpensWithThePicksFiltersAndAnswersIt) {
    testing::QmlWarningGuard qmlWarnings;
    QTemporaryDir folder;
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("notas.txt"));
    QFile(chosen).open(QIODevice::WriteOnly);
    DialogFilePicker picker;
    ASSERT_NO_FATAL_FAILURE(host(picker));

    const QStringList filters{QStringLiteral("Imagens (*.png *.PNG)")};
    auto cancelled = follow(picker.pickFiles(FilePickRequest{filters, true}));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr && dialog()->property("visible").toBool(); }));
    EXPECT_EQ(dialog()->property("nameFilters").toStringList(), filters);
    EXPECT_EQ(dialog()->property("fileMode").toInt(), 1);  // FileDialog.OpenFiles
    QMetaObject::invokeMethod(dialog(), "reject");
    ASSERT_TRUE(pumpUntil([&] { return cancelled->done; }));
    EXPECT_FALSE(cancelled->unavailable);
    EXPECT_EQ(cancelled->paths, std::nullopt);
    EXPECT_FALSE(picker.dialogOpen());

    // A new pick takes the place of one still open, with a dialog of its own.
    auto replaced = follow(picker.pickFiles(FilePickRequest{filters, true}));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    QPointer<QObject> first = dialog();
    auto answered = follow(picker.pickFiles(FilePickRequest{{}, false}));
    ASSERT_TRUE(pumpUntil([&] { return replaced->done && first.isNull() && dialog() != nullptr; }));
    EXPECT_EQ(replaced->paths, std::nullopt);
    EXPECT_EQ(dialog()->property("fileMode").toInt(), 0);  // FileDialog.OpenFile
    // Chosen the way a person does in Qt Quick's own dialog: in its folder view, then "Open".
    dialog()->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
    // The replaced pick's dialog went from the screen too.
    ASSERT_TRUE(pumpUntil([&] { return shownQuickDialogs().size() == 1; })) << shownQuickDialogs().size();
    QObject* shown = shownQuickDialogs().first();
    shown->setProperty("selectedFile", QUrl::fromLocalFile(chosen));
    QMetaObject::invokeMethod(shown, "accept");
    ASSERT_TRUE(pumpUntil([&] { return answered->done; }));
    EXPECT_EQ(answered->paths, std::optional<QStringList>(QStringList{chosen}));

    // A pick whose view goes away ends as cancelled rather than waiting for ever.
    auto orphaned = follow(picker.pickFiles(FilePickRequest{}));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    item.reset();
    ASSERT_TRUE(pumpUntil([&] { return orphaned->done; }));
    EXPECT_EQ(orphaned->paths, std::nullopt);
    EXPECT_TRUE(pumpUntil([&] { return shownQuickDialogs().isEmpty(); }));
}

// Qt Quick's own dialog would open in the process's working folder (the clone, under scripts/run):
// it opens in the person's documents folder, or at home where that folder does not exist.
TEST_F(FilePickerHostTest, TheDialogOpensInTheDocumentsFolderOrAtHome) {
    testing::QmlWarningGuard qmlWarnings;
    QTemporaryDir config;
    const QString documents = QDir(config.path()).filePath(QStringLiteral("Papeis"));
    QFile dirs(QDir(config.path()).filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    dirs.close();
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    DialogFilePicker picker;
    const QUrl withoutDocuments = picker.startFolder();
    ASSERT_TRUE(QDir().mkpath(documents));
    const QUrl withDocuments = picker.startFolder();
    ASSERT_NO_FATAL_FAILURE(host(picker));
    auto pick = follow(picker.pickFiles(FilePickRequest{}));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    const QUrl opened = dialog()->property("currentFolder").toUrl();
    QMetaObject::invokeMethod(dialog(), "reject");
    ASSERT_TRUE(pumpUntil([&] { return pick->done; }));
    if (savedConfig.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", savedConfig);

    EXPECT_EQ(withoutDocuments, QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_EQ(withDocuments, QUrl::fromLocalFile(documents));
    EXPECT_EQ(opened, QUrl::fromLocalFile(documents));
}

}  // namespace
}  // namespace trivalo::platform
