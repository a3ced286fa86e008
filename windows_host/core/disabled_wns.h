#pragma once

#include "wns_provider.h"

namespace trivalo::host {

// The provider of a build without push: push is never available and nothing ever arrives.
class DisabledWns final : public WnsProvider {
public:
    bool isAvailable() override { return false; }
    bool hasPermission() override { return false; }
    void setCallback(PayloadListener) override {}
    // Answers at once, on the calling thread, so a caller never waits for an endpoint.
    void requestChannel(ChannelCallback callback) override {
        if (callback) callback(std::nullopt);
    }
    void closeChannel() override {}
    bool keepsChannelOnExit() override { return false; }
    std::optional<WnsNotice> takeLaunchNotice() override { return std::nullopt; }
    void windowShown() override {}
};

}  // namespace trivalo::host
