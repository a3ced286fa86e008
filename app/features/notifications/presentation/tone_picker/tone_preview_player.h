#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace trivalo::notifications {

// Plays one tone file once, for a preview. `play` completes once playback has started and throws
// when it cannot start; `finished` follows a file that played to its end (never a stop).
class TonePreviewPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> play(QUrl source) = 0;

signals:
    void finished();
};

// Makes the one player of an open tone picker, at its first preview.
using TonePreviewPlayerFactory = std::function<std::unique_ptr<TonePreviewPlayer>()>;

// The asset a tone's preview plays: "qrc:/audio/call_tones/<id>.wav", the host's own file.
QUrl callToneAsset(const QString& toneId);

}  // namespace trivalo::notifications
