#pragma once

#include "core/platform/app_lifecycle.h"
#include "core/state/provider.h"

#include <QObject>

#include <memory>
#include <optional>

namespace trivalo::notifications {

// Whether the app's window is in front, as the notice rules need it: resumed only while a window
// of the app is the active one. AppLifecycle counts a shown, unfocused window as resumed (for
// device linking); a notice must still be raised then, so the controller follows Qt's own state.
class NoticeForegroundSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // None while not known yet.
    virtual std::optional<platform::AppLifecycleState> state() const = 0;

signals:
    void stateChanged();
};

// Qt's application state, with the active window shown (not minimised) as the sign of being in
// front: some window managers leave the focus on a window they minimise.
platform::AppLifecycleState noticeForegroundStateFor(Qt::ApplicationState state, bool focusWindowShown);

// Follows Qt's application state, the focus window and its window state.
class QtNoticeForegroundSource final : public NoticeForegroundSource {
    Q_OBJECT
public:
    explicit QtNoticeForegroundSource(QObject* parent = nullptr);
    std::optional<platform::AppLifecycleState> state() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    std::optional<platform::AppLifecycleState> _state;
};

// The process's source (Qt's own); tests override it with a fake.
extern const state::Provider<std::shared_ptr<NoticeForegroundSource>> noticeForegroundSourceProvider;

}  // namespace trivalo::notifications
