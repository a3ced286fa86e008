#pragma once

#include "core/network/api_client.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_exception.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// How the group pages and controllers create groups and read and change a group's details and
// members. Every failure is a GroupConversationException whose message is the text to show.
class GroupConversationRepository {
public:
    virtual ~GroupConversationRepository() = default;

    virtual QCoro::Task<GroupConversationDetails> getGroupDetails(QString conversationId) = 0;
    virtual QCoro::Task<GroupMemberPage> getGroupMembers(QString conversationId,
                                                         std::optional<QString> after = std::nullopt) = 0;
    virtual QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest request) = 0;
    virtual QCoro::Task<AddGroupMembersResult> addGroupMembers(QString conversationId,
                                                               AddGroupMembersRequest request) = 0;
    virtual QCoro::Task<void> removeGroupMember(QString conversationId, QString memberUserId) = 0;
    virtual QCoro::Task<GroupMember> updateGroupMemberRole(QString conversationId,
                                                           QString memberUserId,
                                                           UpdateGroupMemberRoleRequest request) = 0;
    virtual QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString conversationId,
                                                                         TransferGroupOwnershipRequest request) = 0;
    virtual QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString conversationId,
                                                                      UpdateGroupMetadataRequest request) = 0;
    // Only for a group whose sole member is its owner; refuses a malformed id without sending.
    virtual QCoro::Task<void> deleteEmptyGroup(QString conversationId) = 0;
};

// The group operations over the REST transport (with the token refresher). `isCurrent` answers
// whether the session the repository was built for is still the signed-in one; adding members
// asks it before sending, because added members cannot be taken back silently.
class RemoteGroupConversationRepository final : public GroupConversationRepository {
public:
    RemoteGroupConversationRepository(std::shared_ptr<network::ApiClient> client, network::IsCurrent isCurrent);

    QCoro::Task<GroupConversationDetails> getGroupDetails(QString conversationId) override;
    QCoro::Task<GroupMemberPage> getGroupMembers(QString conversationId,
                                                 std::optional<QString> after = std::nullopt) override;
    QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest request) override;
    QCoro::Task<AddGroupMembersResult> addGroupMembers(QString conversationId,
                                                       AddGroupMembersRequest request) override;
    QCoro::Task<void> removeGroupMember(QString conversationId, QString memberUserId) override;
    QCoro::Task<GroupMember> updateGroupMemberRole(QString conversationId,
                                                   QString memberUserId,
                                                   UpdateGroupMemberRoleRequest request) override;
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString conversationId,
                                                                 TransferGroupOwnershipRequest request) override;
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString conversationId,
                                                              UpdateGroupMetadataRequest request) override;
    QCoro::Task<void> deleteEmptyGroup(QString conversationId) override;

private:
    std::shared_ptr<network::ApiClient> _client;
    network::IsCurrent _isCurrent;
};

// The failure a transport failure of any group operation becomes (the first rule that applies).
GroupConversationException groupErrorFor(const network::ApiException& failure);
// The same for deleting an empty group: the server's code, or else the status, names the reason.
GroupConversationException deleteEmptyGroupErrorFor(const network::ApiException& failure);

}  // namespace trivalo::conversations
