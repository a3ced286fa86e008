#pragma once

#include "core/async/clock.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/presentation/preferences/notice_push_status.h"
#include "features/notifications/presentation/tone_picker/tone_preview_player.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>

#include <coroutine>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::notifications::testing {

// The notice controller as the pages see it: its state set by the test, every change recorded
// and, like the controller, applied at once unless the test holds them.
class FakeNoticePreferences final : public SystemNoticePreferences {
public:
    explicit FakeNoticePreferences(const async::Clock& clock) : _clock(clock) { _state.ready = true; }

    const SystemNoticeState& state() const override { return _state; }
    void setState(SystemNoticeState state) {
        _state = std::move(state);
        emit changed();
    }
    void setSettings(SystemNoticeSettings settings) {
        _state.settings = std::move(settings);
        emit changed();
    }

    void setOption(AlertOption option, bool value) override {
        options.push_back({option, value});
        setSettings(_state.settings.set(option, value));
    }
    void silence(std::optional<std::chrono::milliseconds> duration) override {
        silences.push_back(duration);
        setSettings(_state.settings.silenceUntil(
            duration ? std::optional<int64_t>(_clock.now().toMSecsSinceEpoch() + duration->count()) : std::nullopt));
    }
    void setCallTone(CallTone tone) override {
        tones.push_back(tone);
        setSettings(_state.settings.withCallTone(tone));
    }
    void openSettings() override { ++settingsOpened; }

    std::vector<std::pair<AlertOption, bool>> options;
    std::vector<std::optional<std::chrono::milliseconds>> silences;
    std::vector<CallTone> tones;
    int settingsOpened = 0;

private:
    const async::Clock& _clock;
    SystemNoticeState _state;
};

class FakePushStatus final : public NoticePushStatus {
public:
    bool available() const override { return isAvailable; }
    NoticeStatus status() const override { return current; }
    void set(bool available, NoticeStatus status) {
        isAvailable = available;
        current = status;
        emit changed();
    }

    bool isAvailable = false;
    NoticeStatus current = NoticeStatus::off;
};

// A player whose starts the test can hold, fail or finish.
class FakeTonePlayer final : public TonePreviewPlayer {
    Q_OBJECT
public:
    // A start still held ends with the player, as the real one's wait ends with its sound.
    ~FakeTonePlayer() override { release(); }
    QCoro::Task<void> stop() override {
        ++stops;
        playing.clear();
        co_return;
    }
    QCoro::Task<void> play(QUrl source) override {
        played.push_back(source);
        if (hold) co_await Held{this};
        if (fail) throw std::runtime_error("no audio device");
        playing = source.toString();
    }
    // Resumes a held start at once, also from the destructor.
    void release() {
        if (std::coroutine_handle<> waiting = std::exchange(_waiting, {})) waiting.resume();
        emit released();
    }
    void end() {
        playing.clear();
        emit finished();
    }

    bool hold = false;
    bool fail = false;
    int stops = 0;
    QString playing;
    std::vector<QUrl> played;

signals:
    void released();

private:
    struct Held {
        FakeTonePlayer* player;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { player->_waiting = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> _waiting;
};

}  // namespace trivalo::notifications::testing
