#pragma once

#include "features/conversations/domain/chat_map_point.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::conversations {

// One typed coordinate: trimmed, the minus sign and a decimal comma read as "-" and ".", then a
// plain decimal number (no exponent, no inner spaces, no thousands separators); none otherwise.
std::optional<double> typedCoordinate(const QString& text);

// The point the two fields give, or none when either is no number or the point is out of range.
std::optional<ChatMapPoint> typedPoint(const QString& latitude, const QString& longitude);

// The typed-coordinates dialog: two fields that start from the selected point, and a submit that
// gives that point's message text or shows why it cannot.
class ManualPointDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latitude READ latitude WRITE setLatitude NOTIFY latitudeChanged)
    Q_PROPERTY(QString longitude READ longitude WRITE setLongitude NOTIFY longitudeChanged)
    // The Portuguese text of the error for the translator, "" while there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static inline const QString rangeError =
        QStringLiteral(QT_TR_NOOP("Informe uma latitude entre −90 e 90 e uma longitude entre −180 e 180."));

    explicit ManualPointDialogModel(QObject* parent = nullptr) : QObject(parent) {}

    const QString& latitude() const { return _latitude; }
    const QString& longitude() const { return _longitude; }
    const QString& error() const { return _error; }
    void setLatitude(const QString& text);
    void setLongitude(const QString& text);

    // Fills the fields from the selected point's message text (six decimals), or empties them
    // when it is none; no error.
    Q_INVOKABLE void start(const QString& pointContent);
    // The typed point's message text, or "" with the error shown and the fields kept.
    Q_INVOKABLE QString submit();

signals:
    void latitudeChanged();
    void longitudeChanged();
    void errorChanged();

private:
    void setError(const QString& text);

    QString _latitude;
    QString _longitude;
    QString _error;
};

}  // namespace trivalo::conversations
