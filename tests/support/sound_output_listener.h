/*
 * Runs `parecord` against the private server and counts loud samples in the raw file it writes.
 * The constructor starts the recorder and gives it half a second to settle; samplesHeardAbove ends
 * the recording, so it serves one measurement per listener.
 */
#pragma once

#include "support/private_sound_server.h"
#include "support/task_waiting.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace trivalo::testing {

// Records what reaches a private sound server's default output ("speaker") from construction on.
class SoundOutputListener {
public:
    explicit SoundOutputListener(const PrivateSoundServer& server) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server.serverAddress());
        _listener.setProcessEnvironment(env);
        _listener.start(QStringLiteral("parecord"), {"--device=speaker.monitor", "--raw", "--format=s16le",
                                                     "--channels=1", "--rate=8000", "--latency-msec=20", _heard});
        _listener.waitForStarted(5'000);
        // Listening before anything plays.
        waitUntil([] { return false; }, std::chrono::milliseconds(500));
    }
    ~SoundOutputListener() { stop(); }

    // Stops listening; the samples heard louder than `level` (of 32,768).
    int samplesHeardAbove(int level) {
        // The condition never holds, so this spends the full half second running events, letting
        // sound still in the pipeline reach the file.
        waitUntil([] { return false; }, std::chrono::milliseconds(500));
        stop();
        QFile recorded(_heard);
        if (!recorded.open(QIODevice::ReadOnly)) return 0;
        const QByteArray bytes = recorded.readAll();
        int loud = 0;
        // Two bytes make one little-endian sample: 0x00 0xC0 is 0xC000, or -16384, which counts as
        // 16384. A trailing odd byte is ignored. At 8000 samples a second, 4000 loud ones are half
        // a second.
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                          (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
            if (std::abs(sample) > level) ++loud;
        }
        return loud;
    }

private:
    void stop() {
        if (_listener.state() == QProcess::NotRunning) return;
        _listener.terminate();
        _listener.waitForFinished(5'000);
    }

    QTemporaryDir _dir;
    // Built from `_dir`, which must therefore be declared first.
    QString _heard = _dir.filePath(QStringLiteral("heard.raw"));
    QProcess _listener;
};

}  // namespace trivalo::testing
