#pragma once

#include "bridge_slots.h"
#include "engine_embedding.h"
#include "native_window.h"
#include "wns_provider.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/binary_messenger.h"

namespace trivalo::host::fakes {

// Everything the fakes do, in order, as short lines a test compares with a table.
using Log = std::vector<std::string>;

// There is no default case, so a compiler that checks enum switches can report a kind that was
// added but not named here. The final return covers values outside the enumerators.
inline std::string kindName(HostMessageKind kind) {
    switch (kind) {
    case HostMessageKind::Show: return "show";
    case HostMessageKind::Timer: return "timer";
    case HostMessageKind::Close: return "close";
    case HostMessageKind::Destroy: return "destroy";
    case HostMessageKind::FontChange: return "font";
    case HostMessageKind::DpiChange: return "dpi";
    case HostMessageKind::ThemeChange: return "theme";
    case HostMessageKind::Resize: return "resize";
    case HostMessageKind::PositionChange: return "position";
    case HostMessageKind::Activate: return "activate";
    case HostMessageKind::Other: return "other";
    }
    return "?";
}

// The bridges of these tests never send; the messenger only has to exist.
class NullMessenger final : public platform::BinaryMessenger {
public:
    // Answers inside the call itself, with no data, so a sender that waits for its reply is not
    // left hanging. An empty reply callback is skipped.
    void send(const QString&, const QByteArray&, platform::BinaryReply reply) override {
        if (reply) reply(std::nullopt);
    }
    void setMessageHandler(const QString&, platform::BinaryMessageHandler) override {}
};

// Records requests instead of acting on them. A close or quit request only changes a counter or
// list; the test must send the matching message itself if it wants the host to react.
class FakeNativeWindow final : public NativeWindow {
public:
    explicit FakeNativeWindow(Log& log) : _log(log) {}

    int dpi = kBaseDpi;
    bool createFails = false;
    bool timersFail = false;
    std::optional<WindowRect> createdAt;
    // Running timers by id, with their interval in milliseconds. Setting an id again replaces it:
    // id 1 at 100 and then at 50 leaves one entry with 50.
    std::map<uint32_t, int> timers;
    int shows = 0;
    int closesPosted = 0;
    std::vector<int> quitsPosted;
    int themeUpdates = 0;
    // The receiver of messages, not owned. It is set by a successful create and cleared by
    // destroy; outside that span send returns false and delivers nothing.
    HostMessageSink* sink = nullptr;

    int dpiNear(int, int) override { return dpi; }
    // A failing create returns before it stores anything, so createdAt stays empty and no sink is
    // set on a new window.
    bool create(const std::string&, const WindowRect& physical, HostMessageSink& messageSink) override {
        if (createFails) return false;
        createdAt = physical;
        sink = &messageSink;
        return true;
    }
    void destroy() override {
        _log.push_back("native destroyed");
        // Destroy is dispatched while the sink is still set, so the host sees it during this call.
        // Without a sink, only the log line is written.
        if (sink != nullptr) sink->dispatchMessage(HostMessage::of(HostMessageKind::Destroy));
        sink = nullptr;
    }
    void show() override { ++shows; }
    void postClose() override { ++closesPosted; }
    void postQuit(int code) override { quitsPosted.push_back(code); }
    bool setTimer(uint32_t id, int intervalMs) override {
        if (timersFail) return false;
        timers[id] = intervalMs;
        return true;
    }
    void killTimer(uint32_t id) override { timers.erase(id); }
    void updateTheme() override { ++themeUpdates; }
    void applyGeometry(const WindowRect&) override {}
    // Fixed, whatever rectangle create was given and whatever dpi says.
    ClientSize clientArea() const override { return {1280, 720}; }

