#pragma once

#include "core/async/completer.h"
#include "core/session/session_guard.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/application/group_members_controller.h"
#include "features/conversations/presentation/groups/members/group_members_page_model.h"
#include "features/conversations/presentation/groups/members/group_participant_picker_page_model.h"

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

// "ana" is a plain member named "ana"; "ana:owner" has that role; "ana:admin:Ana Lima" a name too.
inline GroupMember member(const QString& entry) {
    const QStringList parts = entry.split(u':');
    GroupMember value;
    value.userId = parts[0];
    value.displayName = parts.size() > 2 ? parts[2] : parts[0];
    if (parts.size() > 1 && !parts[1].isEmpty()) value.role = *groupRoleFromWire(parts[1]);
    value.joinedAt = *formatting::Instant::utc(2025, 3, 5, 9, 7);
    return value;
}

inline QList<GroupMember> members(const QStringList& entries) {
    QList<GroupMember> list;
    for (const QString& entry : entries) list.append(member(entry));
    return list;
}

// The conversation list's pages of one group: a cached page to start from and reads held until
// the test answers them.
class HeldMemberPages final : public GroupMemberPages {
public:
    std::optional<GroupMemberPage> cached;
    // The cursor of every read, "-" for the first page.
    std::vector<std::string> asked;

    std::optional<GroupMemberPage> cachedPage(const QString&) const override { return cached; }
    QCoro::Task<std::optional<GroupMemberPage>> fetchPage(QString, std::optional<QString> cursor) override {
        asked.push_back(cursor.value_or(QStringLiteral("-")).toStdString());
        _held.emplace_back();
        const async::Future<std::optional<GroupMemberPage>> answer = _held.back().future();
        co_return co_await answer;
    }
    std::optional<QString> currentUserId() const override { return QStringLiteral("me"); }

    void answer(const GroupMemberPage& page) {
        cached = page;
        _held.back().complete(page);
    }
    void fail(std::exception_ptr error) { _held.back().completeError(std::move(error)); }
    void failUnanswered() {
        for (auto& held : _held) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    std::deque<async::Completer<std::optional<GroupMemberPage>>> _held;
};

// The list's group cache holding the group with the user's role; it takes no changes.
class CachedGroupDetails final : public GroupDetailsSource {
public:
    explicit CachedGroupDetails(GroupConversationRole role) {
        details.id = QStringLiteral("g1");
        details.name = QStringLiteral("Amigos");
        details.currentUserRole = role;
    }
    GroupConversationDetails details;

    std::optional<GroupConversationDetails> cachedDetails(const QString&) const override { return details; }
    bool missingFromLoadedList(const QString&) const override { return false; }
    QCoro::Task<GroupConversationDetails> getGroupDetails(QString) override { co_return details; }
    QCoro::Task<void> addGroupMembers(QString, AddGroupMembersRequest) override { co_return; }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString, UpdateGroupMetadataRequest) override {
        co_return details;
    }
    QCoro::Task<void> updateGroupMemberRole(QString, QString, UpdateGroupMemberRoleRequest) override { co_return; }
    QCoro::Task<void> removeGroupMember(QString, QString) override { co_return; }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString, TransferGroupOwnershipRequest) override {
        co_return details;
    }
    QCoro::Task<void> deleteEmptyGroup(QString) override { co_return; }
};

// The members page's world: real controllers over the held pages and the cached group, and what
// the page asked of its opener.
class ScriptedMembersHost final : public GroupMembersPageHost {
public:
    GroupMembersController* membersController = nullptr;
    GroupDetailsController* detailsController = nullptr;
    std::optional<std::pair<QString, std::int64_t>> profile = std::pair(QStringLiteral("me"), std::int64_t(7));
    std::vector<QString> actionsFor;
    int leftToFirst = 0;
    int wentBack = 0;

    GroupMembersController* members() override { return membersController; }
    GroupDetailsController* details() override { return detailsController; }
    std::optional<std::pair<QString, std::int64_t>> currentProfile() override { return profile; }
    void memberActions(const GroupMember& member) override { actionsFor.push_back(member.userId); }
    void leaveToFirstRoute() override { ++leftToFirst; }
    void back() override { ++wentBack; }
};

inline auth::AuthenticatedSessionIdentity identity(const char* userId, std::int64_t generation) {
    return auth::AuthenticatedSessionIdentity{QString::fromLatin1(userId), generation};
}

inline Contact person(const char* id, const char* name, std::optional<std::int64_t> number = std::nullopt) {
    Contact contact;
    contact.id = QString::fromLatin1(id);
    contact.name = QString::fromUtf8(name);
    contact.userNumber = number;
    return contact;
}

// The picker's world: who is signed in, held directory searches and submissions, the members
// loaded, and what the page asked of its opener.
class ScriptedPickerHost final : public GroupParticipantPickerHost {
public:
    std::optional<auth::AuthenticatedSessionIdentity> signedIn = identity("me", 1);
    QSet<QString> loaded;
    std::vector<QString> searched;
    std::deque<async::Completer<QList<Contact>>> searches;
    std::vector<QStringList> submitted;
    std::deque<async::Completer<bool>> submissions;
    int closed = 0;
    int leftToFirst = 0;

    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() override { return signedIn; }
    QCoro::Task<QList<Contact>> search(QString query) override {
        searched.push_back(query);
        searches.emplace_back();
        return awaitFuture(searches.back().future());
    }
    QSet<QString> loadedMemberIds() override { return loaded; }
    QCoro::Task<bool> submit(QStringList userIds) override {
        submitted.push_back(userIds);
        submissions.emplace_back();
        return awaitFuture(submissions.back().future());
    }
    void close() override { ++closed; }
    void leaveToFirstRoute() override { ++leftToFirst; }

    void failUnanswered() {
        for (auto& held : searches) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
        for (auto& held : submissions) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    template <class T>
    static QCoro::Task<T> awaitFuture(async::Future<T> future) {
        co_return co_await future;
    }
};

}  // namespace trivalo::conversations::testing
