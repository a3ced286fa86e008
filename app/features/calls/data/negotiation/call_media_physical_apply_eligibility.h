#pragma once

#include "core/async/completer.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_negotiation_readers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

// Completion evidence says that this device finished its half of an exchange; it does not yet allow
// the device to touch its camera sender or expect remote video. That permission is the physical-apply
// eligibility, issued at most once per renegotiation and only while the server still calls for
// exactly that change on the same live handle within the same signalling readiness epoch. Holders
// recognise it by object identity and learn of a withdrawal only by asking `isCurrent` again.
namespace trivalo::calls {

class CallMediaNegotiationPhysicalApplyEligibility {
public:
    CallMediaNegotiationPhysicalApplyEligibility(CallMediaNegotiationCompletionEvidencePtr evidence,
                                                 std::int64_t readyToken)
        : _evidence(std::move(evidence)), _readyToken(readyToken) {}
    CallMediaNegotiationPhysicalApplyEligibility(const CallMediaNegotiationPhysicalApplyEligibility&) = delete;
    CallMediaNegotiationPhysicalApplyEligibility& operator=(const CallMediaNegotiationPhysicalApplyEligibility&) =
        delete;

    const CallMediaNegotiationCompletionEvidencePtr& evidence() const { return _evidence; }
    // The signalling readiness token that was current when the evaluation began.
    std::int64_t readyToken() const { return _readyToken; }

private:
    CallMediaNegotiationCompletionEvidencePtr _evidence;
    std::int64_t _readyToken;
};

// Compared by pointer, never by value.
using CallMediaNegotiationPhysicalApplyEligibilityPtr = std::shared_ptr<const CallMediaNegotiationPhysicalApplyEligibility>;

// Without eligibility: the evidence may not be applied now (no reason is given).
struct CallMediaNegotiationPhysicalApplyEligibilityResult {
    CallMediaNegotiationPhysicalApplyEligibilityPtr eligibility;
};

// The behaviour both roles share, for evidence of type `Evidence`. Held by `std::shared_ptr` (made
// with std::make_shared of a subclass); one per call.
template<class Evidence>
class CallMediaRolePhysicalApplyEligibilityCoordinator
    : public std::enable_shared_from_this<CallMediaRolePhysicalApplyEligibilityCoordinator<Evidence>> {
public:
    using EvidencePtr = std::shared_ptr<const Evidence>;
    // Awaited before anything is issued; every condition is tested again after it.
    using SettleCallback = std::function<async::Future<void>(const Evidence&)>;

    virtual ~CallMediaRolePhysicalApplyEligibilityCoordinator();
    CallMediaRolePhysicalApplyEligibilityCoordinator(const CallMediaRolePhysicalApplyEligibilityCoordinator&) = delete;
    CallMediaRolePhysicalApplyEligibilityCoordinator& operator=(const CallMediaRolePhysicalApplyEligibilityCoordinator&) =
        delete;

    CallMediaNegotiationEndpointRole role() const { return _role; }

    // Completes without eligibility for every refusal (evidence of the other role, not current,
    // retired, no current readiness, a different evaluation of the same identity in flight, an
    // identity already issued); with an error only when the settle callback fails while the evidence
    // is still current. A second request with matching evidence while one is in flight gets the
    // same future.
    async::Future<CallMediaNegotiationPhysicalApplyEligibilityResult> evaluate(
        CallMediaNegotiationCompletionEvidencePtr evidence);
    // Whether this very eligibility may still be applied now.
    bool isCurrent(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility);
    // Forgets everything; nothing is issued afterwards. Futures already handed out complete without
    // eligibility at their next check.
    void dispose();

protected:
    CallMediaRolePhysicalApplyEligibilityCoordinator(CallMediaNegotiationEndpointRole role,
                                                     CallMediaNegotiationContextReaders readers,
                                                     SettleCallback settle);

    // The role's own currency test, tried before the shared one.
    virtual bool isRoleEvidenceCurrent(const Evidence&) { return true; }
    // Told whenever `isCurrent` answers no for an eligibility of this role.
    virtual void eligibilityWithdrawn(const Evidence&) {}
    virtual void clearRoleState() {}

private:
    using Identity = CallMediaRemoteDescriptionIdentity;
    using Result = CallMediaNegotiationPhysicalApplyEligibilityResult;
    struct Flight {
        EvidencePtr evidence;
        async::Future<Result> future;
    };

    static QCoro::Task<void> complete(std::shared_ptr<CallMediaRolePhysicalApplyEligibilityCoordinator> self,
                                      std::shared_ptr<const Flight> flight, std::int64_t readyToken,
                                      async::Completer<Result> completer);

    EvidencePtr asRoleEvidence(const CallMediaNegotiationCompletionEvidencePtr& evidence) const;
    bool isEvidenceCurrent(const Evidence& evidence);
    bool isAuthorityCurrent(const Evidence& evidence, std::int64_t readyToken);
    bool notRetired(const Evidence& evidence) const;

    CallMediaNegotiationEndpointRole _role;
    CallMediaNegotiationContextReaders _readers;
    SettleCallback _settle;
    std::map<Identity, CallMediaNegotiationPhysicalApplyEligibilityPtr>
        _published;
    std::map<std::pair<QString, std::int64_t>, std::int64_t> _retiredRevisions;
    std::map<Identity, std::shared_ptr<const Flight>> _inFlight;
    bool _disposed = false;
};

extern template class CallMediaRolePhysicalApplyEligibilityCoordinator<CallMediaCallerNegotiationCompletionEvidence>;
extern template class CallMediaRolePhysicalApplyEligibilityCoordinator<CallMediaCalleeNegotiationCompletionEvidence>;

// The caller runtime's coordinator.
class CallMediaNegotiationPhysicalApplyEligibilityCoordinator final
    : public CallMediaRolePhysicalApplyEligibilityCoordinator<CallMediaCallerNegotiationCompletionEvidence> {
public:
    CallMediaNegotiationPhysicalApplyEligibilityCoordinator(CallMediaNegotiationContextReaders readers,
                                                            SettleCallback settle);
};

// The callee runtime's coordinator. Initial video graph evidence once found not current is never
// accepted again, even if its graph would look current later: a sender that came under a binding or
// went through another handle must not be taken for the captured one.
class CallMediaCalleePhysicalApplyEligibilityCoordinator final
    : public CallMediaRolePhysicalApplyEligibilityCoordinator<CallMediaCalleeNegotiationCompletionEvidence> {
public:
    CallMediaCalleePhysicalApplyEligibilityCoordinator(CallMediaNegotiationContextReaders readers,
                                                       SettleCallback settle);

private:
    bool isRoleEvidenceCurrent(const CallMediaCalleeNegotiationCompletionEvidence& evidence) override;
    void eligibilityWithdrawn(const CallMediaCalleeNegotiationCompletionEvidence& evidence) override;
    void clearRoleState() override;

    std::set<CallMediaCalleeInitialVideoGraphPreparationEvidencePtr> _invalidatedGraphEvidence;
};

}  // namespace trivalo::calls
