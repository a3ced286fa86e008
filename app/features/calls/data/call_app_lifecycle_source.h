#pragma once

#include "core/platform/app_lifecycle.h"

#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>

// Whether the app is in front of the person, as the call runtime follows it: the recovery driver
// and the media-establishment watchdog both listen here.
namespace trivalo::calls {

class CallAndroidAppLifecycleSource {
public:
    virtual ~CallAndroidAppLifecycleSource() = default;

    virtual bool foreground() const = 0;
    // `listener` runs each time the foreground state changes. Answers the removal action, which
    // acts once. After dispose() nothing is registered and the action does nothing.
    virtual std::function<void()> listen(std::function<void()> listener) = 0;
    // Once: stops following the app and drops every listener.
    virtual void dispose() = 0;
};

// The one lifecycle source, on every platform. Resumed, or a state not known yet (no lifecycle),
// counts as foreground.
class QuorvelCallAndroidAppLifecycleSource final : public CallAndroidAppLifecycleSource {
public:
    // `lifecycle` may be null (no app lifecycle known: foreground for good). It must outlive the
    // source or be a QObject whose destruction the source notices.
    explicit QuorvelCallAndroidAppLifecycleSource(platform::AppLifecycle* lifecycle);
    ~QuorvelCallAndroidAppLifecycleSource() override;
    QuorvelCallAndroidAppLifecycleSource(const QuorvelCallAndroidAppLifecycleSource&) = delete;
    QuorvelCallAndroidAppLifecycleSource& operator=(const QuorvelCallAndroidAppLifecycleSource&) = delete;

    bool foreground() const override { return _foreground; }
    std::function<void()> listen(std::function<void()> listener) override;
    void dispose() override;
    bool isDisposed() const { return _disposed; }

private:
    void changed(platform::AppLifecycleState state);

    QPointer<platform::AppLifecycle> _lifecycle;
    QMetaObject::Connection _connection;
    bool _foreground = true;
    // Registration order: keys rise with each registration. Shared with the removal actions,
    // which may outlive the source.
    struct Listeners {
        std::map<std::uint64_t, std::function<void()>> entries;
        std::uint64_t nextKey = 0;
    };
    std::shared_ptr<Listeners> _listeners = std::make_shared<Listeners>();
    bool _disposed = false;
};

}  // namespace trivalo::calls
