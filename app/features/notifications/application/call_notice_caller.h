#pragma once

#include "core/async/clock.h"
#include "core/platform/encodable_value.h"
#include "core/session/auth_state.h"
#include "core/state/provider.h"
#include "features/calls/domain/direct_call_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::notifications {

// Who is calling, as a call notice may show it: the kind always, the name and a small PNG when
// the caller is known from a direct conversation.
struct CallNoticeIdentity {
    calls::DirectCallKind kind;
    std::optional<QString> name;
    std::optional<QByteArray> thumbnail;
};

// (identity, call id, still current?) → the identity to show, or none when nothing may be shown.
using CallNoticeIdentityLoader = std::function<QCoro::Task<std::optional<CallNoticeIdentity>>(
    auth::AuthenticatedSessionIdentity identity, QString callId, std::function<bool()> isCurrent)>;

// The loader over the open session's services (the active call, the block status, the local
// history, the conversation list and the avatar download). Process-wide; reads the session scope
// of `process` when it runs.
extern const state::Provider<CallNoticeIdentityLoader> callNoticeIdentityLoaderProvider;

// A PNG of at most 96 × 96 pixels and 65,536 bytes from an image of at most 5 MiB, or none.
// Throws for an image that cannot be decoded.
std::optional<QByteArray> callNoticeThumbnail(const QByteArray& image);

// The one caller request a call notice's "callerRequested" opened, and its resolution: a part of
// the notice controller, kept apart so that it can be tested alone.
class CallNoticeCaller : public QObject {
    Q_OBJECT
public:
    // What the caller reads from the controller at each step.
    struct Context {
        std::function<std::optional<auth::AuthenticatedSessionIdentity>()> identity;
        std::function<bool()> ready;
        // `calls` and `preview` on, `lockContent` off, not quiet.
        std::function<bool()> mayDisplayCaller;
        // Sends "updateCaller" and ignores what the host answers.
        std::function<void(platform::EncodableMap arguments)> updateCaller;
    };

    CallNoticeCaller(async::Clock& clock, CallNoticeIdentityLoader loader, Context context, QObject* parent = nullptr);
    ~CallNoticeCaller() override;

    // The host's "callerRequested" arguments; ignored unless every acceptance test holds.
    void requested(const platform::EncodableValue& arguments);
    void revalidate(bool redactOnly = false);
    void forget();
    // The call id of the request being served, or none.
    std::optional<QString> requestedCallId() const;
    void dispose();

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

}  // namespace trivalo::notifications
