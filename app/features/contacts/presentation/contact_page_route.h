#pragma once

#include "core/navigation/route.h"
#include "core/session/session_scope.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace trivalo::navigation {
class Navigator;
}

namespace trivalo::contacts {

// Has `model` look at its session again whenever `scope` opens or closes one.
template <class Model>
void followSessionScope(auth::SessionScope& scope, Model* model) {
    QObject::connect(&scope, &auth::SessionScope::opened, model, [model] { model->sessionMayHaveChanged(); });
    QObject::connect(&scope, &auth::SessionScope::closing, model, [model] { model->sessionMayHaveChanged(); });
}

// Where a contact screen's QML file lives in the module.
QUrl contactPage(const char* file);

// A contact screen's route: its page, bound to `model`.
navigation::Route contactPageRoute(const QString& name, const char* file, QObject* model);

// Takes `route` away, on top or under a later page alike.
void takeAway(navigation::Navigator& navigator, const navigation::Route& route);

// Shows `route` until it leaves the stack (at once when the navigator is gone or refuses it). The
// navigator and its host keep `model` until the page bound to it is gone, exit transition included.
QCoro::Task<void> showContactPage(QPointer<navigation::Navigator> navigator, navigation::Route route,
                                  std::unique_ptr<QObject> model);

}  // namespace trivalo::contacts
