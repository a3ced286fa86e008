/*
 * Picks the map tile template and turns it into one URL per tile. fromValues takes the configured
 * text, or builds a template under the API base address, and tests it as a filled-in URL. A
 * refused template leaves urlTemplate empty, which tileUrl passes on as an empty URL.
 */
#include "core/config/map_tile_settings.h"

#include <QtDebug>

namespace trivalo::config {

namespace {

const QString defaultAttribution = QStringLiteral("https://www.openstreetmap.org/copyright");

QString textOf(const QVariantMap& values, const QString& key) {
    // A value of another type, such as a number, counts as not given, just like an absent key or
    // blank text.
    const QVariant value = values.value(key);
    return value.metaType().id() == QMetaType::QString ? value.toString().trimmed() : QString();
}

// Plain http would show the whole network which area the user is looking at.
bool acceptableAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

QString fill(QString urlTemplate, int z, int x, int y) {
    // The template is a by-value copy, so the caller's text stays intact. With z=3, x=4, y=2,
    // "/tiles/{z}/{x}/{y}.png" becomes "/tiles/3/4/2.png".
    return urlTemplate.replace(QLatin1String("{z}"), QString::number(z))
        .replace(QLatin1String("{x}"), QString::number(x))
        .replace(QLatin1String("{y}"), QString::number(y));
}

}  // namespace

MapTileSettings MapTileSettings::fromValues(const QVariantMap& values, const AppEnvironment& environment) {
    MapTileSettings settings;
    QString urlTemplate = textOf(values, QStringLiteral("MAP_TILE_URL"));
    if (urlTemplate.isEmpty()) {
        QString base = environment.apiBaseUrl.toString();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        urlTemplate = base + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    }
    const bool placeholders = urlTemplate.contains(QLatin1String("{z}")) && urlTemplate.contains(QLatin1String("{x}"))
                              && urlTemplate.contains(QLatin1String("{y}"));
    // Raw braces are not valid in a URL, so strict parsing needs a filled-in template; tile 0/0/0
    // serves as the sample.
    if (placeholders && acceptableAddress(QUrl(fill(urlTemplate, 0, 0, 0), QUrl::StrictMode))) {
        settings.urlTemplate = urlTemplate;
    } else {
        qWarning() << "the map tile address is refused, maps will show no tiles:" << urlTemplate;
    }
    const QString attribution = textOf(values, QStringLiteral("MAP_ATTRIBUTION_URL"));
    settings.attributionUrl = QUrl(attribution.isEmpty() ? defaultAttribution : attribution);
    return settings;
}

QUrl tileUrl(const QString& urlTemplate, int z, int x, int y) {
    if (urlTemplate.isEmpty()) return {};
    return QUrl(fill(urlTemplate, z, x, y), QUrl::StrictMode);
}

}  // namespace trivalo::config
