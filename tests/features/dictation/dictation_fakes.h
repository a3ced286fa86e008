#pragma once

#include "features/dictation/application/speech_recognizer.h"

#include "core/async/completer.h"

#include <vector>

namespace trivalo::dictation {

// A recogniser the test speaks for: initialisation waits for the test (or answers at once), and
// the test plays the recogniser's callbacks through `listener`.
class FakeRecognizer final : public SpeechRecognizer {
public:
    std::optional<bool> answerAtOnce = true;
    async::Completer<bool> pendingInit;
    bool listenThrows = false;
    SpeechListener* listener = nullptr;
    std::vector<ListenOptions> listens;
    int stops = 0;
    int cancels = 0;

    QCoro::Task<bool> initialize(SpeechListener& target) override {
        listener = &target;
        if (answerAtOnce) co_return *answerAtOnce;
        pendingInit = {};
        co_return co_await pendingInit.future();
    }
    QCoro::Task<void> listen(ListenOptions options) override {
        if (listenThrows) throw std::runtime_error("no audio device");
        listens.push_back(std::move(options));
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        co_return;
    }
    QCoro::Task<void> cancel() override {
        ++cancels;
        co_return;
    }
};

}  // namespace trivalo::dictation
