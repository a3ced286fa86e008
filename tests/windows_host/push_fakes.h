/*
 * Replaces the disk and the push service with plain state that a test can set and read. Disk and
 * Service belong to the test, while MemoryIdentityFiles and FakeProvider hold references to them
 * and are handed to the code under test. The test keeps control after giving the fakes away: it
 * flips the flags, looks at the files, or calls the stored listener and callbacks. Disk and
 * Service must therefore outlive the objects that refer to them.
 */
#pragma once

#include "device_identity_store.h"
#include "wns_provider.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trivalo::host::push::fakes {

// The identity store's files in memory; a test seeds, breaks and reads them.
struct Disk {
    std::map<std::string, std::string> files;
    std::set<std::string> locks;
    bool writesFail = false;
    bool removalFails = false;

    // The path matches defaultFolder() below; a store placed in another folder shows no consent
    // here.
    std::optional<std::string> consent() const {
        const auto found = files.find("/store/consent");
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
};

class MemoryIdentityFiles final : public DeviceIdentityFiles {
public:
    explicit MemoryIdentityFiles(Disk& disk) : _disk(disk) {}

    std::filesystem::path defaultFolder() override { return "/store"; }
    bool makeFolder(const std::filesystem::path&) override { return true; }
    // A file longer than limit comes back cut to its first limit bytes and is not refused.
    std::optional<std::string> readOnce(const std::filesystem::path& file, std::size_t limit) override {
        const auto found = _disk.files.find(file.string());
        if (found == _disk.files.end()) return std::nullopt;
        return found->second.substr(0, limit);
    }
    // An existing name is refused, so replacing a file takes a write under another name and then
    // move() with replace set.
    bool writeNew(const std::filesystem::path& file, std::string_view bytes) override {
        if (_disk.writesFail || _disk.files.contains(file.string())) return false;
        _disk.files[file.string()] = std::string(bytes);
        return true;
    }
    bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
        if (!_disk.files.contains(from.string()) || (!replace && _disk.files.contains(to.string()))) return false;
        _disk.files[to.string()] = _disk.files[from.string()];
        _disk.files.erase(from.string());
        return true;
    }
    Removal remove(const std::filesystem::path& file) override {
        if (_disk.removalFails) return Removal::Failed;
        return _disk.files.erase(file.string()) > 0 ? Removal::Removed : Removal::Missing;
    }
    // insert() reports false for a name already held, so a second lock on the same file fails
    // until the first is destroyed.
    std::unique_ptr<HeldLock> tryLock(const std::filesystem::path& file) override {
        if (!_disk.locks.insert(file.string()).second) return nullptr;
        struct Held final : HeldLock {
            Disk& disk;
            std::string name;
            Held(Disk& d, std::string n) : disk(d), name(std::move(n)) {}
            ~Held() override { disk.locks.erase(name); }
        };
        return std::make_unique<Held>(_disk, file.string());
    }
    bool randomBytes(std::span<uint8_t> bytes) override {
        // The counter runs on across calls, so successive draws differ yet are the same in every
        // run: the first bytes are 37, 74 and 111.
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(++_counter * 37);
        return true;
    }

private:
    Disk& _disk;
    int _counter = 0;
};

// What the push service would do, as the test tells it.
struct Service {
    bool available = true;
    bool permission = true;
    bool keepsChannel = false;
    WnsProvider::PayloadListener listener;
    // Callbacks wait here unanswered until the test calls them, so it chooses when and how often a
    // request is answered.
    std::vector<WnsProvider::ChannelCallback> requests;
    int closes = 0;
};

class FakeProvider final : public WnsProvider {
public:
    explicit FakeProvider(Service& service) : _service(service) {}
    bool isAvailable() override { return _service.available; }
    bool hasPermission() override { return _service.permission; }
    void setCallback(PayloadListener listener) override { _service.listener = std::move(listener); }
    void requestChannel(ChannelCallback callback) override { _service.requests.push_back(std::move(callback)); }
    void closeChannel() override { ++_service.closes; }
    bool keepsChannelOnExit() override { return _service.keepsChannel; }
    std::optional<WnsNotice> takeLaunchNotice() override { return std::nullopt; }
    void windowShown() override {}

private:
    Service& _service;
};

}  // namespace trivalo::host::push::fakes