    // Delivers a message as the platform would.
    bool send(const HostMessage& message) { return sink != nullptr && sink->dispatchMessage(message); }

private:
    Log& _log;
};

// A hook that logs every message it sees and consumes the kinds it is told to.
class FakeHook : public WindowMessageHook {
public:
    FakeHook(Log& log, std::string name) : _log(log), _name(std::move(name)) { _log.push_back(_name + " created"); }
    ~FakeHook() override { _log.push_back(_name + " destroyed"); }

    std::set<HostMessageKind> consumes;

    // Logs before deciding, so a consumed message still leaves a line, for example "push saw
    // close". With consumes empty, the message is passed on.
    bool handleWindowMessage(const HostMessage& message) override {
        _log.push_back(_name + " saw " + kindName(message.kind));
        return consumes.contains(message.kind);
    }

protected:
    Log& _log;
    std::string _name;
};

// Has no behaviour beyond its two log lines, which show when the host makes and drops a channel.
class FakeChannel final : public HostChannel {
public:
    FakeChannel(Log& log, std::string name) : _log(log), _name(std::move(name)) { _log.push_back(_name + " created"); }
    ~FakeChannel() override { _log.push_back(_name + " destroyed"); }

private:
    Log& _log;
    std::string _name;
};

class RecordingProvider final : public WnsProvider {
public:
    explicit RecordingProvider(std::optional<WnsNotice> notice = std::nullopt) : launchNotice(std::move(notice)) {}

    std::optional<WnsNotice> launchNotice;
    int windowShownCalls = 0;

    bool isAvailable() override { return true; }
    bool hasPermission() override { return true; }
    void setCallback(PayloadListener) override {}
    void requestChannel(ChannelCallback) override {}
    void closeChannel() override {}
    bool keepsChannelOnExit() override { return false; }
    // Hands the notice out once: the exchange leaves the field empty, so a second call returns
    // nothing.
    std::optional<WnsNotice> takeLaunchNotice() override { return std::exchange(launchNotice, std::nullopt); }
    void windowShown() override { ++windowShownCalls; }
};

// Keeps what it is given so the test can act as the other side, for example by calling
// noticeHandler with a notice. Messages go to an inner hook named "push", which does the logging
// and consuming.
class FakePushBridge final : public PushBridge {
public:
    FakePushBridge(Log& log, std::unique_ptr<WnsProvider> provider) : _hook(log, "push"), _provider(std::move(provider)) {}

    std::function<void(const WnsNotice&)> noticeHandler;
    std::optional<WnsNotice> launchNotice;
    // One entry for each delivery request, in order and with repeats kept. The launch notice
    // itself is neither sent nor cleared.
    std::vector<std::string> deliveredFor;

    bool handleWindowMessage(const HostMessage& message) override { return _hook.handleWindowMessage(message); }
    WnsProvider& provider() override { return *_provider; }
    void setNoticeHandler(std::function<void(const WnsNotice&)> handler) override { noticeHandler = std::move(handler); }
    void setLaunchNotice(WnsNotice notice) override { launchNotice = std::move(notice); }
    void deliverLaunchNotice(const std::string& accountId) override { deliveredFor.push_back(accountId); }

    FakeHook& hook() { return _hook; }

private:
    // Members are destroyed in reverse order, so the provider is gone before this hook logs "push
    // destroyed".
    FakeHook _hook;
    std::unique_ptr<WnsProvider> _provider;
};

class FakeNoticesBridge final : public NoticesBridge {
public:
    explicit FakeNoticesBridge(Log& log) : _hook(log, "notices") {}

    bool liveNotices = false;
    bool ringing = false;
    std::vector<WnsNotice> shown;
    // Stored, not called: the test invokes it with an account id to play the moment an account is
    // configured.
    std::function<void(const std::string&)> accountConfigured;

    bool handleWindowMessage(const HostMessage& message) override { return _hook.handleWindowMessage(message); }
    void showPushNotice(const WnsNotice& notice) override { shown.push_back(notice); }
    void setAccountConfigured(std::function<void(const std::string&)> callback) override {
        accountConfigured = std::move(callback);
    }
    bool hasLiveNotices() const override { return liveNotices; }
    bool isRinging() const override { return ringing; }

