/*
 * Runs PocketsphinxRecognizer on recorded speech, through SystemVoiceDictation and the system
 * clock, to check real recognition and the cases where it is unavailable. RecordingInput takes the
 * microphone's place and hands over the samples piece by piece from timer callbacks, so the event
 * loop must keep turning while a test waits; the waiting helpers see to that. The speech comes
 * from a recording that must be installed on the machine.
 */
#include "features/dictation/application/system_voice_dictation.h"
#include "features/dictation/data/pocketsphinx_recognizer.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

namespace trivalo::dictation {
namespace {

// A recording played as the microphone would: 100 ms chunks, one per turn of the loop.
class RecordingInput final : public SpeechAudioInput {
public:
    // played may be null; otherwise it points to a flag of the test, which must outlive this
    // input.
    explicit RecordingInput(QByteArray samples, bool* played = nullptr) : _samples(std::move(samples)), _played(played) {}

    bool available() const override { return true; }
    // Each start plays from the beginning. No samples arrive during the call itself, because next
    // only queues a callback.
    bool start(SpeechAudioSink& sink) override {
        _sink = &sink;
        _offset = 0;
        ++_generation;
        next(_generation);
        return true;
    }
    void stop() override {
        _sink = nullptr;
        // A callback already queued still runs, but the new number tells it that it is out of
        // date.
        ++_generation;
    }

private:
    void next(int generation) {
        QTimer::singleShot(0, [this, generation] {
            if (generation != _generation || _sink == nullptr) return;
            // Reached one turn after the last chunk was handed over, so played means that the sink
            // has had everything. No more callbacks follow, and the sink is not told of an end.
            if (_offset >= _samples.size()) {
                if (_played != nullptr) *_played = true;
                return;
            }
            // A tenth of a second at two bytes a sample: 16,000 samples a second would give 1,600
            // samples or 3,200 bytes. The last chunk may be shorter, as mid stops at the end of
            // the data.
            constexpr int chunk = SpeechAudioInput::sampleRate / 10 * 2;
            _sink->onSamples(_samples.mid(_offset, chunk));
            _offset += chunk;
            // Passes on its own number, not _generation: if the sink called stop while taking the
            // samples, the next callback finds a mismatch and ends the playback.
            next(generation);
        });
    }

    QByteArray _samples;
    bool* _played;
    SpeechAudioSink* _sink = nullptr;
    qsizetype _offset = 0;
    int _generation = 0;
};

// Empty when the recording cannot be opened, which the first test checks for before it uses the
// speech.
QByteArray goForward() {
    QFile file(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray silence(int seconds) { return QByteArray(seconds * SpeechAudioInput::sampleRate * 2, '\0'); }

TEST(PocketsphinxRecognizerTest, AnEnglishRecordingIsDictatedWhetherThePauseOrFinishEndsIt) {
    const QByteArray speech = goForward();
    ASSERT_FALSE(speech.isEmpty());
    {
        // Speech, then more than the pause of silence: listening ends by itself.
        PocketsphinxRecognizer recognizer(std::make_unique<RecordingInput>(speech + silence(5)));
        SystemVoiceDictation dictation(recognizer, async::systemClock());
        EXPECT_EQ(testing::waitForTask(dictation.transcribe(QStringLiteral("en-US")), std::chrono::minutes(2)),
                  QStringLiteral("go forward ten meters"));
    }
    {
        // Speech with no pause after it: only finishing ends it, and the final words include all.
        bool played = false;
        PocketsphinxRecognizer recognizer(std::make_unique<RecordingInput>(speech, &played));
        SystemVoiceDictation dictation(recognizer, async::systemClock());
        auto words = dictation.transcribe(QStringLiteral("en"));
        // Finishing before the whole recording has been handed over could cut off the last words,
        // so the test waits for the flag first.
        ASSERT_TRUE(testing::waitUntil([&played] { return played; }, std::chrono::minutes(1)));
        testing::waitForTask(dictation.finish());
        EXPECT_EQ(testing::waitForTask(std::move(words)), QStringLiteral("go forward ten meters"));
    }
}

TEST(PocketsphinxRecognizerTest, OtherLanguagesAMissingModelOrNoInputAreUnavailable) {
    {
        PocketsphinxRecognizer recognizer(std::make_unique<RecordingInput>(goForward()));
        SystemVoiceDictation dictation(recognizer, async::systemClock());
        try {
            testing::waitForTask(dictation.transcribe(QStringLiteral("pt-BR")), std::chrono::minutes(1));
            ADD_FAILURE() << "Portuguese was recognised";
        } catch (const VoiceDictationException& failure) {
            // The locale alone causes this failure, since the input holds the same recording that
            // is understood as English above.
            EXPECT_EQ(failure.failure(), DictationFailure::unavailable);
        }
    }
    struct NoInput final : SpeechAudioInput {
        bool available() const override { return false; }
        bool start(SpeechAudioSink&) override { return false; }
        void stop() override {}
    };
    struct Listener final : SpeechListener {
        void onSpeechError(const QString&) override {}
        void onSpeechStatus(const QString&) override {}
        void onSpeechResult(const QString&, bool) override {}
    } listener;
    PocketsphinxRecognizer withoutInput(std::make_unique<NoInput>());
    EXPECT_FALSE(testing::waitForTask(withoutInput.initialize(listener)));
    // The input here is available, so the false answer can only come from the missing model
    // folder.
    PocketsphinxRecognizer withoutModel(std::make_unique<RecordingInput>(goForward()), QStringLiteral("/nonexistent/model"));
    EXPECT_FALSE(testing::waitForTask(withoutModel.initialize(listener)));

    for (const char* tag : {"en", "en-US", "en_GB", "EN-au"}) EXPECT_TRUE(PocketsphinxRecognizer::understands(QString::fromLatin1(tag))) << tag;
    // The language must be the whole first part of the tag: "eng" merely starts with en, and
    // "fr-en" has it in second place. Case and the choice of - or _ do not matter, as "EN-au" and
    // "en_GB" show above.
    for (const char* tag : {"pt-BR", "es", "", "eng", "fr-en"}) EXPECT_FALSE(PocketsphinxRecognizer::understands(QString::fromLatin1(tag))) << tag;
}

}  // namespace
}  // namespace trivalo::dictation
