#include "linux_system_notices.h"

#include "freedesktop_toast_platform.h"
#include "linux_notice_shell.h"
#include "notices/png_probe.h"
#include "notices/toast_presenter.h"
#include "system_notices_bridge.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QStringList>

namespace trivalo::host {

namespace {

// The caller picture as Qt's PNG reader sees it. A size beyond the largest picture shown is
// reported without decoding: a small file may claim a huge canvas.
std::optional<notices::PngImageInfo> probePng(std::span<const std::uint8_t> png) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return std::nullopt;
    notices::PngImageInfo info;
    info.frameCount = reader.imageCount();
    const QSize size = reader.size();
    info.width = size.width();
    info.height = size.height();
    if (info.width < 1 || info.height < 1 || info.width > 96 || info.height > 96) return info;
    const QImage image = reader.read();
    info.pixelsReadable = !image.isNull() && !image.convertToFormat(QImage::Format_ARGB32).isNull();
    return info;
}

}  // namespace

bool systemLanguageIsPortuguese() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return false;
    const QString& first = languages.first();
    return first.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("pt-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("pt_"), Qt::CaseInsensitive);
}

std::unique_ptr<NoticesBridge> makeSystemNotices(platform::BinaryMessenger& messenger, QtNativeWindow& window,
                                                 const Clock& clock) {
    auto toasts = std::make_unique<notices::ToastPresenter>(
        window, std::make_unique<FreedesktopToastPlatform>(QDBusConnection::sessionBus(), QStringLiteral("trivalo"), clock),
        clock, [target = &window](const HostMessage& message) {
            target->postMessage(message);
            return true;
        });
    return std::make_unique<SystemNoticesBridge>(
        messenger, notices::NoticeEngineParts{window, clock, std::make_unique<LinuxNoticeShell>(window), std::move(toasts),
                                              probePng, {}, 0});
}

}  // namespace trivalo::host
