/*
 * Builds chat messages and attachments for tests from short descriptions: a test sets the members
 * of a Msg that matter to it, fields() expands them, and message() wraps the result in a
 * ChatMessage. Times count from one fixed instant, so a fixture carries the same timestamps on
 * every run.
 */
#pragma once

#include "features/conversations/domain/attachment.h"
#include "features/conversations/domain/chat_message.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations::test {

// A message of conversation "c1" at `micros` microseconds after 2025-03-01T12:00:00Z.
struct Msg {
    const char* id = "";
    const char* clientId = "";
    const char* sender = "ana";
    const char* content = "oi";
    std::int64_t micros = 0;
    bool deleted = false;
    bool edited = false;
    bool forwarded = false;
    LocalMessageStatus status = LocalMessageStatus::sent;
};

inline formatting::Instant base() { return *formatting::Instant::utc(2025, 3, 1, 12); }

inline ChatMessage::Fields fields(const Msg& m) {
    ChatMessage::Fields f;
    f.id = QString::fromUtf8(m.id);
    f.clientId = QString::fromUtf8(m.clientId);
    f.conversationId = QStringLiteral("c1");
    f.senderId = QString::fromUtf8(m.sender);
    f.content = QString::fromUtf8(m.content);
    f.createdAt = base().addMicroseconds(m.micros);
    // The deletion and edit stamps fall just after creation: with micros = 5 the message is
    // created at base() + 5 and deleted at base() + 6. With both flags set, the two stamps are
    // equal.
    if (m.deleted) f.deletedAt = f.createdAt.addMicroseconds(1);
    if (m.edited) f.editedAt = f.createdAt.addMicroseconds(1);
    if (m.forwarded) f.forwardedFrom = MessageForwardReference{QStringLiteral("original")};
    f.localStatus = m.status;
    return f;
}

inline ChatMessage message(const Msg& m) { return ChatMessage(fields(m)); }

// In microseconds, to match Msg::micros: 2 * kMinute is 120,000,000 and puts a message at 12:02.
inline constexpr std::int64_t kMinute = 60LL * 1000 * 1000;

inline Attachment voiceNote(std::int64_t size = 20'000) {
    Attachment a;
    a.id = QStringLiteral("voice-1");
    a.kind = AttachmentKind::audio;
    a.status = AttachmentStatus::attached;
    a.fileName = QStringLiteral("nota.m4a");
    a.mimeType = QStringLiteral("audio/mp4");
    a.size = size;
    a.duration = 4'000;
    a.voiceNote = true;
    return a;
}

// The name doubles as the id, so documents that must be told apart by id need different names.
inline Attachment document(const char* name, std::int64_t size) {
    Attachment a;
    a.id = QString::fromUtf8(name);
    a.kind = AttachmentKind::document;
    a.status = AttachmentStatus::attached;
    a.fileName = QString::fromUtf8(name);
    a.mimeType = QStringLiteral("application/pdf");
    a.size = size;
    return a;
}

}  // namespace trivalo::conversations::test
