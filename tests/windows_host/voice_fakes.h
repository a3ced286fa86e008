#pragma once

#include "voice/clock.h"
#include "voice/media.h"
#include "voice/session.h"

#include "support/fake_clock.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host::voice::fakes {

// The recording clocks over the tests' FakeClock: both move only when the test advances it.
class VoiceClock final : public Clock {
public:
    explicit VoiceClock(async::FakeClock& clock) : _clock(clock) {}
    int64_t steadyMs() const override { return _clock.now().toMSecsSinceEpoch(); }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(_clock.now().toMSecsSinceEpoch()));
    }

private:
    async::FakeClock& _clock;
};

// A device that hands over `perPump` samples of silence at every pump until told otherwise.
class FakeMicrophone final : public Microphone {
public:
    std::optional<Error> startFails;
    std::optional<Error> pumpFails;
    std::size_t perPump = 882;  // 20 ms
    std::size_t atStop = 100;
    bool overrun = false;
    bool open = false;
    int closes = 0;

    void start() override {
        if (open) throw Error("busy");
        if (startFails) throw *startFails;
        open = true;
    }
    Captured pump(PcmSink& sink) override {
        if (pumpFails) throw *pumpFails;
        deliver(sink, perPump);
        return {perPump, overrun};
    }
    void stop(PcmSink& sink) override {
        if (!open) throw Error("no_recording");
        deliver(sink, atStop);
        open = false;
    }
    void close() override {
        open = false;
        ++closes;
    }

private:
    void deliver(PcmSink& sink, std::size_t count) {
        if (_samples.size() < count) _samples.resize(count);
        if (count > 0) sink.write(_samples.data(), count);
    }
    std::vector<int16_t> _samples;
};

struct Chunk {
    std::size_t count;
    int64_t time;
    int64_t duration;
    friend bool operator==(const Chunk&, const Chunk&) = default;
};

// What the encoder was asked for, shared by the writers it creates.
struct EncoderLog {
    std::vector<Chunk> chunks;
    uint64_t samples = 0;
    int finishes = 0;
    int abandoned = 0;
};

// Writes nothing but a file of `fileBytes` bytes on finish; reads back `media`.
class FakeEncoding final : public Encoding {
public:
    // Shared, so that a test can read it after the session that owns this encoder is gone.
    std::shared_ptr<EncoderLog> sharedLog = std::make_shared<EncoderLog>();
    EncoderLog& log = *sharedLog;
    std::optional<Error> startUpFails;
    std::optional<Error> createFails;
    bool measureThrows = false;
    uint64_t fileBytes = 4'000;
    NoteMedia media{1, 0, true, 12'340'000};  // 1,234 ms
    int startUps = 0;

    void startUp() override {
        ++startUps;
        if (startUpFails) throw *startUpFails;
    }
    std::unique_ptr<AacWriter> createWriter(const std::filesystem::path& path) override {
        if (createFails) throw *createFails;
        return std::make_unique<Writer>(*this, path);
    }
    NoteMedia measure(const std::filesystem::path&) override {
        if (measureThrows) throw std::runtime_error("unreadable");
        return media;
    }

private:
    class Writer final : public AacWriter {
    public:
        Writer(FakeEncoding& owner, std::filesystem::path path) : _owner(owner), _path(std::move(path)) {}
        ~Writer() override {
            if (!_finished) ++_owner.log.abandoned;
        }
        void write(const int16_t*, std::size_t count, int64_t time, int64_t duration) override {
            _owner.log.chunks.push_back({count, time, duration});
            _owner.log.samples += count;
        }
        void finish() override {
            _finished = true;
            ++_owner.log.finishes;
            std::filesystem::resize_file(_path, _owner.fileBytes);
        }

    private:
        FakeEncoding& _owner;
        std::filesystem::path _path;
        bool _finished = false;
    };
};

// Preview players that play until the test ends them through `ended`.
class FakePlayers final : public PlayerFactory {
public:
    bool createFails = false;
    // Every preview's end, in order of creation; a test may call an old one to play a late event.
    std::vector<std::function<void(bool)>> ended;
    int alive = 0;

    std::unique_ptr<PreviewPlayer> create(const std::filesystem::path&, std::function<void(bool)> onEnded) override {
        if (createFails) throw Error("playback_failed", -2147024882);
        ended.push_back(std::move(onEnded));
        return std::make_unique<Player>(alive);
    }

private:
    class Player final : public PreviewPlayer {
    public:
        explicit Player(int& alive) : _alive(alive) { ++_alive; }
        ~Player() override { --_alive; }

    private:
        int& _alive;
    };
};

struct Event {
    std::string call;
    std::string id;
    std::optional<std::string> reason;
    friend bool operator==(const Event&, const Event&) = default;
};

class EventLog final : public SessionEvents {
public:
    std::vector<Event> events;
    void send(std::string_view call, const std::string& id, std::optional<std::string_view> reason) override {
        events.push_back({std::string(call), id, reason ? std::optional<std::string>(*reason) : std::nullopt});
    }
};

}  // namespace trivalo::host::voice::fakes
