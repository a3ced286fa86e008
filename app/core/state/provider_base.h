#pragma once

#include "core/state/scope_kind.h"

#include <QString>

#include <any>
#include <memory>

namespace trivalo::state {

class ProviderContainer;
class Override;

namespace detail {
class ElementBase;

// What a dependant is re-evaluated for: any change of the value (or state), or only the
// replacement of the controller object itself.
enum Aspect : unsigned {
    ValueAspect = 1,
    ControllerAspect = 2,
    AllAspects = ValueAspect | ControllerAspect,
};
}  // namespace detail

struct ProviderOptions {
    QString name;
    ScopeKind scope = ScopeKind::Process;
    // Released once nothing listens to it or watches it (see ProviderContainer).
    bool autoDispose = false;
};

// A provider is a declaration: how to create a value, and where it lives. Its address is its
// identity, so providers are declared once (usually `inline const` at namespace level) and never
// copied.
class ProviderBase {
public:
    explicit ProviderBase(ProviderOptions options) : _options(std::move(options)) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const QString& name() const { return _options.name; }
    ScopeKind scope() const { return _options.scope; }
    bool autoDispose() const { return _options.autoDispose; }

    const ProviderBase& providerBase() const { return *this; }

    // The container calls this once per instance; `replacement` is the override that applies there.
    virtual std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& owner,
                                                               const Override* replacement) const = 0;

private:
    ProviderOptions _options;
};

// Replaces how one provider is created inside one container (tests, and per-scope values such as
// the identity a signed-in scope was opened for). Made by overrideWith / overrideWithValue.
class Override {
public:
    Override(const ProviderBase& provider, std::any create) : _provider(&provider), _create(std::move(create)) {}

    const ProviderBase& provider() const { return *_provider; }
    // Holds the provider's own CreateFn type.
    const std::any& create() const { return _create; }

private:
    const ProviderBase* _provider;
    std::any _create;
};

}  // namespace trivalo::state
