/*
 * Keeps at most one running app, a QML engine and its root item, in a function-local static that
 * startApp fills after ending an earlier run and stopApp empties.
 */
#include "app_entry_point.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtDebug>

#include <memory>

namespace trivalo {
namespace {

struct RunningApp {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> root;
};

std::unique_ptr<RunningApp>& runningApp() {
    static std::unique_ptr<RunningApp> app;
    return app;
}

}  // namespace

bool startApp(const AppLaunch& launch) {
    if (launch.window == nullptr) return false;
    stopApp();

    auto app = std::make_unique<RunningApp>();
    app->engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(app->engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Main.qml")));
    std::unique_ptr<QObject> created(component.create());
    auto* item = qobject_cast<QQuickItem*>(created.get());
    if (item == nullptr) {
        qWarning().noquote() << "the root view could not be created:" << component.errorString();
        return false;
    }
    // Ownership moves to root only after the cast has succeeded; until then created deletes
    // whatever the component built.
    created.release();
    app->root.reset(item);
    item->setParentItem(launch.window->contentItem());
    runningApp() = std::move(app);
    return true;
}

void stopApp() {
    auto& app = runningApp();
    if (!app) return;
    // The root goes before the engine, because its bindings and context still belong to that
    // engine.
    app->root.reset();
    app->engine.reset();
    app.reset();
}

}  // namespace trivalo
