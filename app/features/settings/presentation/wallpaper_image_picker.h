#pragma once

#include "core/async/completer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::settings {

// Asks the person for one picture to use as the chat wallpaper: the chosen file's path (empty
// when the chosen entry has no local path), or none when they cancel. The gallery picks through
// this interface so that tests can answer for the dialog.
class WallpaperImagePicker {
public:
    virtual ~WallpaperImagePicker() = default;
    virtual async::Future<std::optional<QString>> pickWallpaperImage() = 0;
};

// The picker of this build: a QML file dialog bound to this object. A pick raises
// `openRequested`; the dialog answers with `choose(url)` or `cancel()`. A new pick cancels the
// one still open, and so does the picker's end.
class DialogWallpaperImagePicker : public QObject, public WallpaperImagePicker {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the wallpaper gallery")
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    explicit DialogWallpaperImagePicker(QObject* parent = nullptr);
    ~DialogWallpaperImagePicker() override;

    QStringList nameFilters() const;
    async::Future<std::optional<QString>> pickWallpaperImage() override;

    Q_INVOKABLE void choose(const QUrl& file);
    Q_INVOKABLE void cancel();

signals:
    void openRequested();

private:
    void finish(std::optional<QString> path);
    std::optional<async::Completer<std::optional<QString>>> _pending;
};

}  // namespace trivalo::settings
