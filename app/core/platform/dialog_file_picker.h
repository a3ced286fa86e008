#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/platform/file_dialog_support.h"
#include "core/platform/file_picker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::platform {

// The file picker of this build: the file dialog that FilePickerHost.qml, placed once in the
// root view, shows while a pick is open. Qt Quick's FileDialog uses the desktop's own dialog where
// the platform theme offers one (the portal of a sandboxed app, the GTK theme of a GTK desktop)
// and its own otherwise. A pick first checks that the dialog can be built in the host's engine,
// so a dialog whose implementation did not load is never created; that pick, like one without a
// host, fails with FilePickerUnavailable and the caller says so.
class DialogFilePicker : public QObject, public FilePicker {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the app's file picker comes from C++")
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(bool multiple READ multiple NOTIFY multipleChanged)
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)

public:
    explicit DialogFilePicker(FileDialogSupport support = FileDialogSupport(), QObject* parent = nullptr);
    ~DialogFilePicker() override;

    QCoro::Task<std::optional<QStringList>> pickFiles(FilePickRequest request) override;

    bool dialogOpen() const { return _pending.has_value(); }
    QStringList nameFilters() const { return _request.nameFilters; }
    bool multiple() const { return _request.multiple; }
    // Where a dialog of our own opens: the person's documents folder, or the home folder where
    // there is none (Qt Quick's dialog would otherwise show the process's working folder).
    QUrl startFolder() const;

    // The view whose window and engine show the dialog; a pick open while it goes is cancelled.
    Q_INVOKABLE void setHost(QQuickItem* host);
    // The dialog's answers. Without an open pick they do nothing.
    Q_INVOKABLE void accept(const QList<QUrl>& files);
    Q_INVOKABLE void reject();
    // The host could not load the dialog after all: the open pick fails.
    Q_INVOKABLE void dialogFailed(const QString& why);

signals:
    void dialogOpenChanged();
    void nameFiltersChanged();
    void multipleChanged();

private:
    std::optional<QString> whyUnavailable();
    void finish(std::optional<QStringList> paths);

    FileDialogSupport _support;
    QPointer<QQuickItem> _host;
    QMetaObject::Connection _hostGone;
    FilePickRequest _request;
    std::optional<async::Completer<std::optional<QStringList>>> _pending;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::platform
