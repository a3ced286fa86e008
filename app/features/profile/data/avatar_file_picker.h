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
class DialogAvatarFilePicker : public QObject, public AvatarFilePicker {
    Q_OBJECT
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY nameFiltersChanged)

public:
    explicit DialogAvatarFilePicker(QObject* parent = nullptr);
    ~DialogAvatarFilePicker() override;

    QStringList nameFilters() const;
    QCoro::Task<std::optional<QString>> pickProfileAvatar() override;
    // Any common photo (also bmp, heic, heif) for viewing: the chosen file as it is, unchecked,
    // or none when the user cancels.
    QCoro::Task<std::optional<QString>> pickLocalPhotoForViewing();

    Q_INVOKABLE void choose(const QUrl& file);
    Q_INVOKABLE void cancel();

signals:
    void openRequested();
    void nameFiltersChanged();

private:
    async::Future<std::optional<QString>> open(bool forViewing);
    void finish(std::optional<QString> path);
    bool _forViewing = false;
    std::optional<async::Completer<std::optional<QString>>> _pending;
};

}  // namespace trivalo::profile
