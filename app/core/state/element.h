#pragma once

// The container's bookkeeping for one created provider. Nothing here is used directly by
// features; it is the machinery behind Provider, ControllerProvider and ProviderContainer.

#include "core/state/controller.h"
#include "core/state/provider_base.h"
#include "core/state/ref.h"
#include "core/state/state_error.h"

#include <QObject>
#include <QPointer>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trivalo::state::detail {

class ElementBase;

struct ListenerEntry {
    virtual ~ListenerEntry() = default;
    // Null once the subscription is closed or its provider released.
    ElementBase* element = nullptr;
    std::function<void(std::exception_ptr)> onError;
};

struct KeepAliveEntry {
    // Null once the link is closed or the build it held is gone.
    ElementBase* element = nullptr;
};

template <class T>
struct TypedListener final : ListenerEntry {
    std::function<void(const std::optional<T>& previous, const T& next)> callback;
};

// Shared by a root container and all its descendants: dependencies cross container borders, so
// pending notifications and releases are settled once, for the whole tree.
struct Tree {
    int depth = 0;
    bool settling = false;
    std::uint64_t nextSequence = 1;
    std::vector<ElementBase*> building;
    std::vector<ElementBase*> dirty;       // listened instances owing their listeners a change
    std::vector<ElementBase*> releasable;  // auto-dispose instances that lost a listener or dependant

    void markDirty(ElementBase* element);
    void settle();
    void forget(ElementBase* element);
};

// Every public container operation runs inside one; the outermost settles the tree on exit, so
// a dependant rebuilt during an invalidation can re-watch an auto-dispose provider before that
// provider is judged unused.
class Batch {
public:
    explicit Batch(Tree& tree) : _tree(tree) { ++_tree.depth; }
    ~Batch() {
        if (--_tree.depth == 0) {
            _tree.settle();
        }
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    Tree& _tree;
};

void reportFailure(const ProviderBase& provider, const char* during, std::exception_ptr error);

class ElementBase {
public:
    ElementBase(const ProviderBase& provider, ProviderContainer& owner);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return _provider; }
    ProviderContainer& owner() const { return _owner; }
    Ref& ref() { return _ref; }
    bool isBuilt() const { return _built; }
    bool isDisposed() const { return _disposed; }
    std::uint64_t sequence() const { return _sequence; }
    bool isReleasable() const;

    // Creates the value if it is not there. Rethrows what the create function threw (the next
    // call tries again) and throws CircularDependencyError when the provider reaches itself.
    void ensureBuilt();
    ElementBase& watch(const ProviderBase& provider, unsigned aspects);
    ElementBase& read(const ProviderBase& provider);
    void addDisposer(std::function<void()> callback);

    // Drops the value and everything that watched it; created again on the next read, or at the
    // end of the operation when something listens to it.
    void invalidate();
    // Like invalidate, and the instance is gone for good: listeners go quiet.
    void dispose();
    void flushNotification();

    void addListener(std::shared_ptr<ListenerEntry> entry);
    void removeListener(ListenerEntry& entry);

    // An inactive link when the instance is not built (being created, invalidated or disposed).
    KeepAliveLink keepAlive();
    void removeKeepAlive(KeepAliveEntry& entry);

protected:
    virtual void runCreate() = 0;
    virtual void dropValue(bool keepAsPrevious) = 0;
    virtual void dropPrevious() = 0;
    virtual void notifyPendingChange() = 0;

    Tree& tree() const;
    void invalidateDependants(unsigned aspects);
    bool hasPendingNotification() const { return _notifyPending; }

    std::vector<std::shared_ptr<ListenerEntry>> _listeners;
    // Bumped whenever the value is replaced or dropped, so a notification loop that was
    // overtaken by a newer change stops instead of handing out a stale or dead value.
    std::uint64_t _generation = 0;

private:
    void abandonBuild();
    void runDisposers();
    void dropDependencies();
    void dropKeepAlives();
    QString cycleText() const;

    const ProviderBase& _provider;
    ProviderContainer& _owner;
    Ref _ref;
    bool _built = false;
    bool _building = false;
    bool _disposed = false;
    bool _invalidatedWhileBuilding = false;
    bool _notifyPending = false;
    std::uint64_t _sequence = 0;
    std::vector<ElementBase*> _watching;
    std::vector<std::pair<ElementBase*, unsigned>> _dependents;
    std::vector<std::function<void()>> _disposers;
    std::vector<std::shared_ptr<KeepAliveEntry>> _keepAlives;
};

