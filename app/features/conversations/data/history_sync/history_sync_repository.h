#pragma once

#include "core/network/api_client.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"
#include "features/conversations/data/history_sync/history_sync_source.h"

#include <functional>
#include <memory>

namespace trivalo::conversations {

// The client of the history-sync resources for one signed-in session. Reads start in the order
// they were asked for, at most `maxExchanges` of them at a time (a read takes a slot only once an
// earlier exchange has fully drained), every answer is validated before it is handed on, and every
// failure is a HistorySyncRepositoryException. Once the session stops being current, or an
// exchange could not be drained cleanly, no further request leaves it: a new session needs a new
// repository.
class HistorySyncRepository final : public HistorySyncSource {
public:
    // The connections the network layer keeps to one host: more would only queue there.
    static constexpr int maxExchanges = 6;

    // Throws HistorySyncRepositoryException("invalid_request") when `userId` is not an object id.
    // `client` must outlive every read.
    HistorySyncRepository(network::ApiClient& client, QString userId, std::function<bool()> isCurrent);
    ~HistorySyncRepository() override;

    QString userId() const override;

    QCoro::Task<HistorySyncChangesPage> changes(std::optional<QString> cursor,
                                                std::optional<QString> epoch) override;
    QCoro::Task<HistorySyncCatalogPage> catalog(std::optional<QString> cursor,
                                                std::optional<QString> epoch) override;
    QCoro::Task<HistorySyncProjection> projection(QString conversationId,
                                                  int pageSize,
                                                  std::optional<QString> cursor,
                                                  std::optional<QString> epoch) override;

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace trivalo::conversations
