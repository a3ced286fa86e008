/*
 * Wraps the pocketsphinx C API for one utterance at a time: load() builds the decoder, begin()
 * resets the counters, feed() decodes chunks and reports progress, and end() closes the utterance
 * and reads its final words. The active flag mirrors whether the library has an utterance open,
 * and the calls that depend on one check it first.
 */
#include "features/dictation/data/pocketsphinx_decoder.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>

namespace trivalo::dictation {

namespace {

// Asking for the best path after every chunk would cost more than decoding it; a few times a
// second is enough for the words on screen.
constexpr int64_t hypothesisEverySamples = 16000 / 4;

}  // namespace

// Owns both C handles. Either may still be null, so load() can return at any step and leave the
// release to this destructor.
struct PocketsphinxDecoder::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    ~Decoder() {
        if (decoder != nullptr) ps_free(decoder);
        if (config != nullptr) cmd_ln_free_r(config);
    }
};

PocketsphinxDecoder::PocketsphinxDecoder(std::unique_ptr<Decoder> decoder) : _decoder(std::move(decoder)) {}

// Runs before the members are destroyed, so the handle is still valid for closing an open
// utterance.
PocketsphinxDecoder::~PocketsphinxDecoder() {
    if (_active) ps_end_utt(_decoder->decoder);
}

std::unique_ptr<PocketsphinxDecoder> PocketsphinxDecoder::load(const QString& modelFolder) {
    const QDir folder(modelFolder);
    const QByteArray acoustic = QFile::encodeName(folder.filePath(QStringLiteral("en-us")));
    const QByteArray language = QFile::encodeName(folder.filePath(QStringLiteral("en-us.lm.bin")));
    const QByteArray dictionary = QFile::encodeName(folder.filePath(QStringLiteral("cmudict-en-us.dict")));
    if (!QFileInfo(QString::fromLocal8Bit(acoustic)).isDir() || !QFileInfo::exists(QString::fromLocal8Bit(language)) ||
        !QFileInfo::exists(QString::fromLocal8Bit(dictionary))) {
        return nullptr;
    }
    auto decoder = std::make_unique<Decoder>();
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                                  "-dict", dictionary.constData(), "-samprate", "16000", "-logfn", "/dev/null",
                                  static_cast<char*>(nullptr));
    if (decoder->config == nullptr) return nullptr;
    decoder->decoder = ps_init(decoder->config);
    if (decoder->decoder == nullptr) return nullptr;
    return std::unique_ptr<PocketsphinxDecoder>(new PocketsphinxDecoder(std::move(decoder)));
}

void PocketsphinxDecoder::begin(int64_t pauseSamples, int64_t limitSamples) {
    if (_active) ps_end_utt(_decoder->decoder);
    // Zero means success. After a failed start the decoder stays inactive, and feed() answers with
    // empty progress that never ends.
    _active = ps_start_utt(_decoder->decoder) == 0;
    _pauseSamples = pauseSamples;
    _limitSamples = limitSamples;
    _samples = 0;
    _quietSamples = 0;
    _samplesSinceHypothesis = 0;
    _words.clear();
}

QString PocketsphinxDecoder::hypothesis() const {
    int32 score = 0;
    const char* words = ps_get_hyp(_decoder->decoder, &score);
    return words == nullptr ? QString() : QString::fromUtf8(words).trimmed();
}

PocketsphinxDecoder::Progress PocketsphinxDecoder::feed(const QByteArray& samples) {
    Progress progress;
    if (!_active) return progress;
    // Samples are 16 bits, so two bytes each; an odd last byte is ignored.
    const auto count = static_cast<int64_t>(samples.size() / 2);
    if (count > 0) {
        ps_process_raw(_decoder->decoder, reinterpret_cast<const int16*>(samples.constData()), static_cast<size_t>(count),
                       FALSE, FALSE);
    }
    _samples += count;
    _samplesSinceHypothesis += count;
    // Any speech restarts the pause. With a pause of 64000 samples and chunks of 1600, it takes 40
    // quiet chunks in a row to end the utterance.
    _quietSamples = ps_get_in_speech(_decoder->decoder) ? 0 : _quietSamples + count;
    // With chunks of 1600 samples the count goes 1600, 3200, 4800, so the third chunk passes 4000
    // and refreshes the words. Chunks in between repeat the old words and report no change.
    if (_samplesSinceHypothesis >= hypothesisEverySamples) {
        _samplesSinceHypothesis = 0;
        const QString words = hypothesis();
        progress.changed = words != _words;
        _words = words;
    }
    progress.words = _words;
    progress.ended = _quietSamples >= _pauseSamples || _samples >= _limitSamples;
    return progress;
}

QString PocketsphinxDecoder::end() {
    // A repeated call gives the same final words again.
    if (!_active) return _words;
    ps_end_utt(_decoder->decoder);
    _active = false;
    _words = hypothesis();
    return _words;
}

}  // namespace trivalo::dictation
