#pragma once

#include "features/dictation/application/voice_dictation.h"

#include "core/async/completer.h"

namespace trivalo::conversations {

// A dictation service the test answers for: transcribe waits for `answer`, and cancel answers
// none, as the real service does.
class ScriptedDictation final : public dictation::VoiceDictation {
public:
    async::Completer<std::optional<QString>> answer;
    bool finishFails = false;
    int transcribes = 0;
    int finishes = 0;
    int cancels = 0;
    QString localeId;

    QCoro::Task<std::optional<QString>> transcribe(QString locale) override {
        ++transcribes;
        localeId = locale;
        answer = {};
        co_return co_await answer.future();
    }
    QCoro::Task<void> finish() override {
        ++finishes;
        if (finishFails) throw std::runtime_error("the recogniser went away");
        co_return;
    }
    void cancel() override {
        ++cancels;
        if (!answer.isCompleted()) answer.complete(std::nullopt);
    }
    void fail(dictation::DictationFailure failure) {
        answer.completeError(std::make_exception_ptr(dictation::VoiceDictationException(failure)));
    }
};

}  // namespace trivalo::conversations
