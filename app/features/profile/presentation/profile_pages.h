#pragma once

#include "core/navigation/route.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/camera_photo.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::profile {

// Pushes the own profile's screens onto the app's navigator, each with its view-model over the
// open session's profile controller, and lets each model go once its route has left the stack.
// QML sees the root's instance as the `ProfilePages` singleton.
class ProfilePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    ProfilePages(state::ProviderContainer& container, navigation::Navigator& navigator,
                 navigation::Messenger& messenger, QObject* parent = nullptr);
    ~ProfilePages() override;

    // The instance every QML engine gets; the setter keeps ownership.
    static void setShared(ProfilePages* pages);
    static ProfilePages* shared();
    static ProfilePages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Nothing without a signed-in session. `openPhotoEditor`: the photo sheet opens by itself
    // once the form shows.
    Q_INVOKABLE void openProfile(bool openPhotoEditor);
    // The page's back button: leaves unless the page keeps itself (while signing out).
    Q_INVOKABLE void back();

    // The model of a route still on the stack, else null.
    QObject* modelOf(const navigation::Route& route) const;

private:
    struct Page;
    void dropLeft();

    state::ProviderContainer& _container;
    QPointer<navigation::Navigator> _navigator;
    QPointer<navigation::Messenger> _messenger;
    std::map<navigation::Route::Id, std::unique_ptr<Page>> _pages;
};

}  // namespace trivalo::profile
