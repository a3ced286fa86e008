#pragma once

#include "core/platform/app_lifecycle.h"
#include "features/conversations/application/windows_presence_visibility.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace trivalo::conversations {

// Keeps the signed-in user's own presence wish in step with the window: visible exactly while
// the window last reported visible (unknown counts as hidden). Coming back to the app asks the
// window again and brings the watched presence up to date, since both may have moved while the
// app was away. Ending it withdraws the wish, which turns the user hidden.
class OwnPresenceLifecycle final : public QObject {
    Q_OBJECT
public:
    struct Wish {
        std::function<void(bool visible)> update;
        std::function<void()> cancel;
    };
    struct Dependencies {
        WindowsPresenceVisibility* visibility = nullptr;
        platform::AppLifecycle* lifecycle = nullptr;
        std::function<Wish(bool visible)> registerWish;
        std::function<void()> reconcilePresence;
    };

    explicit OwnPresenceLifecycle(Dependencies dependencies);
    ~OwnPresenceLifecycle() override;

    void end();

private:
    void visibilityChanged(std::optional<bool> visible);

    Dependencies _d;
    Wish _wish;
    bool _ended = false;
};

}  // namespace trivalo::conversations
