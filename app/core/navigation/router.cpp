#include "core/navigation/router.h"

#include <QSet>
#include <QStringDecoder>

namespace trivalo::navigation {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict decoding: a stray "%" or bytes that are not UTF-8 are refused rather than passed on,
// so a screen never receives a half-decoded identifier.
std::optional<QString> percentDecoded(const QString& segment) {
    const QByteArray raw = segment.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes.append(raw[i]);
            continue;
        }
        if (i + 2 >= raw.size()) return std::nullopt;
        const int high = hexValue(raw[i + 1]);
        const int low = hexValue(raw[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Splits "/a/b/" into {"a", "b"}; "/" and "" give no segments.
QStringList pathSegments(QString path) {
    if (path.isEmpty() || path == QLatin1String("/")) return {};
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.split(QLatin1Char('/'));
}

}  // namespace

bool Router::add(const QString& pattern, RouteBuilder builder) {
    if (!pattern.startsWith(QLatin1Char('/'))) return false;
    Entry entry{pattern, {}, std::move(builder)};
    QSet<QString> names;
    for (const QString& part : pathSegments(pattern)) {
        if (part.startsWith(QLatin1Char(':'))) {
            const QString name = part.mid(1);
            if (name.isEmpty() || names.contains(name)) return false;
            names.insert(name);
            entry.segments.push_back({name, true});
        } else {
            if (part.isEmpty()) return false;
            entry.segments.push_back({part, false});
        }
    }
    _entries.push_back(std::move(entry));
    return true;
}

const Router::Entry* Router::find(const QString& location, RouteMatch& match) const {
    QString path = location;
    const qsizetype fragmentAt = path.indexOf(QLatin1Char('#'));
    if (fragmentAt >= 0) path.truncate(fragmentAt);
    const qsizetype queryAt = path.indexOf(QLatin1Char('?'));
    if (queryAt >= 0) {
        match.query = QUrlQuery(path.mid(queryAt + 1));
        path.truncate(queryAt);
    }
    if (path.isEmpty()) path = QStringLiteral("/");
    if (!path.startsWith(QLatin1Char('/'))) return nullptr;
    match.path = path;

    std::vector<QString> decoded;
    for (const QString& raw : pathSegments(path)) {
        auto text = percentDecoded(raw);
        if (!text) return nullptr;
        decoded.push_back(std::move(*text));
    }

    for (const Entry& entry : _entries) {
        if (entry.segments.size() != decoded.size()) continue;
        QMap<QString, QString> parameters;
        bool matches = true;
        for (size_t i = 0; i < decoded.size() && matches; ++i) {
            const Segment& segment = entry.segments[i];
            if (segment.isParameter) {
                matches = !decoded[i].isEmpty();
                parameters.insert(segment.text, decoded[i]);
            } else {
                matches = segment.text == decoded[i];
            }
        }
        if (!matches) continue;
        match.pattern = entry.pattern;
        match.parameters = std::move(parameters);
        return &entry;
    }
    return nullptr;
}

std::optional<RouteMatch> Router::match(const QString& location) const {
    RouteMatch result;
    if (find(location, result) == nullptr) return std::nullopt;
    return result;
}

std::optional<Route> Router::routeFor(const QString& location) const {
    RouteMatch result;
    const Entry* entry = find(location, result);
    if (entry == nullptr || !entry->builder) return std::nullopt;
    return entry->builder(result);
}

}  // namespace trivalo::navigation