    FakeHook& hook() { return _hook; }

private:
    FakeHook _hook;
};

class FakeEngine final : public Engine {
public:
    FakeEngine(Log& log, platform::BinaryMessenger& messenger) : _log(log), _messenger(messenger) {}

    // Message kinds the engine reports as handled. Others are logged as well but return false.
    std::set<HostMessageKind> handles;
    std::vector<PlatformPlugin> plugins;
    std::vector<std::function<void()>> afterFrame;
    int fontReloads = 0;

    void registerPlugin(PlatformPlugin plugin) override { plugins.push_back(plugin); }
    platform::BinaryMessenger& messenger() override { return _messenger; }
    bool handleWindowMessage(const HostMessage& message) override {
        _log.push_back("engine saw " + kindName(message.kind));
        return handles.contains(message.kind);
    }
    void reloadSystemFonts() override { ++fontReloads; }
    // Only queues the callback. It runs when the test calls drawFrame, so the test decides when
    // the first frame arrives.
    void runAfterNextFrame(std::function<void()> callback) override {
        _log.push_back("after next frame");
        afterFrame.push_back(std::move(callback));
    }
    void forceRedraw() override { _log.push_back("redraw"); }

    // The engine draws a frame: what waited for it runs.
    void drawFrame() {
        // The queue is emptied before the callbacks run. One that asks for another frame lands in
        // the new queue and waits for the next drawFrame, and the loop never walks a vector that
        // is growing.
        auto waiting = std::exchange(afterFrame, {});
        for (auto& callback : waiting) callback();
    }

private:
    Log& _log;
    platform::BinaryMessenger& _messenger;
};

class FakeView final : public EngineView {
public:
    explicit FakeView(Log& log) : _log(log) {}
    int fills = 0;
    int focuses = 0;
    void attachTo(NativeWindow&) override { _log.push_back("child attached"); }
    void fill(int, int) override { ++fills; }
    void focus() override { ++focuses; }

private:
    Log& _log;
};

// Owns the fake engine and view. Either can be left out, and its getter then returns null, which
// lets a test try a start that only half succeeds.
class FakeViewController final : public EngineViewController {
public:
    FakeViewController(Log& log, platform::BinaryMessenger& messenger, bool withEngine, bool withView) : _log(log) {
        if (withEngine) engineObject = std::make_unique<FakeEngine>(log, messenger);
        if (withView) viewObject = std::make_unique<FakeView>(log);
        // Written even when withEngine is false: the line marks the controller's creation, not
        // that of the engine object.
        _log.push_back("engine created");
    }
    // The body runs before the members are destroyed, so this line is logged while engine and view
    // still exist.
    ~FakeViewController() override { _log.push_back("engine destroyed"); }

    std::unique_ptr<FakeEngine> engineObject;
    std::unique_ptr<FakeView> viewObject;

    Engine* engine() override { return engineObject.get(); }
    EngineView* view() override { return viewObject.get(); }

private:
    Log& _log;
};

class FakeEmbedding final : public EngineEmbedding {
public:
    FakeEmbedding(Log& log, platform::BinaryMessenger& messenger) : _log(log), _messenger(messenger) {}

    // Read when a controller is created; changing these later does not affect one that already
    // exists.
    bool withEngine = true;
    bool withView = true;
    // Points into the controller whose ownership went to the caller, so it is valid only while the
    // caller keeps that controller. A later creation overwrites it.
    FakeViewController* last = nullptr;
    std::optional<EngineProject> project;

    std::unique_ptr<EngineViewController> createViewController(int, int, const EngineProject& given) override {
        project = given;
        auto controller = std::make_unique<FakeViewController>(_log, _messenger, withEngine, withView);
        last = controller.get();
        return controller;
    }

private:
    Log& _log;
    platform::BinaryMessenger& _messenger;
};

}  // namespace trivalo::host::fakes
