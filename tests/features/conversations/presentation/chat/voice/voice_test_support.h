/*
 * Lets tests drive `ChatVoicePlayback` without audio, uploads or a real chat page. The harness
 * keeps the page's state in plain fields and hands the playback callbacks that read them anew on
 * each call, so a test changes a field and the next question gets the new answer. When the
 * playback asks for a player it gets the fake, whose `mayPlay` hook leads back to the playback's
 * own permission test. The builders make attachments, messages and queued uploads to fill those
 * fields. The harness must outlive the playback and stay in place, since the callbacks hold its
 * address.
 */
#pragma once

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "features/conversations/presentation/chat/voice/chat_voice_playback.h"
#include "support/fake_clock.h"

#include <deque>
#include <memory>
#include <vector>

namespace trivalo::conversations::testing {

// A player that plays nothing but keeps the state a real one would: the chat's side is what the
// tests look at, so every call that reaches the player is counted.
class FakeVoicePlayer final : public InlineVoiceNoteController {
public:
    explicit FakeVoicePlayer(InlineVoiceNoteHooks hooks) : _hooks(std::move(hooks)) {}

    InlineVoiceNoteHooks _hooks;
    bool isAvailable = true;
    std::optional<PlayableVoiceNote> note;
    bool isPlaying = false;
    bool isFinished = false;
    // No method here writes this; a test sets it together with `isFinished` to act out the end of
    // a note.
    std::optional<Attachment> ended;
    // In milliseconds. It does not advance by itself: a test moves it, and the player only sets it
    // back to 0.
    std::int64_t position = 0;
    int interrupts = 0;
    int revalidations = 0;
    // Playback stopped because the permission test failed.
    int refusals = 0;
    // Logged before the permission test, so refused toggles are listed too.
    std::vector<QString> toggles;
    std::vector<std::pair<QString, QString>> confirmations;  // (staged id, server id)
    bool disposed = false;
    // A confirmation moves a current queued note over to the server's copy.
    bool movesOnConfirm = true;

    bool available() const override { return isAvailable; }
    std::optional<PlayableVoiceNote> current() const override { return note; }
    bool playing() const override { return isPlaying; }
    bool finished() const override { return isFinished; }
    std::optional<Attachment> finishedNote() const override { return ended; }
    std::int64_t positionMs() const override { return position; }

    // Pausing asks no permission; starting and resuming do, and a missing hook counts as a
    // refusal. A note paused at 1,500 resumes at 1,500, while another note starts at 0. After a
    // refusal the current note stays as it was, but `changed` is still emitted.
    async::Future<void> toggle(PlayableVoiceNote next) override {
        toggles.push_back(next.attachment.id);
        if (note && note->attachment.id == next.attachment.id && isPlaying) {
            isPlaying = false;
        } else if (_hooks.mayPlay && _hooks.mayPlay(next)) {
            // Has to come before the move below, after which `note` already is the new one and the
            // ids would no longer differ.
            if (!note || note->attachment.id != next.attachment.id) position = 0;
            note = std::move(next);
            isPlaying = true;
            isFinished = false;
        }
        emit changed();
        return async::Future<void>::ready();
    }
    // Nothing is awaited in the body and QCoro tasks start at once, so the state is already
    // cleared when the call returns. It counts even when no note is current.
    QCoro::Task<void> interrupt() override {
        ++interrupts;
        note.reset();
        isPlaying = false;
        position = 0;
        emit changed();
        co_return;
    }
    void revalidate() override {
        ++revalidations;
        // A test can call `step` directly to act out playback going on, without adding to
        // `revalidations`.
        step();
    }
    // One step of a playback: the player asks the test again and stops when it fails.
    void step() {
        // A paused note is dropped as well when the test fails. Without a current note nothing is
        // asked or emitted.
        if (note && !(_hooks.mayPlay && _hooks.mayPlay(*note))) {
            ++refusals;
            note.reset();
            isPlaying = false;
            emit changed();
        }
    }
    void confirmStagedNote(const PlayableVoiceNote& staged, const Attachment& server) override {
        // Logged whether or not the two copies match, so a test can tell a call that changed
        // nothing from no call at all.
        confirmations.emplace_back(staged.attachment.id, server.id);
        const Attachment& a = staged.attachment;
        const bool matches = server.status == AttachmentStatus::attached && server.size == a.size &&
                             server.duration == a.duration && server.mimeType == a.mimeType &&
                             server.fileName == a.fileName;
        if (matches && movesOnConfirm && note && note->attachment.id == a.id) {
            // `isPlaying` and `position` are left alone, so a note playing at 1,500 goes on from
            // there under the server's id.
            note = PlayableVoiceNote{server, std::nullopt};
            emit changed();
        }
    }
    void dispose() override { disposed = true; }
};

inline const QString voiceMe = QStringLiteral("user-me");
inline const QString voicePeer = QStringLiteral("user-peer");
inline const QString voiceChat = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");

// A received voice note's attachment, attached and playable.
inline Attachment voiceAttachment(const QString& id, std::int64_t size = 24'000, std::int64_t durationMs = 4'000) {
    Attachment a;
    a.id = id;
    a.kind = AttachmentKind::audio;
    a.status = AttachmentStatus::attached;
    a.fileName = QStringLiteral("Mensagem de voz.m4a");
    a.mimeType = QStringLiteral("audio/mp4");
    a.size = size;
    a.duration = durationMs;
    a.voiceNote = true;
    return a;
}

// Received from the peer by default; set `sender` to `voiceMe` for an own message.
struct VoiceMsg {
    QString id;
    QString sender = voicePeer;
    QList<Attachment> attachments;
    QString clientId{};
    QString conversation = voiceChat;
    bool deleted = false;
    bool hidden = false;
    int minute = 0;

