/*
 * Resolves a provider to the container that hosts it, creates its element there on first request,
 * and tears containers down in a fixed order. Creating and invalidating both walk up the parent
 * chain through hostFor. A nested container shares its parent's tree, so one batch can cover work
 * that crosses scopes. Child pointers do not own: a child adds itself on construction and takes
 * itself out in dispose. The two link types at the end pair a shared entry with the tree and act
 * only while the entry still points to an element.
 */
#include "core/state/provider_container.h"

#include <algorithm>
#include <utility>

namespace trivalo::state {

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : _tree(std::make_shared<detail::Tree>()) {
    for (auto& entry : overrides) {
        const ProviderBase* provider = &entry.provider();
        // When a provider is listed twice, the last override wins.
        _overrides.insert_or_assign(provider, std::move(entry));
    }
}

ProviderContainer::ProviderContainer(ProviderContainer& parent, ScopeKind kind, std::vector<Override> overrides)
    : ProviderContainer(std::move(overrides)) {
    // The delegated constructor has finished by now, so a throw from this body still runs the
    // destructor. `_parent` is null at that point, and dispose leaves the parent's child list
    // alone.
    if (kind == ScopeKind::Process) {
        throw StateError(QStringLiteral("a nested scope cannot be a process scope"));
    }
    if (parent._disposed) {
        throw StateError(QStringLiteral("cannot open a %1 scope inside a closed scope").arg(scopeName(kind)));
    }
    // Replaces the tree that the delegated constructor made.
    _tree = parent._tree;
    _parent = &parent;
    _kind = kind;
    parent._children.push_back(this);
}

ProviderContainer::~ProviderContainer() {
    dispose();
}

// Stores the element without building it; read and listen call ensureBuilt afterwards. Only the
// host's own override is used, not one set further up or down.
detail::ElementBase& ProviderContainer::elementFor(const ProviderBase& provider) {
    ProviderContainer& host = hostFor(provider);
    auto found = host._elements.find(&provider);
    if (found == host._elements.end()) {
        auto replacement = host._overrides.find(&provider);
        auto element = provider.createElement(
            host, replacement == host._overrides.end() ? nullptr : &replacement->second);
        found = host._elements.emplace(&provider, std::move(element)).first;
    }
    return *found->second;
}

// With process, identity and conversation containers nested, an identity provider asked for from
// the conversation resolves to the middle one, unless the conversation overrides it and so hosts
// it itself.
ProviderContainer& ProviderContainer::hostFor(const ProviderBase& provider) {
    for (ProviderContainer* container = this; container != nullptr; container = container->_parent) {
        // Tested before the match, so a closed container throws even for a provider it would host.
        if (container->_disposed) {
            throw StateError(QStringLiteral("provider '%1' was asked for from a closed %2 scope")
                                 .arg(provider.name(), scopeName(container->_kind)));
        }
        if (container->_kind == provider.scope() || container->_overrides.contains(&provider)) {
            return *container;
        }
    }
    throw ScopeError(QStringLiteral("provider '%1' belongs to the %2 scope, which is not open here")
                         .arg(provider.name(), scopeName(provider.scope())));
}

void ProviderContainer::invalidateProvider(const ProviderBase& provider) {
    detail::Batch batch(*_tree);
    ProviderContainer* host = nullptr;
    try {
        host = &hostFor(provider);
    } catch (const ScopeError&) {
        return;  // never created where it could be seen from here
    }
    auto found = host->_elements.find(&provider);
    if (found != host->_elements.end()) {
        found->second->invalidate();
    }
}

bool ProviderContainer::holdsProvider(const ProviderBase& provider) const {
    auto found = _elements.find(&provider);
    // An entry is stored before its first build, so being in the map does not yet mean created.
    return found != _elements.end() && found->second->isBuilt();
}

// Follows the same walk as hostFor but answers false where that throws; the two must change
// together.
bool ProviderContainer::reachesProvider(const ProviderBase& provider) const {
    for (const ProviderContainer* container = this; container != nullptr; container = container->_parent) {
        if (container->_disposed) return false;
        if (container->_kind == provider.scope() || container->_overrides.contains(&provider)) return true;
    }
    return false;
}

void ProviderContainer::release(detail::ElementBase& element) {
    // Read before the erase, which destroys the element and leaves the reference dangling.
    const ProviderBase* provider = &element.provider();
    element.dispose();
    _elements.erase(provider);
}

void ProviderContainer::collectReleasable() {
    for (auto& [provider, element] : _elements) {
        if (element->isReleasable()) {
            // Only queued here: releasing at once would erase from the map being iterated.
            _tree->releasable.push_back(element.get());
        }
    }
    for (ProviderContainer* child : _children) {
        child->collectReleasable();
    }
}

void ProviderContainer::sweep() {
    detail::Batch batch(*_tree);
    collectReleasable();
}

void ProviderContainer::dispose() {
    if (_disposed) {
        return;
    }
    detail::Batch batch(*_tree);
    // The list is moved out first, so a callback that adds another cannot disturb this loop.
    // `_disposed` is still false, so callbacks can read providers here.
    for (const std::function<void()>& callback : std::exchange(_closing, {})) {
        callback();
    }
    // Each child erases itself from `_children` as it closes, which is what ends this loop and why
    // it does not iterate the vector.
    while (!_children.empty()) {
        _children.back()->dispose();
    }
    // Set after the children have closed but before the elements go, so a lookup here from a
    // dispose callback throws.
    _disposed = true;
    std::vector<detail::ElementBase*> elements;
    elements.reserve(_elements.size());
    for (auto& [provider, element] : _elements) {
        elements.push_back(element.get());
    }
    // The map has no useful order, so sequence numbers supply it: 3, 9 and 5 are disposed as 9, 5,
    // 3.
    std::sort(elements.begin(), elements.end(),
              [](const detail::ElementBase* a, const detail::ElementBase* b) { return a->sequence() > b->sequence(); });
    for (detail::ElementBase* element : elements) {
        element->dispose();
    }
    // Memory is freed only after the whole loop, so the raw pointers in the sorted list stay valid
    // throughout.
    _elements.clear();
    if (_parent != nullptr) {
        std::erase(_parent->_children, this);
    }
}

// --- Subscription ---------------------------------------------------------------------------

Subscription::Subscription(std::shared_ptr<detail::ListenerEntry> entry, std::shared_ptr<detail::Tree> tree)
    : _entry(std::move(entry)), _tree(std::move(tree)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    // Without this test, self-assignment would close the very listener it should keep.
    if (this != &other) {
        close();
        _entry = std::move(other._entry);
        _tree = std::move(other._tree);
    }
    return *this;
}

Subscription::~Subscription() {
    close();
}

void Subscription::close() {
    // A null element means the instance has already let go of the listener, leaving only the
    // pointers to drop.
    if (_entry && _entry->element != nullptr) {
        detail::Batch batch(*_tree);
        _entry->element->removeListener(*_entry);
    }
    _entry.reset();
    _tree.reset();
}

bool Subscription::isActive() const {
    return _entry && _entry->element != nullptr;
}

// --- KeepAliveLink --------------------------------------------------------------------------

KeepAliveLink::KeepAliveLink(std::shared_ptr<detail::KeepAliveEntry> entry, std::shared_ptr<detail::Tree> tree)
    : _entry(std::move(entry)), _tree(std::move(tree)) {}

KeepAliveLink& KeepAliveLink::operator=(KeepAliveLink&& other) noexcept {
    if (this != &other) {
        close();
        _entry = std::move(other._entry);
        _tree = std::move(other._tree);
    }
    return *this;
}

KeepAliveLink::~KeepAliveLink() {
    close();
}

void KeepAliveLink::close() {
    // Moved out first: releasing the instance may destroy whoever holds this link.
    auto entry = std::move(_entry);
    // Held locally so that the tree outlives the batch even if this link is destroyed meanwhile.
    auto tree = std::move(_tree);
    if (entry && entry->element != nullptr) {
        detail::Batch batch(*tree);
        entry->element->removeKeepAlive(*entry);
    }
}

bool KeepAliveLink::isActive() const {
    return _entry && _entry->element != nullptr;
}

}  // namespace trivalo::state
