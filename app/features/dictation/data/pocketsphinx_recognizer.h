#pragma once

#include "features/dictation/application/speech_recognizer.h"
#include "features/dictation/data/speech_audio_input.h"

#include <QObject>
#include <QThread>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::dictation {

class PocketsphinxDecoder;

// Speech recognition on this machine: pocketsphinx's US English model, decoding on a thread of
// its own so the interface never waits for it. Only English locales are understood.
class PocketsphinxRecognizer final : public QObject, public SpeechRecognizer, private SpeechAudioSink {
    Q_OBJECT

public:
    static QString defaultModelFolder();
    // "en", "en-US", "en_GB"…: the language part of the tag is English.
    static bool understands(const QString& localeId);

    explicit PocketsphinxRecognizer(std::unique_ptr<SpeechAudioInput> input,
                                    QString modelFolder = defaultModelFolder());
    ~PocketsphinxRecognizer() override;

    QCoro::Task<bool> initialize(SpeechListener& listener) override;
    QCoro::Task<void> listen(ListenOptions options) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> cancel() override;

private:
    void onSamples(const QByteArray& samples) override;
    void onInputFailed() override;
    // Runs `work` on the decoding thread.
    void decode(std::function<void(PocketsphinxDecoder&)> work);
    // What the decoding thread heard, back on the event loop; stale sessions are dropped.
    void heard(uint64_t session, const QString& words, bool final);
    void endListening();

    std::unique_ptr<SpeechAudioInput> _input;
    QString _modelFolder;
    QThread _thread;
    QObject* _worker = nullptr;                     // lives on _thread
    std::unique_ptr<PocketsphinxDecoder> _decoder;  // used only on _thread
    std::optional<bool> _loaded;
    SpeechListener* _listener = nullptr;
    uint64_t _session = 0;
    bool _listening = false;
};

}  // namespace trivalo::dictation
