#pragma once

#include "core/async/completer.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "features/conversations/presentation/chat/voice/transport_inline_voice_note_controller.h"
#include "support/fake_clock.h"
#include "voice_test_support.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace trivalo::conversations::testing {

// A transport that plays nothing: it writes every call into the shared log, can be told to fail
// one operation or to hold `prepare` until the test releases it, and sends the events a test asks for.
class FakeVoiceTransport final : public InlineVoiceNoteTransport {
public:
    struct Script {
        QStringList log;
        QString failing;  // "prepare", "seek", "rate", "resume", "pause" or "close"
        std::int64_t pausedAt = 0;
        std::deque<async::Completer<void>> heldPrepares;
        bool holdPrepare = false;
        FakeVoiceTransport* last = nullptr;
        int made = 0;
    };

    explicit FakeVoiceTransport(std::shared_ptr<Script> script) : _script(std::move(script)) {
        ++_script->made;
        _script->last = this;
    }
    ~FakeVoiceTransport() override {
        if (_script->last == this) _script->last = nullptr;
    }

    QCoro::Task<void> prepare(QString file) override {
        step(QStringLiteral("prepare"), QFileInfo(file).fileName());
        if (_script->holdPrepare) {
            _script->heldPrepares.emplace_back();
            const async::Future<void> held = _script->heldPrepares.back().future();
            co_await held;
        }
    }
    QCoro::Task<void> resume() override {
        step(QStringLiteral("resume"));
        co_return;
    }
    QCoro::Task<void> seek(std::int64_t positionMs) override {
        step(QStringLiteral("seek"), QString::number(positionMs));
        co_return;
    }
    QCoro::Task<void> setRate(double rate) override {
        step(QStringLiteral("rate"), QString::number(rate));
        co_return;
    }
    QCoro::Task<std::optional<std::int64_t>> pauseAt() override {
        step(QStringLiteral("pause"));
        co_return _script->pausedAt;
    }
    QCoro::Task<void> close() override {
        if (_closed) co_return;
        step(QStringLiteral("close"));
        _closed = true;
    }

    void sendPosition(std::int64_t ms) { emit position(ms); }
    void sendEnd() { emit ended(); }
    void sendFailure() { emit failed(QStringLiteral("Reprodução de voz interrompida.")); }

private:
    void step(const QString& name, const QString& argument = {}) {
        _script->log << (argument.isEmpty() ? name : name + QLatin1Char(' ') + argument);
        if (_script->failing == name) throw VoiceNoteTransportError(name + QStringLiteral(" failed"));
    }

    std::shared_ptr<Script> _script;
    bool _closed = false;
};

// The controller over fakes: a cache folder with real files named as the download cache names
// them, staged files, a permission a test withdraws per id, and a waveform reader a test answers.
struct InlineVoiceFixture {
    async::FakeClock clock;
    QTemporaryDir dir;
    std::shared_ptr<FakeVoiceTransport::Script> transport = std::make_shared<FakeVoiceTransport::Script>();
    QHash<QString, CachedAttachment> cache;  // by attachment id
    QSet<QString> denied;
    QHash<QString, QByteArray> levels;  // by file name; absent: the host answers nothing
    QStringList waveformReads;          // file names, in order
    bool holdWaveforms = false;
    std::deque<async::Completer<void>> heldWaveforms;
    std::deque<async::Completer<std::optional<CachedAttachment>>> heldLookups;
    bool holdLookups = false;
    std::unique_ptr<TransportInlineVoiceNoteController> player;
    int changes = 0;

    InlineVoiceFixture() {
        InlineVoiceNoteHooks hooks;
        hooks.loadCached = [this](Attachment a) { return lookup(this, std::move(a)); };
        hooks.stagedFile = [this](const PlayableVoiceNote& note) -> std::optional<QString> {
            const QString path = dir.filePath(note.attachment.id.mid(stagedVoiceAttachmentPrefix.size()) + ".m4a");
            return QFileInfo::exists(path) ? std::optional(path) : std::nullopt;
        };
        hooks.mayPlay = [this](const PlayableVoiceNote& note) { return !denied.contains(note.attachment.id); };
        TransportInlineVoiceNoteController::Deps deps;
        deps.createTransport = [this] { return std::make_unique<FakeVoiceTransport>(transport); };
        deps.readWaveform = [this](QString file, std::int64_t) { return read(this, std::move(file)); };
        player = std::make_unique<TransportInlineVoiceNoteController>(std::move(hooks), std::move(deps));
        QObject::connect(player.get(), &InlineVoiceNoteController::changed, [this] { ++changes; });
    }
    ~InlineVoiceFixture() {
        for (auto& c : transport->heldPrepares) if (!c.isCompleted()) c.complete();
        for (auto& c : heldWaveforms) if (!c.isCompleted()) c.complete();
        for (auto& c : heldLookups) if (!c.isCompleted()) c.complete(std::nullopt);
        clock.pump();
        player.reset();
        clock.pump();
    }

    static QCoro::Task<std::optional<CachedAttachment>> lookup(InlineVoiceFixture* f, Attachment a) {
        if (f->holdLookups) {
            f->heldLookups.emplace_back();
            const auto held = f->heldLookups.back().future();
            co_return co_await held;
        }
        if (!f->cache.contains(a.id)) co_return std::nullopt;
        co_return f->cache.value(a.id);
    }
    static QCoro::Task<std::optional<QByteArray>> read(InlineVoiceFixture* f, QString file) {
        const QString name = QFileInfo(file).fileName();
        f->waveformReads << name;
        if (f->holdWaveforms) {
            f->heldWaveforms.emplace_back();
            const auto held = f->heldWaveforms.back().future();
            co_await held;
        }
        if (!f->levels.contains(name)) co_return std::nullopt;
        co_return f->levels.value(name);
    }

    // A received note whose complete copy is in the cache (under `fileName` and with `bytes`
    // bytes on disk when given; by default the cache's own name and the note's size).
    PlayableVoiceNote cached(const QString& id, std::int64_t size = 2'000, std::int64_t durationMs = 4'000,
                             std::optional<QString> fileName = std::nullopt, std::optional<std::int64_t> bytes = std::nullopt) {
        const Attachment a = voiceAttachment(id, size, durationMs);
        const QString path = dir.filePath(fileName.value_or(attachment_cache::completeName(id)));
        write(path, bytes.value_or(size));
        cache.insert(id, CachedAttachment{a, path});
        return PlayableVoiceNote{a, std::nullopt};
    }
    // An own note still in the upload queue, its staged file written.
    PlayableVoiceNote staged(const QString& batchId, std::int64_t size = 2'000) {
        ChatVoiceUploadBatch batch = queuedNote(batchId, QStringLiteral("client-") + batchId, size);
        write(dir.filePath(batchId + ".m4a"), size);
        return stagedVoiceAttachment(batch, *formatting::Instant::utc(2024, 1, 1));
    }
    static void write(const QString& path, std::int64_t size) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray(size, 'a'));
    }
    QString cacheName(const QString& id) const { return attachment_cache::completeName(id); }

    FakeVoiceTransport& live() { return *transport->last; }
    void settle() { clock.pump(); }
};

}  // namespace trivalo::conversations::testing
