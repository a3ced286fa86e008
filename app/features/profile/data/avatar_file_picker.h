#pragma once

#include "core/platform/file_picker.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace trivalo::profile {

// Chooses a profile photo: a validated file path, none when the user cancels, or
// AvatarPhotoException when the chosen file is not a usable avatar (or
// platform::FilePickerUnavailable when no dialog can be shown). Screens pick through this
// interface so that tests can replace the dialog.
class AvatarFilePicker {
public:
    virtual ~AvatarFilePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickProfileAvatar() = 0;
};

// The picker of this build: one file from the app's file chooser, offered among the types a
// profile photo may have.
class PlatformAvatarFilePicker : public AvatarFilePicker {
public:
    explicit PlatformAvatarFilePicker(std::shared_ptr<platform::FilePicker> files);

    QCoro::Task<std::optional<QString>> pickProfileAvatar() override;
    // Any common photo (also bmp, heic, heif) for viewing: the chosen file as it is, unchecked,
    // or none when the user cancels.
    QCoro::Task<std::optional<QString>> pickLocalPhotoForViewing();

    // What each pick offers.
    static QStringList profilePhotoFilters();
    static QStringList viewingFilters();

private:
    QCoro::Task<std::optional<QString>> pickOne(QStringList filters);
    std::shared_ptr<platform::FilePicker> _files;
};

}  // namespace trivalo::profile
