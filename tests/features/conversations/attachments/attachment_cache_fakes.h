#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "features/conversations/application/attachments/attachment_cache_management.h"

#include <QList>

#include <optional>

namespace trivalo::conversations::testing {

// A wait the test releases by hand, failing or not.
struct CacheGate {
    std::optional<async::Completer<void>> completer;
    bool fail = false;
    void close() { completer.emplace(); }
    void open() {
        if (completer && !completer->isCompleted()) completer->complete();
        completer.reset();
    }
    QCoro::Task<void> pass() {
        if (completer) {
            const async::Future<void> waiting = completer->future();
            co_await waiting;
        }
        if (fail) throw Exception(QStringLiteral("disk"));
    }
};

// Measures and clears as the real cache does: a measurement asked during a clear reads the
// folder once the clear has ended.
struct FakeCacheService final : AttachmentCacheManagementService {
    AttachmentCacheUsage usage;
    AttachmentCacheClearResult cleared;
    QList<AttachmentCacheUsage> afterClear{AttachmentCacheUsage{}};  // read in turn; the last one stays
    bool hasCleared = false;
    bool clearing = false;
    CacheGate usageGate;
    CacheGate clearGate;
    int measurements = 0;
    int clears = 0;

    QCoro::Task<AttachmentCacheUsage> calculateUsage() override {
        ++measurements;
        if (clearing) co_await clearGate.pass();
        const AttachmentCacheUsage found =
            !hasCleared ? usage : afterClear.size() > 1 ? afterClear.takeFirst() : afterClear.value(0);
        co_await usageGate.pass();
        co_return found;
    }
    QCoro::Task<AttachmentCacheClearResult> clearCache() override {
        ++clears;
        clearing = true;
        try {
            co_await clearGate.pass();
        } catch (...) {
            clearing = false;
            throw;
        }
        clearing = false;
        hasCleared = true;
        co_return cleared;
    }
};

}  // namespace trivalo::conversations::testing
