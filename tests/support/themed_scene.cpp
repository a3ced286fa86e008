/*
 * Ties a theme bridge to the fake clock and shares it process-wide before the QML engine is
 * created.
 */
#include "support/themed_scene.h"

#include "support/fake_clock.h"

#include <chrono>

namespace trivalo::testing {

ThemedScene::ThemedScene(async::FakeClock& clock)
    : clock(clock), bridge([&clock] {
          auto made = std::make_unique<theme::ThemeBridge>(clock);
          theme::ThemeBridge::setShared(made.get());
          return made;
      }()) {
    prepareQmlEngine(*engine);
}

ThemedScene::~ThemedScene() { end(); }

void ThemedScene::end() {
    // The engine goes while the bridge is still shared, so QML never outlives it. Repeating this
    // is harmless.
    engine.reset();
    // Leaves alone a bridge that another scene has shared since.
    if (theme::ThemeBridge::shared() == bridge.get()) theme::ThemeBridge::setShared(nullptr);
}

void ThemedScene::look(theme::TrivaloUiLayout layout, bool dark) {
    bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
    bridge->setMode(dark ? theme::ThemeMode::dark : theme::ThemeMode::light);
    clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
}

}  // namespace trivalo::testing
