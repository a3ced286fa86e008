/*
 * Lets a test play the account side of voice transcripts by hand. State is set through set(),
 * which announces the change once, and each fetch() is stored with an open completer that the test
 * completes later. Counters and lists keep what was asked for, so tests can check requests as well
 * as results.
 */
#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/voice_transcripts.h"

#include <QString>

#include <functional>
#include <stdexcept>
#include <optional>
#include <vector>

namespace trivalo::conversations::testing {

// An account whose identity, mode and availability the test sets, and whose fetches wait until
// the test answers them.
class FakeVoiceTranscriptAccount final : public VoiceTranscriptAccount {
public:
    struct Fetch {
        QString messageId;
        QString attachmentId;
        // Kept so that a test can ask, at any moment, whether the requester still wants the
        // answer.
        std::function<bool()> stillCurrent;
        async::Completer<std::optional<QString>> answer;
    };

    std::optional<auth::AuthenticatedSessionIdentity> who =
        auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1};
    std::optional<VoiceTranscriptMode> current = VoiceTranscriptMode::automatic;
    std::optional<bool> offered = true;
    int asks = 0;
    bool watching = true;
    std::vector<Fetch> fetches;
    std::vector<VoiceTranscriptMode> selected;
    bool selectFails = false;
    // Which preference holder is in force (0 to 3): changing it stands for another account's.
    int holder = 1;
    char holders[4]{};

    // Several fields can change inside one callback, and listeners see them together, since the
    // signal follows the whole change.
    void set(std::function<void(FakeVoiceTranscriptAccount&)> change) {
        change(*this);
        emit changed();
    }

    std::optional<auth::AuthenticatedSessionIdentity> identity() const override { return who; }
    std::optional<VoiceTranscriptMode> mode() const override { return current; }
    std::optional<bool> available() const override { return offered; }
    void askAvailability() override { ++asks; }
    void setWatching(bool watching) override { this->watching = watching; }
    async::Future<std::optional<QString>> fetch(QString messageId, QString attachmentId,
                                                std::function<bool()> stillCurrent) override {
        fetches.push_back({std::move(messageId), std::move(attachmentId), std::move(stillCurrent), {}});
        return fetches.back().answer.future();
    }
    // Only the address matters: moving holder from 1 to 2 yields another pointer, and signing out
    // yields null.
    const void* preferenceHolder() const override { return who ? &holders[holder] : nullptr; }
    // The mode is switched and announced before the outcome is known, so it stays switched even
    // when the returned future fails.
    async::Future<void> select(VoiceTranscriptMode mode) override {
        selected.push_back(mode);
        current = mode;
        emit changed();
        if (selectFails) {
            return async::Future<void>::failed(std::make_exception_ptr(std::runtime_error("Preference unavailable.")));
        }
        return async::Future<void>::ready();
    }
};

}  // namespace trivalo::conversations::testing