    ChatMessage make() const {
        ChatMessage::Fields f;
        f.id = id;
        f.clientId = clientId;
        f.conversationId = conversation;
        f.senderId = sender;
        f.attachments = attachments;
        f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, minute);
        // The deletion and hiding times lie on the next day, so they fall after the creation time
        // for any minute within the hour.
        if (deleted) f.deletedAt = *formatting::Instant::utc(2024, 1, 2);
        if (hidden) f.hiddenForMeAt = *formatting::Instant::utc(2024, 1, 2);
        return ChatMessage(f);
    }
};

// An own recorded note waiting in the upload queue of the open conversation.
inline ChatVoiceUploadBatch queuedNote(const QString& batchId, const QString& clientId, std::int64_t size = 24'000) {
    // The item's id and path are derived from the batch id: "b1" gives "item-b1" and
    // "/tmp/voice/b1.m4a". The path is only a name; no file is written.
    ChatVoiceUploadBatch batch;
    batch.id = batchId;
    batch.conversationId = voiceChat;
    batch.clientId = clientId;
    ChatVoiceUploadItem item;
    item.id = QStringLiteral("item-") + batchId;
    item.file.path = QStringLiteral("/tmp/voice/") + batchId + QStringLiteral(".m4a");
    item.file.name = QStringLiteral("Mensagem de voz.m4a");
    item.file.mimeType = QStringLiteral("audio/mp4");
    item.file.kind = AttachmentKind::audio;
    item.file.size = size;
    item.file.voiceNote = true;
    item.file.durationMs = 4'000;
    batch.items.push_back(item);
    batch.status = ChatVoiceUploadStatus::uploading;
    batch.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, 5);
    return batch;
}

// Everything the playback reads, as plain values a test moves. Every condition holds at first,
// so a test turns exactly one of them off.
struct VoiceHarness {
    // Declared first and so destroyed last; the playback gets its address through `sources`.
    async::FakeClock clock;
    bool attached = true;
    bool callStarting = false;
    bool groupRemovedHandled = false;
    bool routeCurrent = true;
    std::optional<platform::AppLifecycleState> lifecycle = platform::AppLifecycleState::resumed;
    std::optional<auth::AuthenticatedSessionIdentity> live = auth::AuthenticatedSessionIdentity{voiceMe, 3};
    // Equal to `live` at first. It is copied when `playback` is called, so change it before that;
    // `live` is read on each call and can change at any time.
    std::optional<auth::AuthenticatedSessionIdentity> pageIdentity = auth::AuthenticatedSessionIdentity{voiceMe, 3};
    bool apiMode = true;
    bool available = true;
    bool callInProgress = false;
    bool groupRemoved = false;
    QString conversationId = voiceChat;
    QList<ChatMessage> messages;
    std::vector<ChatVoiceUploadBatch> batches;
    QSet<QString> downloaded;  // attachment ids whose download state is available
    // One entry per restore asked for, in the same order as `restored`, so `restores[0]` answers
    // `restored[0]`. A deque does not move its elements when it grows at the end, so a reference
    // to one stays valid.
    std::deque<async::Completer<void>> restores;
    std::vector<QString> restored;
    int rebuilds = 0;
    // Not owned: null until the playback asks for its player, and valid only as long as that
    // player lives.
    FakeVoicePlayer* player = nullptr;

    ~VoiceHarness() {
        // Finishes the restores a test left open, so no coroutine stays suspended on them. Those
        // the test has already completed are skipped.
        for (async::Completer<void>& c : restores) if (!c.isCompleted()) c.complete();
        clock.pump();
    }

    ChatVoicePlayback::Sources sources() {
        ChatVoicePlayback::Sources s;
        s.pageAttached = [this] { return attached; };
        s.callStarting = [this] { return callStarting; };
        s.groupRemovedHandled = [this] { return groupRemovedHandled; };
        s.routeIsCurrent = [this] { return routeCurrent; };
        s.lifecycle = [this] { return lifecycle; };
        s.liveIdentity = [this] { return live; };
        s.apiMode = [this] { return apiMode; };
        s.directConnectionAvailable = [this] { return available; };
        s.callInProgress = [this] { return callInProgress; };
        s.groupRemoved = [this] { return groupRemoved; };
        s.conversationId = [this] { return conversationId; };
        // Follows `live`, so clearing the identity also takes the user id away.
        s.userId = [this]() -> std::optional<QString> { return live ? std::optional(live->userId) : std::nullopt; };
        s.controllerMessages = [this] { return messages; };
        s.uploadBatches = [this] { return batches; };
        s.downloadAvailable = [this](const Attachment& a) { return downloaded.contains(a.id); };
        s.restoreCached = [this](Attachment a) -> QCoro::Task<void> {
            restored.push_back(a.id);
            restores.emplace_back();
            // The lambda is no coroutine itself: it records the request at once, then passes the
            // future by value to one that keeps its own copy.
            return awaitVoid(restores.back().future());
        };
        s.rebuild = [this] { ++rebuilds; };
        s.makePlayer = [this](InlineVoiceNoteHooks hooks) {
            auto made = std::make_unique<FakeVoicePlayer>(std::move(hooks));
            // The address is taken before ownership passes to the playback.
            player = made.get();
            return made;
        };
        s.clock = &clock;
        return s;
    }

    std::unique_ptr<ChatVoicePlayback> playback() {
        return std::make_unique<ChatVoicePlayback>(pageIdentity, sources());
    }

    void frame() {
        // Frame callbacks run first, so that the pump also handles the work they start.
        async::flushFrameCallbacks();
        clock.pump();
    }

    static QCoro::Task<void> awaitVoid(async::Future<void> future) { co_await future; }
};

}  // namespace trivalo::conversations::testing
