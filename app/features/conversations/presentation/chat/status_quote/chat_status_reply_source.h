#pragma once

#include "base/instant.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// The kinds of status story, as the stories publish them.
enum class StatusKind { photo, video, text, voice };

// One live story of an author, with what the reply quote reads of it.
struct StatusPost {
    QString id;
    QString authorId;
    StatusKind kind = StatusKind::text;
    formatting::Instant createdAt;
    formatting::Instant expiresAt;
    QString text;
    QString background;
    std::optional<std::int64_t> durationMs;  // voice stories
    friend bool operator==(const StatusPost&, const StatusPost&) = default;
};

// An author's live stories as last read: not read yet, read, or failed.
struct StatusAuthorPosts {
    enum class State { loading, data, error };
    State state = State::loading;
    QList<StatusPost> posts;
};

// The story a tap on a quote opens at.
struct StatusCitedPost {
    QString statusId;
    StatusKind kind = StatusKind::text;
};

// What the chat's status reply quotes read of the status stories. The stories own the reads and
// their refreshes (at the earliest expiry of an author's stories, or after 60 s); `changed` says
// that something a quote shows may have moved, and the chat draws its rows again.
class ChatStatusReplySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // An author's live stories; asking keeps that author's list followed.
    virtual StatusAuthorPosts posts(const QString& authorId) = 0;
    // A photo story's thumbnail (JPEG bytes), none while unread, absent or failed.
    virtual std::optional<QByteArray> thumbnail(const QString& statusId) = 0;
    // Opens the author's stories at the cited one.
    virtual void openAuthor(const QString& authorId, const StatusCitedPost& cited) = 0;

signals:
    void changed();
};

// The source of a build without status stories: no author's list is ever read, so every quote
// shows its kind, and opening does nothing.
class UnavailableStatusReplySource final : public ChatStatusReplySource {
    Q_OBJECT

public:
    using ChatStatusReplySource::ChatStatusReplySource;
    StatusAuthorPosts posts(const QString&) override { return {}; }
    std::optional<QByteArray> thumbnail(const QString&) override { return std::nullopt; }
    void openAuthor(const QString&, const StatusCitedPost&) override {}
};

// The two colours of a text or voice story's named background (a solid fill when they are equal,
// else a gradient from the top left to the bottom right); an unknown name is teal.
struct StatusBackground {
    QColor from;
    QColor to;
    friend bool operator==(const StatusBackground&, const StatusBackground&) = default;
};
StatusBackground statusBackgroundDecoration(const QString& background);

}  // namespace trivalo::conversations
