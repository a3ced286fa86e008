#pragma once

#include "core/state/element.h"
#include "core/state/provider_base.h"
#include "core/state/ref.h"

#include <any>
#include <functional>
#include <memory>
#include <type_traits>

namespace trivalo::state {

// A value created from other providers: `ref.watch(provider)` inside a create function returns
// the value and makes the reader depend on it.
//
//     inline const Provider<Clock*> clockProvider{[](Ref&) { return &systemClock(); }, {"clock"}};
//     inline const Provider<Greeter> greeterProvider{
//         [](Ref& ref) { return Greeter{ref.watch(clockProvider)}; }, {"greeter"}};
template <class T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using CreateFn = std::function<T(Ref&)>;
    using Element = detail::ProviderElement<T>;
    using Listener = typename detail::ValueElement<T>::Listener;
    static constexpr unsigned aspects = detail::AllAspects;

    Provider(CreateFn create, ProviderOptions options = {}) : ProviderBase(std::move(options)), _create(std::move(create)) {}

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& owner,
                                                       const Override* replacement) const override {
        CreateFn create = replacement ? std::any_cast<CreateFn>(replacement->create()) : _create;
        return std::make_unique<Element>(*this, owner, std::move(create));
    }

    static const T& get(detail::ElementBase& element) { return static_cast<Element&>(element).value(); }

private:
    CreateFn _create;
};

template <class C>
class ControllerProvider;

// `provider.controller`: the controller object itself. Watching it re-creates the watcher only
// when the controller is replaced, not on each of its state changes.
template <class C>
class ControllerOf {
public:
    using Element = detail::ControllerElement<C>;
    static constexpr unsigned aspects = detail::ControllerAspect;

    explicit ControllerOf(const ControllerProvider<C>& provider) : _provider(provider) {}

    const ProviderBase& providerBase() const;
    static C& get(detail::ElementBase& element) { return static_cast<Element&>(element).controller(); }

private:
    const ControllerProvider<C>& _provider;
};

// A controller (a Controller<State> subclass) created and owned by the container. Reading or
// watching the provider gives the controller's current state; dependants are re-created and
// listeners told on every state change. The controller is deleted when the instance is
// released or re-created, so it must not have a QObject parent.
//
//     inline const ControllerProvider<DraftController> draftProvider{
//         [](Ref& ref) { return std::make_unique<DraftController>(ref.watch(storeProvider)); },
//         {.name = "draft", .scope = ScopeKind::Conversation}};
template <class C>
class ControllerProvider : public ProviderBase {
public:
    using State = typename C::State;
    using Value = State;
    using CreateFn = std::function<std::unique_ptr<C>(Ref&)>;
    using Element = detail::ControllerElement<C>;
    using Listener = typename detail::ValueElement<State>::Listener;
    static constexpr unsigned aspects = detail::ValueAspect;

    ControllerProvider(CreateFn create, ProviderOptions options = {})
        : ProviderBase(std::move(options)), controller(*this), _create(std::move(create)) {}

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& owner,
                                                       const Override* replacement) const override {
        CreateFn create = replacement ? std::any_cast<CreateFn>(replacement->create()) : _create;
        return std::make_unique<Element>(*this, owner, std::move(create));
    }

    static const State& get(detail::ElementBase& element) { return static_cast<Element&>(element).value(); }

    const ControllerOf<C> controller;

private:
    CreateFn _create;
};

template <class C>
const ProviderBase& ControllerOf<C>::providerBase() const {
    return _provider;
}

template <class T>
Override overrideWithValue(const Provider<T>& provider, std::type_identity_t<T> value) {
    return Override(provider, typename Provider<T>::CreateFn([value = std::move(value)](Ref&) { return value; }));
}

template <class T>
Override overrideWith(const Provider<T>& provider, typename Provider<T>::CreateFn create) {
    return Override(provider, std::move(create));
}

template <class C>
Override overrideWith(const ControllerProvider<C>& provider, typename ControllerProvider<C>::CreateFn create) {
    return Override(provider, std::move(create));
}

}  // namespace trivalo::state
