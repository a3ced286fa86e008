/*
 * Connects microphone, decoder and listener across two threads. Public calls, input callbacks and
 * listener callbacks belong to the event loop; loading and decoding are queued to a worker object
 * on the decoding thread, which runs them in order and posts its answers back. Each answer carries
 * the session number it was made for, and raising that number is how a cancelled or replaced
 * session's late words are discarded.
 */
#include "features/dictation/data/pocketsphinx_recognizer.h"

#include "features/dictation/data/pocketsphinx_decoder.h"

#include "core/async/completer.h"


namespace trivalo::dictation {

namespace {

// Multiplies before dividing, so parts of a second count: 4000 ms at 16000 samples a second gives
// 64000.
int64_t samplesIn(std::chrono::milliseconds duration) {
    return duration.count() * SpeechAudioInput::sampleRate / 1000;
}

}  // namespace

QString PocketsphinxRecognizer::defaultModelFolder() { return QStringLiteral("/usr/share/pocketsphinx/model/en-us"); }

bool PocketsphinxRecognizer::understands(const QString& localeId) {
    // Cuts at the first hyphen, then at the first underscore: "en_GB" passes the first step whole
    // and becomes "en" in the second.
    const QString language = localeId.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    return language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

PocketsphinxRecognizer::PocketsphinxRecognizer(std::unique_ptr<SpeechAudioInput> input, QString modelFolder)
    : _input(std::move(input)), _modelFolder(std::move(modelFolder)) {
    _thread.setObjectName(QStringLiteral("speech-decoder"));
    _worker = new QObject;
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.start();
}

PocketsphinxRecognizer::~PocketsphinxRecognizer() {
    // Stopped first so that no further chunks are queued while the thread is wound up.
    if (_input != nullptr) _input->stop();
    _thread.quit();
    _thread.wait();
    // The thread is gone: the decoder can be released here.
    _decoder.reset();
}

// Every job runs on the decoding thread, which the destructor ends before the object goes: a
// job may therefore use `this`, and its answers posted back are dropped with the object.
void PocketsphinxRecognizer::decode(std::function<void(PocketsphinxDecoder&)> work) {
    QMetaObject::invokeMethod(
        _worker,
        [this, work = std::move(work)] {
            if (_decoder != nullptr) work(*_decoder);
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> PocketsphinxRecognizer::initialize(SpeechListener& listener) {
    _listener = &listener;
    if (_input == nullptr || !_input->available()) co_return false;
    if (!_loaded) {
        // Loading the language model takes a second or more: off the event loop, once.
        async::Completer<bool> loaded;
        QMetaObject::invokeMethod(
            _worker,
            [this, loaded, folder = _modelFolder] {
                if (_decoder == nullptr) _decoder = PocketsphinxDecoder::load(folder);
                const bool ok = _decoder != nullptr;
                // Posted back so the waiting coroutine resumes on the event loop and not on the
                // decoding thread.
                QMetaObject::invokeMethod(
                    this, [loaded, ok]() mutable { loaded.complete(ok); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        const bool ok = co_await loaded.future();
        // A failed load is remembered as well, so later calls answer false without trying again.
        _loaded = ok;
    }
    co_return *_loaded;
}

QCoro::Task<void> PocketsphinxRecognizer::listen(ListenOptions options) {
    if (_listener == nullptr || !_loaded.value_or(false)) {
        if (_listener != nullptr) _listener->onSpeechError(QStringLiteral("error_recognizer_unavailable"));
        co_return;
    }
    if (!understands(options.localeId)) {
        _listener->onSpeechError(QStringLiteral("error_language_not_supported"));
        co_return;
    }
    if (_listening) endListening();
    ++_session;
    const int64_t pause = samplesIn(options.pauseFor);
    const int64_t limit = samplesIn(options.listenFor);
    // Queued before the input starts, so it runs ahead of the first chunk.
    decode([pause, limit](PocketsphinxDecoder& decoder) { decoder.begin(pause, limit); });
    if (!_input->start(*this)) {
        // Undoes the queued begin: the decoder's utterance is closed and the session number
        // retired.
        ++_session;
        decode([](PocketsphinxDecoder& decoder) { decoder.end(); });
        _listener->onSpeechError(QStringLiteral("error_audio"));
        co_return;
    }
    _listening = true;
    _listener->onSpeechStatus(QStringLiteral("listening"));
}

void PocketsphinxRecognizer::onSamples(const QByteArray& samples) {
    if (!_listening) return;
    const uint64_t session = _session;
    decode([this, session, samples](PocketsphinxDecoder& decoder) {
        // Chunks queued behind the one that ended the utterance are skipped here.
        if (!decoder.active()) return;
        const PocketsphinxDecoder::Progress progress = decoder.feed(samples);
        if (!progress.changed && !progress.ended) return;
        const QString words = progress.ended ? decoder.end() : progress.words;
        const bool final = progress.ended;
        QMetaObject::invokeMethod(
            this, [this, session, words, final] { heard(session, words, final); }, Qt::QueuedConnection);
    });
}

void PocketsphinxRecognizer::onInputFailed() {
    if (!_listening) return;
    endListening();
    ++_session;
    decode([](PocketsphinxDecoder& decoder) { decoder.end(); });
    if (_listener != nullptr) _listener->onSpeechError(QStringLiteral("error_audio"));
}

void PocketsphinxRecognizer::heard(uint64_t session, const QString& words, bool final) {
    // If session 3 posted words and cancel() has since moved the number to 4, they stop here.
    if (session != _session || _listener == nullptr) return;
    // The input is stopped before the listener hears of the end, so whatever it does in response
    // finds listening already over.
    if (final) endListening();
    _listener->onSpeechResult(words, final);
    if (final) _listener->onSpeechStatus(QStringLiteral("done"));
}

void PocketsphinxRecognizer::endListening() {
    _listening = false;
    _input->stop();
}

QCoro::Task<void> PocketsphinxRecognizer::stop() {
    if (!_listening) co_return;
    endListening();
    // The number is left unchanged, unlike in cancel(), because the final words must still pass
    // the check in heard().
    const uint64_t session = _session;
    // Queued behind every chunk already heard, so the final words include them.
    decode([this, session](PocketsphinxDecoder& decoder) {
        // A pause or the limit has already ended the utterance, and its final words are on their
        // way.
        if (!decoder.active()) return;
        const QString words = decoder.end();
        QMetaObject::invokeMethod(
            this, [this, session, words] { heard(session, words, true); }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> PocketsphinxRecognizer::cancel() {
    if (_listening) endListening();
    // Raised even when not listening, since stop() may have left final words in transit.
    ++_session;
    decode([](PocketsphinxDecoder& decoder) {
        if (decoder.active()) decoder.end();
    });
    co_return;
}

}  // namespace trivalo::dictation
