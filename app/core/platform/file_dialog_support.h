#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QQmlEngine;

namespace trivalo::platform {

// Whether a QML engine can show Qt Quick's file dialog. Where the desktop offers no dialog of its
// own (no portal or platform theme that has one: a bare X server), Qt Quick builds the dialog from
// QML of its own, and when a module that QML imports is missing it does not fail: the dialog
// crashes the process as it opens. So before any dialog object exists, this compiles that QML in
// the same engine, as Qt Quick would load it (nothing is created). A passed check stays good for
// the engine's life.
class FileDialogSupport {
public:
    // The modules the dialog needs; importing them also brings the implementation's files.
    static QByteArray dialogModules();
    // The file Qt Quick 6.4 builds its own file dialog from.
    static QUrl quickImplementation();

    // `modules`: QML that must compile first; `implementation`: the dialog's own QML.
    explicit FileDialogSupport(QByteArray modules = dialogModules(), QUrl implementation = quickImplementation());

    // None when the dialog can be shown in `engine`; else why not (the QML errors).
    std::optional<QString> whyUnavailable(QQmlEngine& engine);

private:
    QByteArray _modules;
    QUrl _implementation;
    QPointer<QQmlEngine> _confirmed;
};

}  // namespace trivalo::platform
