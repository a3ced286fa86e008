#pragma once

#include "core/state/provider_base.h"
#include "core/state/subscription.h"

#include <functional>

namespace trivalo::state {

namespace detail {
ElementBase& watchFrom(ElementBase& dependant, const ProviderBase& provider, unsigned aspects);
ElementBase& readFrom(ElementBase& reader, const ProviderBase& provider);
void addDisposer(ElementBase& element, std::function<void()> callback);
KeepAliveLink keepAliveFrom(ElementBase& element);
void invalidateFrom(ElementBase& element, const ProviderBase& provider);
ProviderContainer& ownerOf(ElementBase& element);
}  // namespace detail

// What a create function gets: the way to reach other providers from where this one lives.
// It stays valid as long as the instance it belongs to; `watch` only while creating.
class Ref {
public:
    explicit Ref(detail::ElementBase& element) : _element(&element) {}

    // Returns the provider's value and re-creates this one whenever that value changes. The
    // reference is valid until the watched provider is invalidated or released: copy to keep.
    template <class P>
    decltype(auto) watch(const P& provider) {
        return P::get(detail::watchFrom(*_element, provider.providerBase(), P::aspects));
    }

    // Returns the value without depending on it. An auto-dispose provider read this way is not
    // kept alive by the read.
    template <class P>
    decltype(auto) read(const P& provider) {
        return P::get(detail::readFrom(*_element, provider.providerBase()));
    }

    // Runs when this instance is disposed or re-created; callbacks run newest first.
    void onDispose(std::function<void()> callback) { detail::addDisposer(*_element, std::move(callback)); }

    // Holds this instance (auto-dispose or not) until the link closes or the instance is rebuilt
    // or disposed; see KeepAliveLink. Usable while creating and for as long as the instance lives.
    KeepAliveLink keepAlive() { return detail::keepAliveFrom(*_element); }

    template <class P>
    void invalidate(const P& provider) {
        detail::invalidateFrom(*_element, provider.providerBase());
    }

    // The container this instance lives in (the scope that owns it).
    ProviderContainer& container() const { return detail::ownerOf(*_element); }

private:
    detail::ElementBase* _element;
};

}  // namespace trivalo::state
