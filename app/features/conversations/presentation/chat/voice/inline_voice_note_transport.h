#pragma once

#include "base/exception.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// A transport used out of turn: "Fonte local de voz indisponível." (a prepare it cannot take) or
// "Player indisponível." (driving it without a prepared player); "Reprodução de voz interrompida."
// is what a breaking player reports through failed().
class VoiceNoteTransportError : public Exception {
public:
    using Exception::Exception;
};

// One local voice-note file on the computer's audio output. A transport is made, prepared with
// one file, driven and closed once; it is never reused, so nothing of an old note can leak into
// the next one. Its signals are delivered synchronously (direct connections) and stop at close().
class InlineVoiceNoteTransport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the file (an absolute path); completes once it can play.
    virtual QCoro::Task<void> prepare(QString file) = 0;
    virtual QCoro::Task<void> resume() = 0;
    virtual QCoro::Task<void> seek(std::int64_t positionMs) = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
    // Pauses, then answers the position reached after the pause (none when it cannot be read).
    virtual QCoro::Task<std::optional<std::int64_t>> pauseAt() = 0;
    // Releases everything; later calls do nothing.
    virtual QCoro::Task<void> close() = 0;

signals:
    // About five times a second while the file plays.
    void position(std::int64_t positionMs);
    // The file played to its end.
    void ended();
    // Playback broke off ("Reprodução de voz interrompida.").
    void failed(const QString& message);
};

using InlineVoiceNoteTransportFactory = std::function<std::unique_ptr<InlineVoiceNoteTransport>()>;

}  // namespace trivalo::conversations
