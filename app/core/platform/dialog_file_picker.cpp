/*
 * Turns a file pick into an awaited answer: pickFiles opens a pick by filling _pending, the view
 * learns of it through the published properties, and accept, reject or dialogFailed settles it. At
 * most one pick is open at a time, and _pending holds its completer for just that long. Each way
 * of ending a pick empties _pending before completing it, so a second answer finds nothing to
 * settle.
 */
#include "core/platform/dialog_file_picker.h"

#include <QDebug>
#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>

namespace trivalo::platform {

DialogFilePicker::DialogFilePicker(FileDialogSupport support, QObject* parent)
    : QObject(parent), _support(std::move(support)) {
    _changes.start();
}

DialogFilePicker::~DialogFilePicker() {
    QObject::disconnect(_hostGone);
    // Nothing is published here, but the waiting caller still gets the answer of a cancelled pick.
    if (_pending) {
        auto pending = std::move(*_pending);
        _pending.reset();
        pending.complete(std::nullopt);
    }
}

QUrl DialogFilePicker::startFolder() const {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

void DialogFilePicker::setHost(QQuickItem* host) {
    if (_host == host) return;
    QObject::disconnect(_hostGone);
    finish(std::nullopt);
    _host = host;
    // A dialog whose view went would never answer.
    if (host) _hostGone = connect(host, &QObject::destroyed, this, [this] { finish(std::nullopt); });
}

std::optional<QString> DialogFilePicker::whyUnavailable() {
    if (!_host || !_host->window()) return QStringLiteral("no window shows the file dialog");
    QQmlEngine* engine = qmlEngine(_host);
    if (!engine) return QStringLiteral("the file dialog's view has no QML engine");
    return _support.whyUnavailable(*engine);
}

QCoro::Task<std::optional<QStringList>> DialogFilePicker::pickFiles(FilePickRequest request) {
    // The open pick is cancelled even when the new one then fails for want of a dialog.
    finish(std::nullopt);
    if (const std::optional<QString> why = whyUnavailable()) {
        qWarning().noquote() << "file picker: no file dialog can be shown:" << *why;
        throw FilePickerUnavailable();
    }
    _request = std::move(request);
    _pending.emplace();
    // Taken before publishing, since a view that reacts at once may settle the pick and empty
    // _pending.
    const async::Future<std::optional<QStringList>> answer = _pending->future();
    _changes.publish();
    co_return co_await answer;
}

void DialogFilePicker::accept(const QList<QUrl>& files) {
    QStringList paths;
    // A URL that is not a local file keeps its place as an empty path, so one local and one remote
    // file give two entries.
    for (const QUrl& file : files) paths.append(file.isLocalFile() ? file.toLocalFile() : QString());
    finish(std::move(paths));
}

void DialogFilePicker::reject() { finish(std::nullopt); }

void DialogFilePicker::dialogFailed(const QString& why) {
    if (!_pending) return;
    qWarning().noquote() << "file picker: the file dialog did not load:" << why;
    auto pending = std::move(*_pending);
    _pending.reset();
    _changes.publish();
    pending.completeError(std::make_exception_ptr(FilePickerUnavailable()));
}

void DialogFilePicker::finish(std::optional<QStringList> paths) {
    if (!_pending) return;
    // Moved out first, because code that runs on completion may start a pick, which fills _pending
    // again.
    auto pending = std::move(*_pending);
    _pending.reset();
    // The dialog goes first, so the next pick gets a dialog of its own.
    _changes.publish();
    pending.complete(std::move(paths));
}

}  // namespace trivalo::platform
