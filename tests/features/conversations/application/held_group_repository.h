#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/data/group_conversation_repository.h"
#include "features/conversations/domain/conversation.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

// A group chat as a row of the list opens it: with one member known, Ana.
inline Conversation groupConversation(const QString& id, const QString& title) {
    Conversation conversation;
    conversation.id = id;
    conversation.title = title;
    conversation.type = ConversationType::group;
    Contact member;
    member.id = QStringLiteral("ana");
    member.name = QStringLiteral("Ana");
    conversation.members = {member};
    return conversation;
}

// Holds every read until the test answers it, in the order the reads were made.
template <class T>
class HeldReads {
public:
    std::vector<std::string> asked;

    QCoro::Task<T> read(std::string what) {
        asked.push_back(std::move(what));
        _held.emplace_back();
        const async::Future<T> answer = _held.back().future();
        co_return co_await answer;
    }
    std::size_t waiting() const { return _held.size(); }
    void answer(std::size_t index, T value) { _held.at(index).complete(std::move(value)); }
    void fail(std::size_t index, std::exception_ptr error) { _held.at(index).completeError(std::move(error)); }
    // A read left unanswered keeps its reader suspended for good; the fixtures end each test by failing them.
    void failUnanswered() {
        for (async::Completer<T>& held : _held) {
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    std::deque<async::Completer<T>> _held;
};

// Answers every group operation at once with an empty value; a test's fake overrides only what
// its test asks.
class IdleGroups : public GroupConversationRepository {
public:
    QCoro::Task<GroupConversationDetails> getGroupDetails(QString) override { co_return {}; }
    QCoro::Task<GroupMemberPage> getGroupMembers(QString, std::optional<QString>) override { co_return {}; }
    QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest) override { co_return {}; }
    QCoro::Task<AddGroupMembersResult> addGroupMembers(QString, AddGroupMembersRequest) override { co_return {}; }
    QCoro::Task<void> removeGroupMember(QString, QString) override { co_return; }
    QCoro::Task<GroupMember> updateGroupMemberRole(QString, QString, UpdateGroupMemberRoleRequest) override {
        co_return {};
    }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString, TransferGroupOwnershipRequest) override {
        co_return {};
    }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString, UpdateGroupMetadataRequest) override {
        co_return {};
    }
    QCoro::Task<void> deleteEmptyGroup(QString) override { co_return; }
};

// Group reads the test answers one by one; everything else is never asked here.
class HeldGroups final : public IdleGroups {
public:
    HeldReads<GroupConversationDetails> details;
    HeldReads<GroupMemberPage> members;

    QCoro::Task<GroupConversationDetails> getGroupDetails(QString id) override { return details.read(id.toStdString()); }
    QCoro::Task<GroupMemberPage> getGroupMembers(QString id, std::optional<QString> after) override {
        return members.read(id.toStdString() + " after " + after.value_or(QStringLiteral("-")).toStdString());
    }
};

// The conversation list of the signed-in user "me" over the local history, with `groups` for its
// group operations; `available` answers whether the history still holds a conversation.
inline std::unique_ptr<ConversationsController> groupListController(
    std::shared_ptr<GroupConversationRepository> groups,
    std::function<QCoro::Task<std::optional<bool>>(QString conversationId)> available) {
    ConversationsController::Collaborators c;
    ConversationsController::History history;
    history.requestSynchronization = [] {};
    history.retry = []() -> QCoro::Task<void> { co_return; };
    history.conversationAvailable = std::move(available);
    c.history = history;
    c.groups = std::move(groups);
    c.currentUserId = QStringLiteral("me");
    c.authenticated = true;
    return std::make_unique<ConversationsController>(std::move(c));
}

}  // namespace trivalo::conversations::testing
