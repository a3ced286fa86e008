#pragma once

#include "core/async/completer.h"
#include "core/platform/file_picker.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace trivalo::settings {

// Asks the person for one picture to use as the chat wallpaper: the chosen file's path (empty
// when the chosen entry has no local path), or none when they cancel; it fails with
// platform::FilePickerUnavailable when no dialog can be shown. The gallery picks through this
// interface so that tests can answer for the dialog.
class WallpaperImagePicker {
public:
    virtual ~WallpaperImagePicker() = default;
    virtual async::Future<std::optional<QString>> pickWallpaperImage() = 0;
};

// The picker of this build: one picture from the app's file chooser, among the formats a
// wallpaper is read from. A QObject only to be owned by the gallery it serves.
class PlatformWallpaperImagePicker final : public QObject, public WallpaperImagePicker {
public:
    explicit PlatformWallpaperImagePicker(std::shared_ptr<platform::FilePicker> files, QObject* parent = nullptr);

    // What the dialog offers.
    static QStringList nameFilters();
    async::Future<std::optional<QString>> pickWallpaperImage() override;

private:
    std::shared_ptr<platform::FilePicker> _files;
};

}  // namespace trivalo::settings
