#pragma once

#include "core/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace trivalo::profile {

// Chooses a profile photo: a validated file path, none when the user cancels, or
// AvatarPhotoException when the chosen file is not a usable avatar. Screens pick through this
// interface so that tests can replace the dialog.
class AvatarFilePicker {
public:
    virtual ~AvatarFilePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickProfileAvatar() = 0;
};

// The picker of this build: a QML file dialog bound to this object. `pickProfileAvatar` raises
// `openRequested`; the dialog answers with `choose(url)` or `cancel()`. Only one pick runs at a
// time; a new request cancels the one still open.
class DialogAvatarFilePicker final : public QObject, public AvatarFilePicker {
    Q_OBJECT
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    explicit DialogAvatarFilePicker(QObject* parent = nullptr);
    ~DialogAvatarFilePicker() override;

    QStringList nameFilters() const;
    QCoro::Task<std::optional<QString>> pickProfileAvatar() override;

    Q_INVOKABLE void choose(const QUrl& file);
    Q_INVOKABLE void cancel();

signals:
    void openRequested();

private:
    void finish(std::optional<QString> path);
    std::optional<async::Completer<std::optional<QString>>> _pending;
};

}  // namespace trivalo::profile
