/*
 * Turns group operations into REST calls and reads their answers back into domain types. Each call
 * builds its path from checked ids, awaits the transport inside a try block and hands any
 * exception to one translator, so callers meet a single exception type. A mapper function chooses
 * the error kind for transport failures; deleting a group uses its own, the other operations share
 * one. The object holds just the client and the session predicate, and operations copy what they
 * need before suspending.
 */
#include "features/conversations/data/group_conversation_repository.h"

#include "base/json_reading.h"

#include <QRegularExpression>

namespace trivalo::conversations {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;
using Kind = GroupConversationErrorKind;

namespace {

using ApiErrorMapper = GroupConversationException (*)(const ApiException&);

// An id that cannot stay inside its segment is refused before anything is sent: ".." as a member
// would make a removal name the group itself.
QString groupPath(const QString& conversationId) {
    // Operations call this inside their try blocks, where the exception thrown here already has
    // the caller-facing type and passes the translator unchanged.
    if (!network::isPathSegmentId(conversationId)) throw GroupConversationException(Kind::invalidGroupId);
    return QStringLiteral("/api/v1/conversations/") + network::pathSegment(conversationId) + QStringLiteral("/group");
}

QString memberPath(const QString& conversationId, const QString& userId) {
    // The member id is checked before groupPath checks the group id, so when both are malformed
    // the caller gets invalidInput, not invalidGroupId.
    if (!network::isPathSegmentId(userId)) throw GroupConversationException(Kind::invalidInput);
    return groupPath(conversationId) + QStringLiteral("/members/") + network::pathSegment(userId);
}

// Asks for exactly 24 hex digits in either case, so 23 digits, or 24 characters with a "g" among
// them, are refused.
bool isGroupId(const QString& id) {
    // Fully anchored: a "$" would also match before a trailing line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{24}")));
    return pattern.match(id).hasMatch();
}

// Every answer that is read must be an object before its record reader sees it.
template<class T>
T readAnswer(const Json& data, T (*reader)(const Json&)) {
    // A null or array answer stops here; a FormatException from this check or from the reader ends
    // as invalidResponse in translated.
    if (!data.is_object()) throw formatting::FormatException(QStringLiteral("Invalid group response."));
    return reader(data);
}

// The one failure type callers see: what already is one passes, an unreadable answer is
// invalidResponse, a transport failure goes through the operation's mapper, anything else is
// unexpected (so no foreign exception reaches a group page).
GroupConversationException translated(std::exception_ptr error, ApiErrorMapper mapper) {
    // Rethrowing lets the catch clauses sort the stored exception by type. The result is returned,
    // not thrown, which leaves the throw to the operation's own catch block.
    try {
        std::rethrow_exception(error);
    } catch (const GroupConversationException& failure) {
        return failure;
    } catch (const formatting::FormatException&) {
        return GroupConversationException(Kind::invalidResponse);
    } catch (const ApiException& failure) {
        return mapper(failure);
    } catch (...) {
        return GroupConversationException(Kind::unexpected);
    }
}

}  // namespace

// Timeout and network are settled before the status is looked at. A failure of another kind
// without a status counts as 0 and lands in the default branch as unexpected.
GroupConversationException groupErrorFor(const ApiException& failure) {
    if (failure.kind() == ApiErrorKind::timeout) return GroupConversationException(Kind::timeout);
    // A superseded session is reported by the transport as a network failure too.
    if (failure.kind() == ApiErrorKind::network) return GroupConversationException(Kind::network);
    switch (failure.statusCode().value_or(0)) {
    case 400:
    case 422: return GroupConversationException(Kind::invalidInput);
    case 401: return GroupConversationException(Kind::authentication);
    case 403: return GroupConversationException(Kind::unavailable, group_texts::kPermissionRefused);
    case 404:
        // The code decides whether the member or the group is missing: a 404 whose code contains
        // "MEMBER" gives memberNotFound, while one with another code or none reports the group as
        // unavailable. The match is case-sensitive.
        if (failure.code().value_or(QString()).contains(QStringLiteral("MEMBER"))) {
            return GroupConversationException(Kind::memberNotFound);
        }
        return GroupConversationException(Kind::unavailable, group_texts::kGroupNotShown);
    case 409: return GroupConversationException(Kind::conflict);
    case 429: return GroupConversationException(Kind::rateLimited);
    default: return GroupConversationException(Kind::unexpected);
    }
}

// Each rule takes either a code or a status, and the first match wins: GROUP_NOT_FOUND sent with
// 409 gives groupNotFound, because that rule comes before the one for 409. With neither a known
// code nor a listed status, such as a plain 429 or a timeout without a status, the general mapper
// decides.
GroupConversationException deleteEmptyGroupErrorFor(const ApiException& failure) {
    const QString code = failure.code().value_or(QString());
    const int status = failure.statusCode().value_or(0);
    if (code == QStringLiteral("INVALID_GROUP_ID") || status == 400) {
        return GroupConversationException(Kind::invalidGroupId);
    }
    if (code == QStringLiteral("GROUP_OWNER_REQUIRED") || status == 403) {
        return GroupConversationException(Kind::ownerRequired);
    }
    if (code == QStringLiteral("GROUP_NOT_FOUND") || status == 404) {
        return GroupConversationException(Kind::groupNotFound);
    }
    if (code == QStringLiteral("GROUP_DELETE_REQUIRES_SOLE_MEMBER") || status == 409) {
        return GroupConversationException(Kind::soleMemberRequired);
    }
    return groupErrorFor(failure);
}

RemoteGroupConversationRepository::RemoteGroupConversationRepository(std::shared_ptr<network::ApiClient> client,
                                                                     network::IsCurrent isCurrent)
    : _client(std::move(client)), _isCurrent(std::move(isCurrent)) {}

// Each operation keeps its own reference to the transport, so a repository released while a
// call is in flight does not take the transport with it.

QCoro::Task<GroupConversationDetails> RemoteGroupConversationRepository::getGroupDetails(QString conversationId) {
    const auto client = _client;
    try {
        const auto response = co_await client->get(groupPath(conversationId));
        co_return readAnswer(response.data, &GroupConversationDetails::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<GroupMemberPage> RemoteGroupConversationRepository::getGroupMembers(QString conversationId,
                                                                                std::optional<QString> after) {
    const auto client = _client;
    try {
        network::QueryParameters query{{QStringLiteral("limit"), QStringLiteral("30")}};
        // Without a value the parameter is left out altogether; a present but empty one is still
        // sent.
        if (after) query.append({QStringLiteral("after"), *after});
        network::GetOptions options;
        options.queryParameters = std::move(query);
        const auto response = co_await client->get(groupPath(conversationId) + QStringLiteral("/members"),
                                                   std::move(options));
        co_return readAnswer(response.data, &GroupMemberPage::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<GroupConversationDetails> RemoteGroupConversationRepository::createGroup(CreateGroupRequest request) {
    const auto client = _client;
    try {
        network::PostOptions options;
        // Serialising the request inside the try block means that a failure there is translated
        // too.
        options.body = request.toJson();
        const auto response = co_await client->post(QStringLiteral("/api/v1/conversations/groups"), std::move(options));
        co_return readAnswer(response.data, &GroupConversationDetails::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<AddGroupMembersResult> RemoteGroupConversationRepository::addGroupMembers(QString conversationId,
                                                                                      AddGroupMembersRequest request) {
    const auto client = _client;
    // The predicate is copied next to the client because the coroutine can outlive the repository,
    // and reading _isCurrent after a suspension could then touch a destroyed object.
    const auto isCurrent = _isCurrent;
    try {
        const auto response = co_await network::postForCurrentSession(
            *client, groupPath(conversationId) + QStringLiteral("/members"), isCurrent, request.toJson());
        co_return readAnswer(response.data, &AddGroupMembersResult::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<void> RemoteGroupConversationRepository::removeGroupMember(QString conversationId, QString memberUserId) {
    const auto client = _client;
    try {
        // No answer is read, so finishing without an exception is the whole sign of success.
        co_await client->del(memberPath(conversationId, memberUserId));
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<GroupMember> RemoteGroupConversationRepository::updateGroupMemberRole(
    QString conversationId, QString memberUserId, UpdateGroupMemberRoleRequest request) {
    const auto client = _client;
    try {
        const auto response = co_await client->patch(memberPath(conversationId, memberUserId) + QStringLiteral("/role"),
                                                     request.toJson());
        // The answer is read as the one member that was changed, not as the whole group.
        co_return readAnswer(response.data, &GroupMember::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<GroupConversationDetails> RemoteGroupConversationRepository::transferGroupOwnership(
    QString conversationId, TransferGroupOwnershipRequest request) {
    const auto client = _client;
    try {
        network::PostOptions options;
        options.body = request.toJson();
        const auto response = co_await client->post(groupPath(conversationId) + QStringLiteral("/transfer-ownership"),
                                                     std::move(options));
        co_return readAnswer(response.data, &GroupConversationDetails::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<GroupConversationDetails> RemoteGroupConversationRepository::updateGroupMetadata(
    QString conversationId, UpdateGroupMetadataRequest request) {
    const auto client = _client;
    try {
        const auto response = co_await client->patch(groupPath(conversationId), request.toJson());
        co_return readAnswer(response.data, &GroupConversationDetails::fromJson);
    } catch (...) {
        throw translated(std::current_exception(), &groupErrorFor);
    }
}

QCoro::Task<void> RemoteGroupConversationRepository::deleteEmptyGroup(QString conversationId) {
    // Sits outside the try block because this exception already is the one callers expect.
    // groupPath checks the id again below, but for staying within its segment.
    if (!isGroupId(conversationId)) throw GroupConversationException(Kind::invalidGroupId);
    const auto client = _client;
    try {
        co_await client->del(groupPath(conversationId));
    } catch (...) {
        // This mapper tells the caller ownerRequired for a 403 and soleMemberRequired for a 409,
        // where groupErrorFor would give just unavailable and conflict.
        throw translated(std::current_exception(), &deleteEmptyGroupErrorFor);
    }
}

}  // namespace trivalo::conversations
