#include "features/calls/data/call_remote_video_resource_lifecycle.h"

#include "core/async/async_errors.h"
#include "features/calls/data/call_peer_connection.h"

#include <QStringList>

namespace trivalo::calls {

namespace detail::remote_video {
struct SourceAttachment {};
struct PhysicalFlight {};
struct LogicalOperation {};
struct RendererResource {};
}  // namespace detail::remote_video

namespace {
[[noreturn]] void notYet() {
    throw async::StateError("not yet");
}
}  // namespace

QString toName(CallRemoteVideoObjectState state) {
    switch (state) {
    case CallRemoteVideoObjectState::absent: return QStringLiteral("absent");
    case CallRemoteVideoObjectState::initializing: return QStringLiteral("initializing");
    case CallRemoteVideoObjectState::ready: return QStringLiteral("ready");
    case CallRemoteVideoObjectState::failed: return QStringLiteral("failed");
    case CallRemoteVideoObjectState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoAttachmentState state) {
    switch (state) {
    case CallRemoteVideoAttachmentState::absent: return QStringLiteral("absent");
    case CallRemoteVideoAttachmentState::waitingForSource: return QStringLiteral("waitingForSource");
    case CallRemoteVideoAttachmentState::acquiringLease: return QStringLiteral("acquiringLease");
    case CallRemoteVideoAttachmentState::binding: return QStringLiteral("binding");
    case CallRemoteVideoAttachmentState::bound: return QStringLiteral("bound");
    case CallRemoteVideoAttachmentState::clearing: return QStringLiteral("clearing");
    case CallRemoteVideoAttachmentState::failed: return QStringLiteral("failed");
    case CallRemoteVideoAttachmentState::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case CallRemoteVideoAttachmentState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoPublicationState state) {
    switch (state) {
    case CallRemoteVideoPublicationState::inactive: return QStringLiteral("inactive");
    case CallRemoteVideoPublicationState::publishing: return QStringLiteral("publishing");
    case CallRemoteVideoPublicationState::active: return QStringLiteral("active");
    case CallRemoteVideoPublicationState::deactivating: return QStringLiteral("deactivating");
    case CallRemoteVideoPublicationState::failed: return QStringLiteral("failed");
    case CallRemoteVideoPublicationState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoOperationOrigin origin) {
    switch (origin) {
    case CallRemoteVideoOperationOrigin::initialVideoBootstrap: return QStringLiteral("initialVideoBootstrap");
    case CallRemoteVideoOperationOrigin::ordinaryMedia: return QStringLiteral("ordinaryMedia");
    }
    return {};
}

QString toName(CallRemoteVideoResourceDisposition disposition) {
    switch (disposition) {
    case CallRemoteVideoResourceDisposition::acquired: return QStringLiteral("acquired");
    case CallRemoteVideoResourceDisposition::reused: return QStringLiteral("reused");
    case CallRemoteVideoResourceDisposition::busy: return QStringLiteral("busy");
    case CallRemoteVideoResourceDisposition::stale: return QStringLiteral("stale");
    case CallRemoteVideoResourceDisposition::released: return QStringLiteral("released");
    case CallRemoteVideoResourceDisposition::noOp: return QStringLiteral("noOp");
    case CallRemoteVideoResourceDisposition::failure: return QStringLiteral("failure");
    case CallRemoteVideoResourceDisposition::cleanupIncomplete: return QStringLiteral("cleanupIncomplete");
    case CallRemoteVideoResourceDisposition::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallRemoteVideoResourceFailureKind kind) {
    switch (kind) {
    case CallRemoteVideoResourceFailureKind::source: return QStringLiteral("source");
    case CallRemoteVideoResourceFailureKind::initialization: return QStringLiteral("initialization");
    case CallRemoteVideoResourceFailureKind::rendererCreation: return QStringLiteral("rendererCreation");
    case CallRemoteVideoResourceFailureKind::lease: return QStringLiteral("lease");
    case CallRemoteVideoResourceFailureKind::binding: return QStringLiteral("binding");
    case CallRemoteVideoResourceFailureKind::publication: return QStringLiteral("publication");
    case CallRemoteVideoResourceFailureKind::clear: return QStringLiteral("clear");
    case CallRemoteVideoResourceFailureKind::leaseRelease: return QStringLiteral("leaseRelease");
    case CallRemoteVideoResourceFailureKind::rendererDisposal: return QStringLiteral("rendererDisposal");
    case CallRemoteVideoResourceFailureKind::conflictingSource: return QStringLiteral("conflictingSource");
    case CallRemoteVideoResourceFailureKind::identity: return QStringLiteral("identity");
    }
    return {};
}

namespace {
QString failureText(const std::vector<CallRemoteVideoResourceFailureKind>& kinds) {
    QStringList names;
    for (const auto kind : kinds) names.append(toName(kind));
    return QStringLiteral("CallRemoteVideoResourceFailure(") + names.join(QLatin1Char(',')) + QLatin1Char(')');
}
}  // namespace

CallRemoteVideoResourceFailure::CallRemoteVideoResourceFailure(std::vector<CallRemoteVideoResourceFailureKind> kinds)
    : Exception(failureText(kinds)), _kinds(std::move(kinds)), _text(failureText(_kinds).toUtf8()) {}

QString CallRemoteVideoResourceFailure::toString() const {
    return failureText(_kinds);
}

bool CallRemoteVideoResourceIdentity::sameOperation(const CallRemoteVideoResourceIdentity&) const { notYet(); }
bool CallRemoteVideoResourceSnapshot::showsBoundVideo() const { notYet(); }
bool CallRemoteVideoResourceResult::isReady() const { notYet(); }

std::shared_ptr<CallRemoteVideoResourceLifecycle> CallRemoteVideoResourceLifecycle::create(
    QString callId, std::int64_t revision, ContextReader contextReader, RendererFactory rendererFactory,
    BootstrapOwnershipCheck bootstrapOwnershipCheck) {
    return std::shared_ptr<CallRemoteVideoResourceLifecycle>(new CallRemoteVideoResourceLifecycle(
        std::move(callId), revision, std::move(contextReader), std::move(rendererFactory),
        std::move(bootstrapOwnershipCheck)));
}

CallRemoteVideoResourceLifecycle::CallRemoteVideoResourceLifecycle(QString callId, std::int64_t revision,
                                                                   ContextReader contextReader,
                                                                   RendererFactory rendererFactory,
                                                                   BootstrapOwnershipCheck bootstrapOwnershipCheck)
    : _callId(std::move(callId)),
      _revision(revision),
      _rendererFactory(std::move(rendererFactory)),
      _contextReader(std::move(contextReader)),
      _bootstrapOwnershipCheck(std::move(bootstrapOwnershipCheck)),
      _identityToken(std::make_shared<const CallRemoteVideoResourceIdentityToken>()) {}

CallRemoteVideoResourceLifecycle::~CallRemoteVideoResourceLifecycle() = default;

void CallRemoteVideoResourceLifecycle::activate() { notYet(); }
async::Future<CallRemoteVideoResourceResult> CallRemoteVideoResourceLifecycle::ensureRemoteVideoResources(
    CallRemoteVideoResourceIdentity, CallRemoteVideoSource) { notYet(); }
async::Future<CallRemoteVideoResourceResult> CallRemoteVideoResourceLifecycle::releaseRemoteVideoResources(
    CallRemoteVideoResourceIdentity) { notYet(); }
bool CallRemoteVideoResourceLifecycle::isResultCurrent(const CallRemoteVideoResourceResult&) const { notYet(); }
bool CallRemoteVideoResourceLifecycle::isSnapshotCurrent(const CallRemoteVideoResourceSnapshot&) const { notYet(); }
CallRemoteVideoResourceSnapshot CallRemoteVideoResourceLifecycle::resourceSnapshot() const { notYet(); }
CallRemoteVideoRendererSnapshot CallRemoteVideoResourceLifecycle::snapshot() const { notYet(); }
std::function<void()> CallRemoteVideoResourceLifecycle::listen(CallRemoteVideoResourceListener) { notYet(); }
void CallRemoteVideoResourceLifecycle::addListener(std::shared_ptr<const CallRemoteVideoSnapshotListener>) { notYet(); }
void CallRemoteVideoResourceLifecycle::removeListener(const std::shared_ptr<const CallRemoteVideoSnapshotListener>&) {
    notYet();
}
std::optional<CallRemoteVideoResourceIdentity> CallRemoteVideoResourceLifecycle::initialVideoBootstrapIdentity() const {
    notYet();
}
async::Future<void> CallRemoteVideoResourceLifecycle::prepareInitialVideo() { notYet(); }
async::Future<void> CallRemoteVideoResourceLifecycle::dispose() { notYet(); }

}  // namespace trivalo::calls
