#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace trivalo::dictation {

// One pocketsphinx decoder over an acoustic model, a language model and a dictionary, and the
// end-of-utterance rules: a pause after speech (or before any) and a listening limit, both
// counted in samples, so a recording fed faster than real time ends where it would have live.
// Not thread-safe: one thread uses it at a time.
class PocketsphinxDecoder {
public:
    struct Progress {
        QString words;  // the best hypothesis so far
        bool changed = false;
        bool ended = false;  // the pause or the limit was reached; call end()
    };

    ~PocketsphinxDecoder();

    // The model folder holds "en-us/" (the acoustic model), "en-us.lm.bin" and
    // "cmudict-en-us.dict". None when a file is missing or the decoder refuses them.
    static std::unique_ptr<PocketsphinxDecoder> load(const QString& modelFolder);

    void begin(int64_t pauseSamples, int64_t limitSamples);
    Progress feed(const QByteArray& samples);
    // Ends the utterance and gives its final words (empty when nothing was recognised).
    QString end();
    bool active() const { return _active; }

private:
    struct Decoder;
    explicit PocketsphinxDecoder(std::unique_ptr<Decoder> decoder);
    QString hypothesis() const;

    std::unique_ptr<Decoder> _decoder;
    bool _active = false;
    int64_t _pauseSamples = 0;
    int64_t _limitSamples = 0;
    int64_t _samples = 0;
    int64_t _quietSamples = 0;
    int64_t _samplesSinceHypothesis = 0;
    QString _words;
};

}  // namespace trivalo::dictation