template <class T>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    using Listener = std::function<void(const std::optional<T>& previous, const T& next)>;

    const T& value() const { return *_value; }

protected:
    void dropValue(bool keepAsPrevious) override {
        // When a notification is already owed, its `previous` is the older value: keep that one.
        if (keepAsPrevious && !hasPendingNotification()) {
            _previous = std::move(_value);
        }
        _value.reset();
    }

    void dropPrevious() override { _previous.reset(); }

    void notifyPendingChange() override {
        std::optional<T> previous = std::move(_previous);
        _previous.reset();
        if constexpr (std::equality_comparable<T>) {
            if (previous && *previous == *_value) {
                return;
            }
        }
        notify(previous);
    }

    void notify(const std::optional<T>& previous) {
        const auto generation = ++_generation;
        const auto listeners = _listeners;
        for (const auto& entry : listeners) {
            if (_generation != generation) {
                return;
            }
            if (entry->element != this) {
                continue;
            }
            try {
                static_cast<TypedListener<T>&>(*entry).callback(previous, *_value);
            } catch (...) {
                reportFailure(provider(), "a listener", std::current_exception());
            }
        }
    }

    std::optional<T> _value;
    std::optional<T> _previous;
};

template <class T>
class ProviderElement final : public ValueElement<T> {
public:
    ProviderElement(const ProviderBase& provider, ProviderContainer& owner, std::function<T(Ref&)> create)
        : ValueElement<T>(provider, owner), _create(std::move(create)) {}

protected:
    void runCreate() override { this->_value.emplace(_create(this->ref())); }

private:
    std::function<T(Ref&)> _create;
};

template <class C>
class ControllerElement final : public ValueElement<typename C::State> {
    using S = typename C::State;

public:
    ControllerElement(const ProviderBase& provider, ProviderContainer& owner,
                      std::function<std::unique_ptr<C>(Ref&)> create)
        : ValueElement<S>(provider, owner), _create(std::move(create)) {}
    ~ControllerElement() override { releaseController(); }

    C& controller() const {
        if (_controller.isNull()) {
            throw StateError(QStringLiteral("the controller of provider '%1' was deleted by someone else")
                                 .arg(this->provider().name()));
        }
        return *_controller;
    }

protected:
    void runCreate() override {
        std::unique_ptr<C> created = _create(this->ref());
        if (!created) {
            throw StateError(QStringLiteral("provider '%1' created no controller").arg(this->provider().name()));
        }
        _controller = created.release();
        this->_value.emplace(_controller->state());
        _connection = QObject::connect(_controller, &ControllerBase::stateChanged, _controller,
                                       [this] { controllerStateChanged(); });
    }

    void dropValue(bool keepAsPrevious) override {
        releaseController();
        ValueElement<S>::dropValue(keepAsPrevious);
    }

private:
    // Runs as a Qt slot: nothing may escape it.
    void controllerStateChanged() {
        try {
            Batch batch(this->tree());
            if (!this->isBuilt() || _controller.isNull()) {
                return;
            }
            S next = _controller->state();
            if constexpr (std::equality_comparable<S>) {
                if (*this->_value == next) {
                    return;
                }
            }
            std::optional<S> previous = std::move(this->_value);
            this->_value.emplace(std::move(next));
            ++this->_generation;
            this->invalidateDependants(ValueAspect);
            if (this->isBuilt()) {
                this->notify(previous);
            }
        } catch (...) {
            reportFailure(this->provider(), "a state change", std::current_exception());
        }
    }

    void releaseController() {
        QObject::disconnect(_connection);
        C* controller = _controller.data();
        _controller.clear();
        if (controller == nullptr) {
            return;
        }
        // Released from inside its own setState (a listener invalidated it): deleting now would
        // pull the object out from under the running member function.
        if (controller->isPublishing()) {
            controller->deleteLater();
        } else {
            delete controller;
        }
    }

    std::function<std::unique_ptr<C>(Ref&)> _create;
    // The container owns the controller; a guarded pointer still keeps a stray delete (say, by a
    // QObject parent someone gave it) from leaving a dangling one here.
    QPointer<C> _controller;
    QMetaObject::Connection _connection;
};

}  // namespace trivalo::state::detail
