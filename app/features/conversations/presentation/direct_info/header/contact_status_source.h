#pragma once

#include "core/session/auth_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trivalo::conversations {

// A contact's active status posts as the photo needs them: whether each one is unread.
struct ContactStatusPosts {
    bool loading = false;
    bool failed = false;
    // One flag per active post; none when there is no list (not read yet, or a failed read).
    std::optional<QList<bool>> unread;

    bool anyUnread() const { return !loading && !failed && unread && unread->contains(true); }
    bool empty() const { return !unread || unread->isEmpty(); }
    friend bool operator==(const ContactStatusPosts&, const ContactStatusPosts&) = default;
};

// The status posts of the people the info pages show, and the way to open them. The status
// screens plug theirs in; until then NoContactStatusPosts stands in.
class ContactStatusSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The posts of `userId` as last read.
    virtual ContactStatusPosts posts(const QString& userId) const = 0;
    // Reads the posts of `userId` again; postsChanged follows.
    virtual void invalidate(const QString& userId) = 0;
    // Reads them again and answers the fresh list's unread flags; throws when the read fails.
    virtual QCoro::Task<QList<bool>> readAfresh(QString userId) = 0;
    // The session the status code works for, or none.
    virtual std::optional<auth::AuthenticatedSessionIdentity> identity() const = 0;
    // Shows the posts of `userId`, starting at the first unread one.
    virtual void openAuthor(const QString& userId) = 0;

signals:
    void postsChanged(const QString& userId);
    void identityChanged();
};

// Nobody has status posts: every list is read and empty, and there is no status session, so no
// ring shows and a tap on a photo always opens the photo.
class NoContactStatusPosts final : public ContactStatusSource {
    Q_OBJECT
public:
    using ContactStatusSource::ContactStatusSource;

    ContactStatusPosts posts(const QString&) const override { return {false, false, QList<bool>{}}; }
    void invalidate(const QString& userId) override;
    QCoro::Task<QList<bool>> readAfresh(QString userId) override;
    std::optional<auth::AuthenticatedSessionIdentity> identity() const override { return std::nullopt; }
    void openAuthor(const QString&) override {}
};

}  // namespace trivalo::conversations
