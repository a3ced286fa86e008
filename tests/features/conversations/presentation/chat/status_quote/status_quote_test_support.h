/*
 * Supplies the stories, replies and fake story source that the quote tests share. A reply and a
 * story made with the default arguments cite the same author and id, so they match until a test
 * changes one of them.
 */
#pragma once

#include "features/conversations/presentation/chat/status_quote/chat_status_quote.h"

#include <QDateTime>

#include <utility>
#include <vector>

namespace trivalo::conversations::testing {

inline const QString storyAuthor = QStringLiteral("65f0a1b2c3d4e5f607182930");
inline const QString storyId = QStringLiteral("6f1c2b9e-1d2a-4c3b-9a7e-0123456789ab");

inline MessageStatusReply replyTo(StatusReplyKind kind, const QString& id = storyId) {
    return MessageStatusReply{id, storyAuthor, kind};
}

// A story of `kind` posted `minutesAgo` before `now`, live for a day.
inline StatusPost story(StatusKind kind, int minutesAgo, const QDateTime& now, const QString& id = storyId) {
    StatusPost post;
    post.id = id;
    post.authorId = storyAuthor;
    post.kind = kind;
    post.createdAt = formatting::Instant::fromDateTime(now.addSecs(-60LL * minutesAgo));
    // Counted from `now` and not from the posting, so a story of 180 minutes ago still has its
    // full day left and age alone never expires it.
    post.expiresAt = formatting::Instant::fromDateTime(now.addSecs(24 * 3600));
    post.text = QStringLiteral("Bom dia!");
    post.background = QStringLiteral("purple");
    return post;
}

// The stories as a test sets them, counting what the quotes ask of them.
class FakeStories final : public ChatStatusReplySource {
public:
    StatusAuthorPosts answer;
    std::optional<QByteArray> picture;
    std::vector<QString> thumbnailsAsked;
    std::vector<std::pair<QString, QString>> opened;  // (author, story id)

    // Ignores the author asked for, which lets a test hand back another author's post.
    StatusAuthorPosts posts(const QString&) override { return answer; }
    std::optional<QByteArray> thumbnail(const QString& id) override {
        thumbnailsAsked.push_back(id);
        return picture;
    }
    void openAuthor(const QString& authorId, const StatusCitedPost& cited) override {
        opened.emplace_back(authorId, cited.statusId);
    }
    void loaded(QList<StatusPost> posts) {
        answer.state = StatusAuthorPosts::State::data;
        answer.posts = std::move(posts);
        // Sent last, so a listener that reads the posts at once gets the new ones.
        emit changed();
    }
};

}  // namespace trivalo::conversations::testing
