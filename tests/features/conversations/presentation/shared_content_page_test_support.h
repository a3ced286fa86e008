/*
 * Supplies the outside world of the shared-content page for its model and UI tests.
 * SharedContentFakeHost records the calls made on it and holds cache lookups and evictions until a
 * test answers them, while list pages come from a real controller over a held repository.
 * SharedContentPageHarness ties the host, the controller and a fake clock together and makes pages
 * that refresh when the controller changes. Tests act, answer the held request and pump the clock
 * before they look.
 */
#pragma once

#include "features/conversations/application/shared_content_test_support.h"
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"
#include "features/conversations/presentation/shared_content/shared_content_page_model.h"
#include "support/fake_clock.h"

#include <QTimeZone>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

// The page's outside world: a real controller over held pages, a scripted download map, held
// cache lookups and removals, and who is signed in.
class SharedContentFakeHost final : public SharedContentPageHost {
public:
    // Calls in the order made, as text such as "ensure p1" or "lookup a1 voice"; the suffix shows
    // that the attachment was marked as a voice note.
    std::vector<std::string> calls;
    // Changing this map tells nobody: a page shows the new states after its next refresh.
    AttachmentDownloadStates states;
    std::optional<auth::AuthenticatedSessionIdentity> who = auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1};
    std::shared_ptr<HeldRepository> repository = std::make_shared<HeldRepository>();
    std::unique_ptr<SharedContentController> list;
    // Finished lookups stay in the queue, so its size counts every lookup so far and not just the
    // open ones.
    std::deque<async::Completer<std::optional<CachedAttachment>>> lookups;
    std::deque<async::Completer<void>> evictions;

    SharedContentController* controller() override { return list.get(); }
    AttachmentDownloadStates downloads() override { return states; }
    void ensureAvailable(Attachment attachment) override { calls.push_back("ensure " + attachment.id.toStdString()); }
    void downloadNow(Attachment attachment) override { calls.push_back("download " + attachment.id.toStdString()); }
    // The task runs at once up to its wait, so the call and its completer are already recorded
    // when evict() returns. It ends when the test completes the entry.
    QCoro::Task<void> evict(Attachment attachment) override {
        calls.push_back("evict " + attachment.id.toStdString() + (attachment.voiceNote ? " voice" : ""));
        evictions.emplace_back();
        const async::Future<void> done = evictions.back().future();
        co_await done;
    }
    QCoro::Task<std::optional<CachedAttachment>> cachedFile(Attachment attachment) override {
        calls.push_back("lookup " + attachment.id.toStdString() + (attachment.voiceNote ? " voice" : ""));
        lookups.emplace_back();
        const async::Future<std::optional<CachedAttachment>> found = lookups.back().future();
        co_return co_await found;
    }
    std::optional<auth::AuthenticatedSessionIdentity> identity() override { return who; }
    std::unique_ptr<MediaSaveButton> saveButton(const Attachment&, QObject*) override { return nullptr; }
    void leave() override { calls.push_back("leave"); }

    // Answers the oldest unanswered lookup: a file, or none.
    void found(bool cached) {
        // Finished entries are skipped: with one finished and two open, the second entry gets the
        // answer. With none open the call does nothing.
        for (auto& lookup : lookups) {
            if (lookup.isCompleted()) continue;
            if (cached) {
                lookup.complete(CachedAttachment{Attachment{}, QStringLiteral("/tmp/cached")});
            } else {
                lookup.complete(std::nullopt);
            }
            return;
        }
    }
    void failLookup() {
        for (auto& lookup : lookups) {
            if (!lookup.isCompleted()) {
                lookup.completeError(std::make_exception_ptr(std::runtime_error("disk")));
                return;
            }
        }
    }
    // Fails every request, lookup and eviction still open. The waiting coroutines only run to
    // their end at the next pump, so callers pump afterwards.
    void endAll() {
        repository->failUnanswered();
        for (auto& lookup : lookups) {
            if (!lookup.isCompleted()) lookup.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
        for (auto& eviction : evictions) {
            if (!eviction.isCompleted()) eviction.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }
};

// A host with a signed-in controller, and a page over it that follows the controller's changes.
struct SharedContentPageHarness {
    // Declared first so that it outlives the host and can still be pumped in the destructor.
    async::FakeClock clock;
    std::shared_ptr<SharedContentFakeHost> host = std::make_shared<SharedContentFakeHost>();

    SharedContentPageHarness() {
        host->list = std::make_unique<SharedContentController>(host->repository, sharedChatId, host->who);
    }
    ~SharedContentPageHarness() {
        // Ends the open waits while the host and its controller still exist.
        host->endAll();
        clock.pump();
    }

    std::unique_ptr<SharedContentPageModel> page(bool storageMode = false) {
        // A fixed offset of minus three hours keeps the dates in the rows independent of the
        // machine's zone.
        auto made = std::make_unique<SharedContentPageModel>(host, storageMode, QTimeZone(-3 * 3600));
        SharedContentPageModel* raw = made.get();
        // The page is the context object, so the connection ends with it. It is made to the
        // controller present now: after host->list is replaced, a new page is needed to follow the
        // new one.
        QObject::connect(host->list.get(), &state::ControllerBase::stateChanged, raw, [raw] { raw->refresh(); });
        return made;
    }
    // Answers the page asked for last (an older one no longer counts).
    void answer(QList<SharedContentItem> items, std::optional<QString> next = std::nullopt, bool hasMore = false) {
        // The newest request has the index asked() - 1, for example 2 after three requests, so at
        // least one must have been made.
        host->repository->answer(host->repository->asked() - 1, sharedPageOf(std::move(items), std::move(next), hasMore));
        clock.pump();
    }
};

// A shared item with a fixed sender and date, so tests vary only name, type and size.
inline SharedContentItem namedItem(const QString& id, const QString& mimeType, std::optional<QString> name,
                                   std::int64_t size = 0) {
    SharedContentItem item = sharedItem(id, mimeType);
    item.fileName = std::move(name);
    item.size = size;
    item.sender = SharedContentSender{QStringLiteral("u1"), QStringLiteral("Rui")};
    item.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(1709629620000);  // 2024-03-05 09:07 UTC
    return item;
}

}  // namespace trivalo::conversations::testing
