#pragma once

#include "toast_presenter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host::notices {

// Every toast of this application carries this group, so a new run can sweep an old run's away.
inline constexpr std::u16string_view kToastGroup = u"communication";

// Receives the argument of a clicked toast or button. Called from whatever thread the desktop's
// service delivers on; it must stay cheap and never call back into the platform.
using ToastActivationSink = std::function<void(const std::u16string& argument)>;

struct ToastButton {
    std::u16string label;
    std::u16string argument;  // the toast's key, a slash and a verb
};

// A caller picture written into the avatar folder for a toast to show.
struct AvatarFile {
    std::u16string name;  // the file's name inside the avatar folder
    std::u16string uri;   // how a toast refers to it: a file URL, or a path where the service takes one
};

// Everything one toast shows. A toast whose tag and group match a shown one replaces it.
struct ToastContent {
    std::u16string key;  // the launch argument (a click on the toast itself)
    std::u16string tag;  // the first 16 characters of the key
    std::u16string group{kToastGroup};
    std::u16string title;
    std::u16string body;
    std::vector<ToastButton> buttons;  // in the order they show
    bool isCall = false;
    bool silent = false;          // no sound of the notification service (a call rings by itself)
    int64_t expiresAt = 0;        // notice time (ms since 1970) when the toast is withdrawn
    std::optional<AvatarFile> avatar;
    bool suppressPopup = false;   // replace in the notification list without showing it again
};

// The desktop's notification service, as the toast presenter needs it. Everything but the
// activation sink runs on the main window's thread; nothing may block on another process.
class ToastPlatform {
public:
    virtual ~ToastPlatform() = default;

    // Starts the activation path under `appName`. The presenter asks again at its next need until
    // it succeeds once; false leaves toasts unknown meanwhile (the notices go to balloons).
    virtual bool start(const std::u16string& appName, ToastActivationSink sink) = 0;
    // Whether the user lets this application's toasts show, as far as the service says now.
    virtual ToastSetting setting() = 0;
    // Shows `content`, or replaces the toast with the same tag and group; false when it failed.
    virtual bool show(const ToastContent& content) = 0;
    // Withdraws the toast with `tag` from the screen; unknown tags are ignored.
    virtual void hide(const std::u16string& tag) = 0;
    // Removes the toast with `tag` in `group` from the service's history; errors are ignored.
    virtual void removeFromHistory(const std::u16string& tag, const std::u16string& group) = 0;
    // Removes every toast of `group` this application left in the history, an earlier run's too.
    virtual void removeGroup(const std::u16string& group) = 0;

    // Makes the caller pictures' folder ready; false when there is none the user alone controls
    // (toasts then show without pictures).
    virtual bool prepareAvatarFolder() = 0;
    // The names of the plain files in the avatar folder (no folders, links or reparse points).
    virtual std::vector<std::u16string> avatarFolderFiles() = 0;
    // Creates `name` in the avatar folder, failing when it exists, readable by the user only, and
    // writes `bytes`; none on any failure, leaving no file behind.
    virtual std::optional<AvatarFile> createAvatarFile(const std::u16string& name,
                                                       const std::vector<std::uint8_t>& bytes) = 0;
    // Deletes `name` from the avatar folder; a missing file is no error.
    virtual void deleteAvatarFile(const std::u16string& name) = 0;
};

}  // namespace trivalo::host::notices
