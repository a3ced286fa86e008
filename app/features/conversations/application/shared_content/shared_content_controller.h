#pragma once

#include "core/async/completer.h"
#include "core/session/auth_state.h"
#include "core/state/controller.h"
#include "features/conversations/data/shared_content_remote_source.h"
#include "features/conversations/domain/shared_content.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// The one text every failed read shows, first page or further page.
inline constexpr const char* kSharedContentLoadFailed = "Não foi possível carregar o conteúdo partilhado.";

// What the shared-content browser shows of one conversation: the items of one filter, in server
// order and one per attachment id, with the state of the first and of the further pages. `error`
// is set only with an empty list.
struct SharedContentState {
    SharedContentFilter filter = SharedContentFilter::all;
    QList<SharedContentItem> items;
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasMore = false;
    std::optional<QString> nextCursor;
    std::optional<QString> error;
    std::optional<QString> paginationError;

    friend bool operator==(const SharedContentState&, const SharedContentState&) = default;
};

// The first occurrence of each attachment id, in order.
QList<SharedContentItem> deduplicateSharedContent(const QList<SharedContentItem>& items);

// Holds the shared-content list of one conversation for the signed-in identity it was made for.
// Every answer is checked on arrival: it lands only while the controller is mounted, the
// generation it started under is still the current one and the list still shows its filter, so
// a page that comes back after a filter change, a refresh or dispose() is dropped without a word.
// Without an identity it stays in the initial state and never asks for a page.
class SharedContentController final : public state::Controller<SharedContentState> {
    Q_OBJECT
public:
    SharedContentController(std::shared_ptr<SharedContentRepository> repository, QString conversationId,
                            std::optional<auth::AuthenticatedSessionIdentity> identity, QObject* parent = nullptr);
    ~SharedContentController() override;

    // Loads the first page of the current filter again; calls made while one runs share it.
    async::Future<void> refresh();
    // Starts the list over for another filter; the same filter does nothing.
    async::Future<void> selectFilter(SharedContentFilter filter);
    // Appends the next page. After a failed page only a `retry` asks again, so scrolling past
    // the error does not hammer the server.
    async::Future<void> loadMore(bool retry = false);
    void dispose();

    const QString& conversationId() const { return _conversationId; }
    std::int64_t generation() const { return _generation; }

private:
    using Self = QPointer<SharedContentController>;

    static bool isCurrent(const Self& self, std::int64_t generation, SharedContentFilter filter);
    static QCoro::Task<void> loadFirst(Self self, std::int64_t generation, SharedContentFilter filter,
                                       bool loadingShown);
    static QCoro::Task<void> loadNext(Self self, std::int64_t generation, SharedContentFilter filter, QString cursor);
    static QCoro::Task<void> runRefresh(Self self, std::int64_t generation, SharedContentFilter filter);

    std::shared_ptr<SharedContentRepository> _repository;
    QString _conversationId;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    std::int64_t _generation = 0;
    std::optional<std::int64_t> _refreshGeneration;
    std::optional<async::Future<void>> _refreshInFlight;
    bool _disposed = false;
};

}  // namespace trivalo::conversations
