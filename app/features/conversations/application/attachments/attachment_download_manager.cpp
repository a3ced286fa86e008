/*
 * Turns the cache, the network state and the user's rules into one published entry per attachment
 * id. A start first looks in the cache, then asks whether a download may run, then downloads, and
 * publishes the outcome through put. Each coroutine copies the shared pointers it needs and holds
 * the manager through a QPointer, so it can outlive the manager and checks current after a wait
 * before touching it. Cache clean-ups arrive separately through the policy subscription and remove
 * entries whose files are gone.
 */
#include "features/conversations/application/attachments/attachment_download_manager.h"

#include "features/conversations/application/attachments/attachment_texts.h"

#include <QFileInfo>

#include <exception>

namespace trivalo::conversations {

HttpAttachmentDownloadSource::HttpAttachmentDownloadSource(std::shared_ptr<HttpAttachmentDownloadService> service)
    : _service(std::move(service)) {}

QCoro::Task<std::optional<CachedAttachment>> HttpAttachmentDownloadSource::getCachedAttachment(Attachment attachment,
                                                                                            bool markUsed) {
    // Passes on the service's own task without a coroutine frame here, so nothing in this call
    // holds the service; the caller keeps the source alive while it waits.
    return _service->getCachedAttachment(std::move(attachment), markUsed);
}

QCoro::Task<CachedAttachment> HttpAttachmentDownloadSource::getOrDownloadAttachment(Attachment attachment) {
    return _service->getOrDownloadAttachment(std::move(attachment));
}

QCoro::Task<void> HttpAttachmentDownloadSource::evictAttachment(Attachment attachment) {
    return _service->evictAttachment(std::move(attachment));
}

QCoro::Task<void> HttpAttachmentDownloadSource::applyConfiguredCachePolicyOnce(QString key) {
    // The service's task is held by this frame, and the service by the caller's source.
    auto service = _service;
    co_await service->applyConfiguredCachePolicyOnce(std::move(key));
}

async::Stream<AttachmentCachePolicyResult> HttpAttachmentDownloadSource::cachePolicyResults() {
    return _service->cachePolicyResults();
}

AttachmentDownloadManager::AttachmentDownloadManager(Inputs inputs, QObject* parent)
    : Controller(AttachmentDownloadStates{}, parent),
      _service(std::move(inputs.service)),
      _opener(std::move(inputs.opener)),
      _network(std::move(inputs.network)),
      _preferences(std::move(inputs.preferences)) {
    // Subscribed before the policy is started below, so the files that run deletes are reported
    // here too. The handler captures the bare manager, which is why dispose cancels the
    // subscription.
    _policyResults = _service->cachePolicyResults().listen(
        [this](const AttachmentCachePolicyResult& result) { invalidateCachedEntries(result.deletedCompleteNames); });
    if (inputs.sessionKey) {
        // The task is not awaited: the coroutine is static and owns its source and key, so it can
        // finish after this manager is gone.
        applyPolicyOnce(_service, *inputs.sessionKey);
    }
}

AttachmentDownloadManager::~AttachmentDownloadManager() {
    dispose();
}

QCoro::Task<void> AttachmentDownloadManager::applyPolicyOnce(std::shared_ptr<AttachmentDownloadSource> service,
                                                             QString key) {
    try {
        co_await service->applyConfiguredCachePolicyOnce(std::move(key));
    } catch (const std::exception&) {
        // The policy runs again after the next download; a failure here changes nothing shown.
    }
}

// An id with no entry reads as idle, so an attachment never looked at and one just evicted are the
// same to callers.
AttachmentDownloadViewState AttachmentDownloadManager::stateFor(const Attachment& attachment) const {
    return state().value(attachment.id, AttachmentDownloadViewState::idle());
}

bool AttachmentDownloadManager::isStarting(const QString& attachmentId) const {
    return _starts.contains(attachmentId);
}

QCoro::Task<void> AttachmentDownloadManager::ensureAvailable(Attachment attachment) {
    co_await start(attachment, true);
}

QCoro::Task<void> AttachmentDownloadManager::downloadNow(Attachment attachment) {
    co_await start(attachment, false);
}

// Joining ignores the second caller's flag: if an automatic start is running for an id, a manual
// one gets the same future and the automatic rules still decide.
async::Future<void> AttachmentDownloadManager::start(const Attachment& attachment, bool automatic) {
    if (const auto running = _starts.constFind(attachment.id); running != _starts.cend()) {
        return running->done;
    }
    // Recorded before the steps begin: they may end without waiting, and their end removes it.
    async::Completer<void> completer;
    const std::uint64_t serial = ++_nextSerial;
    _starts.insert(attachment.id, Start{serial, completer.future()});
    // The coroutine runs at once up to its first real wait, so it may have removed the record by
    // the time this call returns; the future is therefore taken from the completer and not from
    // the map.
    runStart(QPointer(this), attachment, automatic, serial, completer);
    return completer.future();
}

QCoro::Task<void> AttachmentDownloadManager::runStart(QPointer<AttachmentDownloadManager> self, Attachment attachment,
                                                      bool automatic, std::uint64_t serial,
                                                      async::Completer<void> completer) {
    try {
        co_await availabilitySteps(self, attachment, automatic);
    } catch (...) {
        // The steps publish their own failures; whoever joined must still be released.
    }
    // The record goes before the completer fires, so a waiter that resumes and starts again gets a
    // new run and does not join the finished one. Matching the serial means run 4 would leave a
    // record of run 5 alone.
    if (self) {
        const auto record = self->_starts.constFind(attachment.id);
        if (record != self->_starts.cend() && record->serial == serial) {
            self->_starts.erase(record);
        }
    }
    // Reached even when the manager is gone, because the completer belongs to this frame;
    // otherwise joined callers would wait forever.
    completer.complete();
}

QCoro::Task<void> AttachmentDownloadManager::availabilitySteps(QPointer<AttachmentDownloadManager> self,
                                                               Attachment attachment, bool automatic) {
    if (!current(self)) {
        co_return;
    }
    // Idle, blocked and failed entries go on, which is what makes a repeated start a retry.
    const auto status = self->stateFor(attachment).status;
    if (status == AttachmentDownloadStatus::downloading || status == AttachmentDownloadStatus::available) {
        co_return;
    }
    const auto service = self->_service;
    try {
        // The cache is asked before the network, so a file already here becomes available even
        // when offline or when the rules forbid downloading.
        const auto cached = co_await service->getCachedAttachment(attachment, true);
        if (!current(self)) {
            co_return;
        }
        if (cached) {
            self->put(attachment.id, AttachmentDownloadViewState::available(*cached));
            co_return;
        }
        // A refusal has already published its blocked entry inside mayDownload, so there is
        // nothing to publish here.
        const bool allowed = co_await mayDownload(self, attachment, automatic);
        if (!allowed || !current(self)) {
            co_return;
        }
        self->put(attachment.id, AttachmentDownloadViewState::downloading());
        const auto file = co_await service->getOrDownloadAttachment(attachment);
        if (!current(self)) {
            co_return;
        }
        self->put(attachment.id, AttachmentDownloadViewState::available(file));
    } catch (const std::exception&) {
        // Covers a failed cache lookup as well as a failed download; both show the same error
        // entry.
        if (current(self)) {
            self->put(attachment.id, AttachmentDownloadViewState::failed());
        }
    }
}

// Answers whether a download may begin. False means either that a blocked entry was published or
// that the manager is no longer current, so callers need no reason from it.
QCoro::Task<bool> AttachmentDownloadManager::mayDownload(QPointer<AttachmentDownloadManager> self,
                                                         Attachment attachment, bool automatic) {
    const auto network = self->_network;
    if (!network) {
        co_return true;
    }
    std::optional<network::DownloadNetworkContext> context;
    // A failed read leaves the context empty, the same as a source that gave none, and the choice
    // is made below after the liveness check.
    try {
        context = co_await network->current();
    } catch (const std::exception&) {
    }
    if (!current(self)) {
        co_return false;
    }
    // Uses self without checking it, so it may be called only after a current check with no wait
    // in between.
    const auto block = [&](AttachmentDownloadBlockReason reason) {
        self->put(attachment.id, AttachmentDownloadViewState::blocked(reason));
        return false;
    };
    if (!context) {
        // A manual start does not need the network's kind; the user's rules do.
        co_return automatic ? block(AttachmentDownloadBlockReason::automaticPolicy) : true;
    }
    if (context->transport() == network::DownloadNetworkTransport::offline) {
        co_return block(AttachmentDownloadBlockReason::offline);
    }
    const auto repository = self->_preferences;
    // Manual starts end here with true on any transport but offline, before the preferences are
    // loaded.
    if (!automatic || !repository) {
        co_return true;
    }
    std::optional<MediaAutoDownloadPreferences> preferences;
    try {
        preferences = co_await repository->load();
    } catch (const std::exception&) {
    }
    if (!current(self)) {
        co_return false;
    }
    // Preferences that could not be loaded count as a refusal, so an automatic download never runs
    // on unknown rules.
    if (!preferences ||
        evaluateAttachmentAutoDownload(attachment, *context, *preferences) != AttachmentAutoDownloadDecision::allow) {
        co_return block(AttachmentDownloadBlockReason::automaticPolicy);
    }
    co_return true;
}

QCoro::Task<void> AttachmentDownloadManager::restoreCached(Attachment attachment) {
    if (_disposed || stateFor(attachment).status != AttachmentDownloadStatus::idle) {
        co_return;
    }
    const QPointer self(this);
    // The guard above lets only idle through, so the comparison after the wait asks whether the
    // entry is still idle.
    const auto remembered = stateFor(attachment);
    const auto service = _service;
    try {
        const auto cached = co_await service->getCachedAttachment(attachment, false);
        if (!cached || !current(self)) {
            co_return;
        }
        // Whatever happened meanwhile (a start, an eviction, a cleared cache) is newer than this look.
        if (self->stateFor(attachment) == remembered && !self->isStarting(attachment.id)) {
            self->put(attachment.id, AttachmentDownloadViewState::available(*cached));
        }
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> AttachmentDownloadManager::open(Attachment attachment) {
    const QPointer self(this);
    const auto service = _service;
    const auto opener = _opener;
    try {
        const auto cached = co_await service->getCachedAttachment(attachment, true);
        // A manager disposed during the lookup ends the call quietly: nothing is opened and
        // nothing is thrown.
        if (!current(self)) {
            co_return;
        }
        if (!cached) {
            self->put(attachment.id, AttachmentDownloadViewState::idle());
            throw AttachmentOpenException(attachment_texts::downloadBeforeOpening());
        }
        if (!opener) {
            throw AttachmentOpenException(attachment_texts::cannotOpen());
        }
        co_await opener->open(*cached);
    } catch (const AttachmentOpenException&) {
        // Rethrown as it is, so the request to download first is not replaced by the general
        // message below.
        throw;
    } catch (const std::exception&) {
        throw AttachmentOpenException(attachment_texts::cannotOpen());
    }
}

QCoro::Task<void> AttachmentDownloadManager::evict(Attachment attachment) {
    const QPointer self(this);
    const auto service = _service;
    // A failure here reaches the caller and leaves the entry as it was; the entry is reset only
    // once the eviction has succeeded.
    co_await service->evictAttachment(attachment);
    if (current(self)) {
        self->put(attachment.id, AttachmentDownloadViewState::idle());
    }
}

void AttachmentDownloadManager::invalidateCachedEntries(const QSet<QString>& completeNames) {
    if (_disposed) {
        return;
    }
    // Published even when nothing matched: watchers may compare against the cache they just cleared.
    updateState([&](AttachmentDownloadStates& states) {
        for (auto entry = states.begin(); entry != states.end();) {
            const auto& value = entry.value();
            // Only the last path part is compared: a cached file "/cache/ab12.bin" matches the
            // name "ab12.bin" in the set.
            const bool gone = value.status == AttachmentDownloadStatus::available && value.cachedFile &&
                              completeNames.contains(QFileInfo(value.cachedFile->file).fileName());
            // Erasing invalidates the current iterator, so the loop continues from the one erase
            // returns.
            entry = gone ? states.erase(entry) : std::next(entry);
        }
    });
}

void AttachmentDownloadManager::put(const QString& attachmentId, AttachmentDownloadViewState entry) {
    if (_disposed) {
        return;
    }
    // Idle is what an absent id reads as, so the map keeps only ids in another state.
    updateState([&](AttachmentDownloadStates& states) {
        if (entry.status == AttachmentDownloadStatus::idle) {
            states.remove(attachmentId);
        } else {
            states.insert(attachmentId, std::move(entry));
        }
    });
}

// Runs from the provider's dispose hook and again from the destructor, so it has to stay
// repeatable. Running starts are not cancelled; they finish, release their waiters and publish
// nothing.
void AttachmentDownloadManager::dispose() {
    _disposed = true;
    _policyResults.cancel();
}

}  // namespace trivalo::conversations
