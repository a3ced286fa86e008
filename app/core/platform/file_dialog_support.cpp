/*
 * Compiles two pieces of QML in the caller's engine, first the module imports and then the
 * dialog's own file, and returns the error text of the first that is not ready. A pass is
 * remembered for that engine; a failure is not, so the next call compiles again.
 */
#include "core/platform/file_dialog_support.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace trivalo::platform {

QByteArray FileDialogSupport::dialogModules() {
    return QByteArrayLiteral("import QtQuick\n"
                             "import QtQuick.Dialogs\n"
                             "import QtQuick.Dialogs.quickimpl\n"
                             "QtObject {}\n");
}

QUrl FileDialogSupport::quickImplementation() {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/FileDialog.qml"));
}

FileDialogSupport::FileDialogSupport(QByteArray modules, QUrl implementation)
    : _modules(std::move(modules)), _implementation(std::move(implementation)) {}

std::optional<QString> FileDialogSupport::whyUnavailable(QQmlEngine& engine) {
    // A QPointer turns null when its engine is destroyed, so a new engine at the same address is
    // still checked.
    if (_confirmed == &engine) return std::nullopt;
    QQmlComponent modules(&engine);
    modules.setData(_modules, QUrl(QStringLiteral("qrc:/trivalo/file-dialog-modules.qml")));
    if (!modules.isReady()) return modules.errorString().trimmed();
    // Loaded through the engine, so the style's file selector picks the variant Qt Quick would.
    QQmlComponent implementation(&engine, _implementation);
    if (!implementation.isReady()) return implementation.errorString().trimmed();
    _confirmed = &engine;
    return std::nullopt;
}

}  // namespace trivalo::platform
