// Placeholder until the caller identity lands.
#include "features/notifications/application/call_notice_caller.h"

namespace trivalo::notifications {

struct CallNoticeCaller::Private {};

const state::Provider<CallNoticeIdentityLoader> callNoticeIdentityLoaderProvider{
    [](state::Ref&) -> CallNoticeIdentityLoader {
        return [](auth::AuthenticatedSessionIdentity, QString, std::function<bool()>)
                   -> QCoro::Task<std::optional<CallNoticeIdentity>> { co_return std::nullopt; };
    },
    {.name = QStringLiteral("callNoticeIdentityLoader")}};

std::optional<QByteArray> callNoticeThumbnail(const QByteArray&) { return std::nullopt; }

CallNoticeCaller::CallNoticeCaller(async::Clock&, CallNoticeIdentityLoader, Context, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {}
CallNoticeCaller::~CallNoticeCaller() = default;
void CallNoticeCaller::requested(const platform::EncodableValue&) {}
void CallNoticeCaller::revalidate(bool) {}
void CallNoticeCaller::forget() {}
std::optional<QString> CallNoticeCaller::requestedCallId() const { return std::nullopt; }
void CallNoticeCaller::dispose() {}

}  // namespace trivalo::notifications
