#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace trivalo::media {

// Where one playback reads its video from: in the program the loopback relay, in tests a fake.
class PlaybackSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(double buffered READ buffered NOTIFY bufferedChanged)
public:
    using QObject::QObject;

    virtual QUrl uri() const = 0;
    virtual QVariantMap httpHeaders() const = 0;
    // The fraction of the file already handed to the player, 0..1.
    virtual double buffered() const = 0;
    virtual QCoro::Task<void> close() = 0;

signals:
    void bufferedChanged();
};

// Opens a source for a media path (a quality query included). Throws when it cannot.
class PlaybackOpener {
public:
    virtual ~PlaybackOpener() = default;
    virtual QCoro::Task<std::shared_ptr<PlaybackSource>> open(QString path) = 0;
};

}  // namespace trivalo::media
