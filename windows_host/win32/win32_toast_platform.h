#pragma once

#include "notices/toast_platform.h"
#include "toast_activator.h"
#include "winrt_notices.h"

#include <windows.h>

#include <map>
#include <string>

namespace trivalo::host::win32 {

// Windows toasts for the toast presenter: the activation server under this application's user
// model id, its notifier and action-center history, the toast XML built node by node, and the
// caller pictures as temporary files in a folder of the user's temporary folder.
class Win32ToastPlatform final : public notices::ToastPlatform {
public:
    Win32ToastPlatform();
    // Releases the notifier, then stops the activation server.
    ~Win32ToastPlatform() override;
    Win32ToastPlatform(const Win32ToastPlatform&) = delete;
    Win32ToastPlatform& operator=(const Win32ToastPlatform&) = delete;

    bool start(const std::u16string& appName, notices::ToastActivationSink sink) override;
    notices::ToastSetting setting() override;
    bool show(const notices::ToastContent& content) override;
    void hide(const std::u16string& tag) override;
    void removeFromHistory(const std::u16string& tag, const std::u16string& group) override;
    void removeGroup(const std::u16string& group) override;

    bool prepareAvatarFolder() override;
    std::vector<std::u16string> avatarFolderFiles() override;
    std::optional<notices::AvatarFile> createAvatarFile(const std::u16string& name,
                                                        const std::vector<std::uint8_t>& bytes) override;
    void deleteAvatarFile(const std::u16string& name) override;

private:
    Microsoft::WRL::ComPtr<rt::IToastNotificationHistory> history();
    // A file name inside the avatar folder; empty when there is no folder or the name would leave it.
    std::wstring avatarPath(const std::u16string& name) const;

    ToastActivator _activator;
    std::wstring _aumid;
    Microsoft::WRL::ComPtr<rt::IToastNotifier> _notifier;
    std::wstring _avatarFolder;
    // The toast last shown under each tag: hiding one needs the object Windows was given.
    std::map<std::u16string, Microsoft::WRL::ComPtr<rt::IToastNotification>> _shown;
};

// A notice time (ms since 1970) as a Windows date-time (100 ns units since 1601).
constexpr INT64 windowsDateTime(int64_t unixMs) { return unixMs * 10000 + 116444736000000000LL; }

}  // namespace trivalo::host::win32
