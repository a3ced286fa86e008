/*
 * Runs one utterance as a shared record whose result can be completed once, by recogniser
 * callbacks, a cancel, a finish or a timer. transcribe() creates the record, starts the recogniser
 * and waits for that result; whichever way it ends, the same coroutine then cancels the recogniser
 * and frees the slot. The other methods only complete the result or mark the record as closing.
 */
#include "features/dictation/application/system_voice_dictation.h"

namespace trivalo::dictation {

struct SystemVoiceDictation::Utterance {
    async::Completer<std::optional<QString>> result;
    async::Future<void> startup = async::Future<void>::ready();
    QString text;
    bool closing = false;

    bool done() const { return result.isCompleted(); }
};

namespace {

std::exception_ptr failureOf(DictationFailure failure) {
    return std::make_exception_ptr(VoiceDictationException(failure));
}

// Completes when `future` does or when `limit` has passed, whichever comes first; never fails.
QCoro::Task<void> settledOrAfter(async::Clock& clock, async::Future<std::optional<QString>> future,
                                 std::chrono::milliseconds limit) {
    // Shared by both callbacks: the later one may run after this coroutine has ended, and then
    // finds the gate already completed.
    const auto gate = std::make_shared<async::Completer<void>>();
    const auto open = [gate] {
        if (!gate->isCompleted()) gate->complete();
    };
    future.then([open](const std::optional<QString>&) { open(); }, [open](std::exception_ptr) { open(); });
    const auto timer = clock.createTimer(limit, open);
    co_await gate->future();
}

}  // namespace

SystemVoiceDictation::SystemVoiceDictation(SpeechRecognizer& recognizer, async::Clock& clock)
    : _recognizer(recognizer), _clock(clock) {}

SystemVoiceDictation::~SystemVoiceDictation() = default;

SystemVoiceDictation::Utterance* SystemVoiceDictation::open() const {
    return _current != nullptr && !_current->done() ? _current.get() : nullptr;
}

void SystemVoiceDictation::complete(Utterance& utterance) {
    if (utterance.done()) return;
    utterance.result.complete(utterance.text.isEmpty() ? std::nullopt : std::optional<QString>(utterance.text));
}

void SystemVoiceDictation::fail(Utterance& utterance, std::exception_ptr error) {
    if (!utterance.done()) utterance.result.completeError(std::move(error));
}

QCoro::Task<std::optional<QString>> SystemVoiceDictation::transcribe(QString localeId) {
    if (_current != nullptr) throw VoiceDictationException(DictationFailure::busy);
    auto utterance = std::make_shared<Utterance>();
    // Set before start() runs, because the recogniser may report an error from inside listen() and
    // open() has to find the utterance by then.
    _current = utterance;
    utterance->startup = async::toFuture(start(utterance, std::move(localeId)));
    // Listening that never ends must not keep the one utterance of the process forever.
    auto limit = _clock.createTimer(utteranceLimit, [utterance] {
        fail(*utterance, std::make_exception_ptr(Exception(QStringLiteral("Dictation took too long."))));
    });

    std::optional<QString> text;
    // Kept for later, since C++ allows no co_await inside a catch block and the recogniser must be
    // cancelled on failure too.
    std::exception_ptr failure;
    try {
        text = co_await utterance->result.future();
    } catch (...) {
        failure = std::current_exception();
    }
    limit.reset();
    // A start() still waiting for initialize() sees this and never begins to listen; finish()
    // returns at once.
    utterance->closing = true;
    std::exception_ptr cleanupFailure;
    try {
        // The recogniser may still be starting; cancelling before it has would leave it listening.
        co_await utterance->startup;
        co_await _recognizer.cancel();
    } catch (...) {
        cleanupFailure = std::current_exception();
    }
    // Released only after the recogniser has been cancelled, so a new transcribe() gets busy until
    // then. The utterance's own failure is reported ahead of one from the cleanup.
    if (_current == utterance) _current.reset();
    if (failure) std::rethrow_exception(failure);
    if (cleanupFailure) std::rethrow_exception(cleanupFailure);
    co_return text;
}

// Errors become the utterance's result rather than leaving this task, so awaiting startup is a
// wait for it to settle and not a second report of the same failure.
QCoro::Task<void> SystemVoiceDictation::start(std::shared_ptr<Utterance> utterance, QString localeId) {
    try {
        const bool available = co_await _recognizer.initialize(*this);
        // The utterance may have ended or begun closing while the recogniser loaded. A finish() at
        // that stage therefore ends with no text, as nothing was listened to.
        if (utterance->closing || utterance->done()) co_return;
        if (!available) throw VoiceDictationException(DictationFailure::unavailable);
        ListenOptions options;
        options.localeId = std::move(localeId);
        co_await _recognizer.listen(std::move(options));
    } catch (const VoiceDictationException&) {
        fail(*utterance, std::current_exception());
    } catch (...) {
        fail(*utterance, failureOf(DictationFailure::unavailable));
    }
}

QCoro::Task<void> SystemVoiceDictation::finish() {
    // A copy of the pointer, because transcribe() may clear the current utterance while this
    // coroutine is suspended.
    const std::shared_ptr<Utterance> utterance = _current;
    if (utterance == nullptr || utterance->closing || utterance->done()) co_return;
    utterance->closing = true;
    try {
        co_await utterance->startup;
        if (utterance->done()) co_return;
        co_await _recognizer.stop();
        // The final words arrive through onSpeechResult() after stop() has returned. If they take
        // longer than two seconds, the last partial text becomes the answer; if they came in time,
        // complete() does nothing.
        co_await settledOrAfter(_clock, utterance->result.future(), finishGrace);
        complete(*utterance);
    } catch (...) {
        fail(*utterance, failureOf(DictationFailure::interrupted));
    }
}

// Bypasses complete(), which would hand over the words heard so far. The recogniser itself is
// cancelled by transcribe() once it resumes.
void SystemVoiceDictation::cancel() {
    if (Utterance* utterance = open()) {
        utterance->closing = true;
        utterance->result.complete(std::nullopt);
    }
}

void SystemVoiceDictation::onSpeechError(const QString& message) {
    Utterance* utterance = open();
    if (utterance == nullptr) return;
    // Silence is not a failure: the answer is whatever was heard before, or none.
    if (message == QLatin1String("error_no_match") || message == QLatin1String("error_speech_timeout")) {
        complete(*utterance);
    } else if (message == QLatin1String("error_permission") ||
               message == QLatin1String("error_insufficient_permissions")) {
        fail(*utterance, failureOf(DictationFailure::denied));
    } else if (message == QLatin1String("error_recognizer_unavailable") ||
               message == QLatin1String("error_language_not_supported") ||
               message == QLatin1String("error_language_unavailable")) {
        fail(*utterance, failureOf(DictationFailure::unavailable));
    } else {
        fail(*utterance, failureOf(DictationFailure::interrupted));
    }
}

void SystemVoiceDictation::onSpeechStatus(const QString& status) {
    if (Utterance* utterance = open(); utterance != nullptr && status == QLatin1String("done")) complete(*utterance);
}

void SystemVoiceDictation::onSpeechResult(const QString& words, bool final) {
    Utterance* utterance = open();
    if (utterance == nullptr) return;
    // Replaces the text, as each result carries all the words so far. Trimming makes a result of
    // spaces count as nothing heard.
    utterance->text = words.trimmed();
    if (final) complete(*utterance);
}

}  // namespace trivalo::dictation
