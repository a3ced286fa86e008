#pragma once

#include "core/state/element.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/state/scope_kind.h"
#include "core/state/subscription.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace trivalo::state {

// Holds the instances of providers for one scope. Instances are created on first read, watch or
// listen; a provider lives in the nearest container, from here upwards, that overrides it or whose
// kind is the provider's scope (the root is the process scope).
//
// Used from the UI thread only: nothing here is synchronised.
//
// Auto-dispose rule: an auto-dispose instance is released at the end of the container operation
// (read, listen, closing a subscription, invalidate, refresh, a controller's state change,
// closing a child scope) during which it lost its last listener or dependant. An instance that
// was only read, never listened to or watched, stays until sweep().
class ProviderContainer {
public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // The process scope.
    explicit ProviderContainer(std::vector<Override> overrides = {});
    // A nested scope; `kind` must not be the process scope. The child must be closed before the
    // parent; a parent that closes first closes its children with it.
    ProviderContainer(ProviderContainer& parent, ScopeKind kind, std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    ScopeKind kind() const { return _kind; }
    ProviderContainer* parent() const { return _parent; }
    bool isDisposed() const { return _disposed; }

    // The value (or a controller's state, or with `provider.controller` the controller). Valid
    // until the provider is invalidated or released; copy to keep.
    template <class P>
    decltype(auto) read(const P& provider) {
        detail::Batch batch(*_tree);
        detail::ElementBase& element = elementFor(provider.providerBase());
        element.ensureBuilt();
        return P::get(element);
    }

    // Calls `listener(previous, next)` after each change of the value; with `fireImmediately`
    // also now, with no previous. Creating the value may throw (then nothing is subscribed);
    // a later re-creation that throws goes to `onError` (or the log).
    template <class P>
    Subscription listen(const P& provider, typename P::Listener listener, bool fireImmediately = false,
                        ErrorCallback onError = {}) {
        detail::Batch batch(*_tree);
        auto& element = static_cast<typename P::Element&>(elementFor(provider.providerBase()));
        element.ensureBuilt();
        auto entry = std::make_shared<detail::TypedListener<typename P::Value>>();
        entry->callback = std::move(listener);
        entry->onError = std::move(onError);
        element.addListener(entry);
        Subscription subscription(entry, _tree);
        if (fireImmediately) {
            entry->callback(std::nullopt, element.value());
        }
        return subscription;
    }

    // Drops the instance and everything that watched it; each is created again when next read,
    // listened instances at once. Does nothing if the provider was never created.
    template <class P>
    void invalidate(const P& provider) {
        invalidateProvider(provider.providerBase());
    }

    template <class P>
    decltype(auto) refresh(const P& provider) {
        invalidate(provider);
        return read(provider);
    }

    // True when this very container holds a created instance of the provider.
    template <class P>
    bool holds(const P& provider) const {
        return holdsProvider(provider.providerBase());
    }

    // True when the provider can be asked for here: a container from here upwards is of its scope
    // or overrides it, and none on the way has closed. What may be built over a scope that lacks a
    // provider's (the retained history of a signed-out app) asks this instead of failing a read.
    template <class P>
    bool reaches(const P& provider) const {
        return reachesProvider(provider.providerBase());
    }

    // Releases every auto-dispose instance here and below that nothing listens to or watches.
    void sweep();

    // Closes the scope: children first, then every instance here, newest first, with its
    // onDispose callbacks. Ancestors keep theirs. Further use throws StateError.
    void dispose();

    // Runs `callback` once when the scope starts closing, before anything in it or below it is
    // disposed, whoever closes it (itself or an ancestor). Callbacks run in the order added.
    void onClosing(std::function<void()> callback) { _closing.push_back(std::move(callback)); }

private:
    friend class detail::ElementBase;
    friend struct detail::Tree;

    detail::ElementBase& elementFor(const ProviderBase& provider);
    ProviderContainer& hostFor(const ProviderBase& provider);
    void invalidateProvider(const ProviderBase& provider);
    bool holdsProvider(const ProviderBase& provider) const;
    bool reachesProvider(const ProviderBase& provider) const;
    void release(detail::ElementBase& element);
    void collectReleasable();

    std::shared_ptr<detail::Tree> _tree;
    ProviderContainer* _parent = nullptr;
    ScopeKind _kind = ScopeKind::Process;
    bool _disposed = false;
    std::vector<ProviderContainer*> _children;
    std::vector<std::function<void()>> _closing;
    std::unordered_map<const ProviderBase*, Override> _overrides;
    std::unordered_map<const ProviderBase*, std::unique_ptr<detail::ElementBase>> _elements;
};

}  // namespace trivalo::state
