#pragma once

#include "core/theme/theme_bridge.h"
#include "support/qml_test_support.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

namespace trivalo::async {
class FakeClock;
}

namespace trivalo::testing {

// What a screen test shows its QML in: a theme bridge over the test's fake clock, shared while
// the scene lives, a guard failing the test on every QML warning, an engine prepared as the
// app's own, and an offscreen window. A test declares the scene before the views it makes, so
// those go first; a TearDown that must end the QML objects before other members resets `engine`
// itself. At its end the scene resets the engine, stops sharing the bridge, then lets the window
// go.
class ThemedScene {
public:
    explicit ThemedScene(async::FakeClock& clock);
    ~ThemedScene();
    ThemedScene(const ThemedScene&) = delete;
    ThemedScene& operator=(const ThemedScene&) = delete;

    // Ends the QML objects with their engine and stops sharing the bridge; the window stays.
    void end();

    // Shows `layout`'s light or dark theme and lets the change of colours run to its end.
    void look(theme::TrivaloUiLayout layout, bool dark);

    async::FakeClock& clock;
    std::unique_ptr<theme::ThemeBridge> bridge;
    QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
};

}  // namespace trivalo::testing
