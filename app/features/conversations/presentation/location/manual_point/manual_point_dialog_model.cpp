#include "features/conversations/presentation/location/manual_point/manual_point_dialog_model.h"

#include "base/json_reading.h"

#include <QLocale>
#include <QRegularExpression>

namespace trivalo::conversations {

std::optional<double> typedCoordinate(const QString& text) {
    QString typed = formatting::trimText(text);
    typed.replace(QChar(0x2212), QLatin1Char('-'));
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    // \z rather than $, which would also match before a final line break.
    static const QRegularExpression plainNumber(QStringLiteral("^[-+]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)\\z"));
    if (!plainNumber.match(typed).hasMatch()) return std::nullopt;
    // The pattern leaves only well-formed numbers, so the value is used even where the reader
    // flags it: too small a number reads as 0 (a valid coordinate), too large as infinity, which
    // the point then refuses.
    return QLocale::c().toDouble(typed);
}

std::optional<ChatMapPoint> typedPoint(const QString& latitude, const QString& longitude) {
    return ChatMapPoint::fromCoordinates(typedCoordinate(latitude), typedCoordinate(longitude));
}

void ManualPointDialogModel::setLatitude(const QString& text) {
    if (text == _latitude) return;
    _latitude = text;
    emit latitudeChanged();
}

void ManualPointDialogModel::setLongitude(const QString& text) {
    if (text == _longitude) return;
    _longitude = text;
    emit longitudeChanged();
}

void ManualPointDialogModel::setError(const QString& text) {
    if (text == _error) return;
    _error = text;
    emit errorChanged();
}

void ManualPointDialogModel::start(const QString& pointContent) {
    const std::optional<ChatMapPoint> point = ChatMapPoint::fromMessage(pointContent);
    setLatitude(point ? point->lat() : QString());
    setLongitude(point ? point->lon() : QString());
    setError(QString());
}

QString ManualPointDialogModel::submit() {
    const std::optional<ChatMapPoint> point = typedPoint(_latitude, _longitude);
    if (!point) {
        setError(rangeError);
        return QString();
    }
    setError(QString());
    return point->content();
}

}  // namespace trivalo::conversations
