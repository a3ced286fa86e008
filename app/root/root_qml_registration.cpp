/*
 * Registers the QML types the root's views need and keeps a weak pointer to the current root, from
 * which the singleton factories take their objects. The factories run when an engine first asks
 * for a singleton, so setCurrentRoot must come before that; with no root they return null.
 */
#include "root/root_qml_registration.h"

#include "core/icons/qml_registration.h"
#include "core/localization/ui_text.h"
#include "core/navigation/qml_registration.h"
#include "core/theme/theme_bridge.h"
#include "features/auth/presentation/device_link/qml_registration.h"
#include "features/auth/presentation/qml_registration.h"
#include "features/support/legal_documents.h"
#include "root/trivalo_app_model.h"

#include <QPointer>
#include <QQmlEngine>

namespace trivalo::root {
namespace {

// A QPointer goes back to null when the root is destroyed, so a factory that runs later returns
// null instead of a dangling object.
QPointer<TrivaloAppModel>& currentRoot() {
    static QPointer<TrivaloAppModel> root;
    return root;
}

// The root owns both objects; an engine must never delete them.
QObject* keptByRoot(QObject* object) {
    if (object != nullptr) QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

}  // namespace

void registerRootQmlTypes() {
    // The initializer of a function-local static runs once per process, which is what makes a
    // second call do nothing.
    static const bool registered = [] {
        navigation::registerQmlTypes();
        icons::registerQmlTypes();
        auth::registerAuthPresentationQmlTypes();
        auth::registerDeviceLinkQmlTypes();
        qmlRegisterSingletonType<theme::ThemeBridge>("Trivalo.Theme", 1, 0, "Theme", [](QQmlEngine*, QJSEngine*) {
            TrivaloAppModel* root = currentRoot().data();
            return keptByRoot(root ? &root->themeBridge() : nullptr);
        });
        qmlRegisterSingletonType<localization::UiText>(
            "Trivalo.Localization", 1, 0, "UiText", [](QQmlEngine*, QJSEngine*) {
                TrivaloAppModel* root = currentRoot().data();
                return keptByRoot(root ? &root->uiText() : nullptr);
            });
        qmlRegisterSingletonType<support::LegalDocuments>(
            "Trivalo.Support", 1, 0, "LegalDocuments", [](QQmlEngine*, QJSEngine*) {
                TrivaloAppModel* root = currentRoot().data();
                return keptByRoot(root ? &root->legalDocuments() : nullptr);
            });
        return true;
    }();
    (void)registered;
}

void setCurrentRoot(TrivaloAppModel* root) { currentRoot() = root; }

}  // namespace trivalo::root
