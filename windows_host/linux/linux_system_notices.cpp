/*
 * Assembles the notices bridge from a toast presenter on the session bus, a desktop shell and the
 * main window, and answers which language notice texts should follow. Window and clock are passed
 * by reference throughout, so both must outlive the bridge.
 */
#include "linux_system_notices.h"

#include "desktop_entry.h"
#include "freedesktop_toast_platform.h"
#include "linux_notice_shell.h"
#include "notices/toast_presenter.h"
#include "qt_png_probe.h"
#include "system_notices_bridge.h"

#include <QDBusConnection>
#include <QLocale>
#include <QStringList>

namespace trivalo::host {

bool systemLanguageIsPortuguese() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return false;
    // Only the first language counts: a list of en-US then pt-BR gives false. The separator is
    // part of the test, so pt-BR and pt_PT match while a longer code that merely begins with pt
    // does not.
    const QString& first = languages.first();
    return first.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("pt-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("pt_"), Qt::CaseInsensitive);
}

std::unique_ptr<NoticesBridge> makeSystemNotices(platform::BinaryMessenger& messenger, QtNativeWindow& window,
                                                 const Clock& clock) {
    // Caller pictures go to a folder named after the desktop entry in the user's runtime folder.
    auto toasts = std::make_unique<notices::ToastPresenter>(
        window,
        std::make_unique<FreedesktopToastPlatform>(QDBusConnection::sessionBus(), QString::fromLatin1(kDesktopEntryId),
                                                   clock),
        clock, [target = &window](const HostMessage& message) {
            // Posting reports no result, so the presenter is told true every time.
            target->postMessage(message);
            return true;
        });
    return std::make_unique<SystemNoticesBridge>(
        messenger, notices::NoticeEngineParts{window, clock, std::make_unique<LinuxNoticeShell>(window), std::move(toasts),
                                              probePngWithQt, {}, 0});
}

}  // namespace trivalo::host
