#pragma once

#include "core/network/api_client.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/shared_content.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// One page (30 items) of a conversation's shared media and documents.
class RemoteSharedContentDataSource {
public:
    explicit RemoteSharedContentDataSource(std::shared_ptr<network::ApiClient> client);

    // Refuses an id that is not 24 hexadecimal digits with ArgumentError("Invalid conversation
    // id.") without sending; an unreadable answer becomes ApiException(invalidResponse).
    QCoro::Task<SharedContentPage> fetchSharedContent(QString conversationId,
                                                      SharedContentFilter filter,
                                                      std::optional<QString> after = {});

private:
    std::shared_ptr<network::ApiClient> _client;
};

class SharedContentRepository {
public:
    virtual ~SharedContentRepository() = default;
    virtual void activateSession(const auth::AuthenticatedSessionIdentity& identity) = 0;
    virtual void clearSession() = 0;
    virtual QCoro::Task<SharedContentPage> fetchPage(QString conversationId,
                                                     SharedContentFilter filter,
                                                     std::optional<QString> after = {}) = 0;
};

// Never delivers a page (or its failure) to a session other than the one that asked for it: a
// read started before activateSession/clearSession ends with SharedContentSessionChangedException.
class RemoteSharedContentRepository final : public SharedContentRepository {
public:
    explicit RemoteSharedContentRepository(std::shared_ptr<RemoteSharedContentDataSource> source);

    void activateSession(const auth::AuthenticatedSessionIdentity& identity) override;
    void clearSession() override;

    QCoro::Task<SharedContentPage> fetchPage(QString conversationId,
                                             SharedContentFilter filter,
                                             std::optional<QString> after = {}) override;

private:
    struct Session {
        std::shared_ptr<const auth::AuthenticatedSessionIdentity> identity;
        std::int64_t generation = 0;
    };

    std::shared_ptr<RemoteSharedContentDataSource> _source;
    // Shared with reads in flight, so a read can tell whether it is still current after the
    // repository is gone too.
    std::shared_ptr<Session> _session = std::make_shared<Session>();
};

}  // namespace trivalo::conversations
