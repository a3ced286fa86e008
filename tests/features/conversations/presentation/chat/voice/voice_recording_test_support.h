#pragma once

#include "core/async/completer.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/voice_note_recorder.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace trivalo::conversations::testing {

// A host recorder the test answers by hand. Every call is logged as "method id"; by default it
// is answered at once (stop with `stopAnswer`, a method in `failures` with that error code),
// and with `hold` set it waits until the test answers it.
class FakeVoiceNoteRecorder final : public platform::VoiceNoteRecorder {
public:
    struct Call {
        QString method;
        QString id;
        async::Completer<platform::EncodableValue> answer;
    };

    bool hold = false;
    platform::EncodableValue stopAnswer = platform::EncodableMap{
        {QStringLiteral("path"), QStringLiteral("/notes/take.m4a")},
        {QStringLiteral("durationMs"), 2400},
        {QStringLiteral("size"), 5000}};
    std::map<QString, QString> failures;  // method → host error code
    std::vector<std::shared_ptr<Call>> calls;

    QStringList log() const {
        QStringList lines;
        for (const auto& call : calls) lines.push_back(call->method + u' ' + call->id);
        return lines;
    }
    // The last call of `method` still unanswered.
    std::shared_ptr<Call> pending(const QString& method) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if ((*it)->method == method && !(*it)->answer.future().isCompleted()) return *it;
        }
        return nullptr;
    }
    // Fails every call still waiting, so that no caller's coroutine outlives the test.
    void failPending() {
        for (const auto& call : calls) {
            if (!call->answer.future().isCompleted()) fail(*call, QStringLiteral("test_over"));
        }
    }
    static void fail(Call& call, const QString& code) {
        call.answer.completeError(std::make_exception_ptr(platform::PlatformException(code)));
    }
    void emitEvent(const QString& id, platform::VoiceNoteEventKind kind) { emit event(id, kind); }

    QCoro::Task<void> start(QString id) override { return nothing(ask(QStringLiteral("start"), id)); }
    QCoro::Task<platform::RecordedVoiceNote> stop(QString id) override {
        return recorded(ask(QStringLiteral("stop"), id));
    }
    QCoro::Task<void> discard(QString id) override { return nothing(ask(QStringLiteral("discard"), id)); }
    QCoro::Task<void> play(QString id) override { return nothing(ask(QStringLiteral("play"), id)); }
    QCoro::Task<void> stopPlayback(QString id) override {
        return nothing(ask(QStringLiteral("stopPlayback"), id));
    }

private:
    async::Future<platform::EncodableValue> ask(const QString& method, const QString& id) {
        auto call = std::make_shared<Call>(Call{method, id, {}});
        calls.push_back(call);
        if (!hold) {
            if (auto failure = failures.find(method); failure != failures.end()) {
                fail(*call, failure->second);
            } else {
                call->answer.complete(method == QLatin1String("stop") ? stopAnswer : platform::EncodableValue());
            }
        }
        return call->answer.future();
    }
    static QCoro::Task<void> nothing(async::Future<platform::EncodableValue> answer) { co_await answer; }
    static QCoro::Task<platform::RecordedVoiceNote> recorded(async::Future<platform::EncodableValue> answer) {
        const platform::EncodableValue value = co_await answer;
        co_return platform::RecordedVoiceNote::fromPlatform(value);
    }
};

}  // namespace trivalo::conversations::testing
