#include "linux_system_notices.h"

#include <QLocale>
#include <QStringList>

namespace trivalo::host {

bool systemLanguageIsPortuguese() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return false;
    const QString& first = languages.first();
    return first.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("pt-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("pt_"), Qt::CaseInsensitive);
}

std::unique_ptr<NoticesBridge> makeSystemNotices(platform::BinaryMessenger&, QtNativeWindow&, const Clock&) {
    return nullptr;
}

}  // namespace trivalo::host
