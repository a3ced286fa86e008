/*
 * Runs the life of one provider instance: lazy creation, the edges to what it watches,
 * invalidation, disposal and the delayed notice to its listeners. Creation records an edge in both
 * directions for each watched provider, and invalidation follows those edges to the dependants
 * before it tears down the instance itself. Neither listener notices nor releases happen on the
 * spot. They are queued in the shared Tree, and its settle loop drains them once the outermost
 * Batch closes. Teardown steps run user callbacks that can re-enter this code, so flags change and
 * lists are moved or copied before such calls.
 */
#include "core/state/element.h"

#include "core/state/provider_container.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace trivalo::state::detail {

namespace {
Q_LOGGING_CATEGORY(lcState, "trivalo.state")

QString describe(std::exception_ptr error) {
    // An exception_ptr shows its type only when rethrown. Anything not derived from a type caught
    // here ends as "unknown exception".
    try {
        std::rethrow_exception(error);
    } catch (const StateError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}
}  // namespace

void reportFailure(const ProviderBase& provider, const char* during, std::exception_ptr error) {
    qCWarning(lcState).noquote() << "provider" << provider.name() << "- exception in" << during << ":"
                                 << describe(error);
}

// --- Tree -----------------------------------------------------------------------------------

void Tree::markDirty(ElementBase* element) {
    // An instance is queued once however often it is invalidated, and it keeps its first place in
    // the queue.
    if (std::find(dirty.begin(), dirty.end(), element) == dirty.end()) {
        dirty.push_back(element);
    }
}

void Tree::settle() {
    if (settling) {
        return;
    }
    settling = true;
    // Work started while settling joins this loop instead of settling recursively.
    ++depth;
    // A listener that invalidates what it listens to would otherwise spin here for ever.
    constexpr int maxFlushes = 10000;
    int flushes = 0;
    for (;;) {
        // The 10001st flush in one settle empties the queue. Each dropped instance keeps its
        // _notifyPending flag, so a later successful creation can queue it again.
        if (!dirty.empty() && ++flushes > maxFlushes) {
            qCCritical(lcState) << "providers keep invalidating each other from their listeners; giving up on"
                                << dirty.size() << "pending notifications";
            dirty.clear();
        }
        // Notifications go before releases because a flush can rebuild an instance and give a
        // queued provider a new dependant. One release is handled per round, so notifications it
        // causes are also delivered first.
        if (!dirty.empty()) {
            ElementBase* element = dirty.front();
            dirty.erase(dirty.begin());
            element->flushNotification();
            continue;
        }
        if (!releasable.empty()) {
            ElementBase* element = releasable.back();
            releasable.pop_back();
            // Being queued is only a hint: the instance may have gained a listener, dependant or
            // keep-alive since, so it is judged again here.
            if (element->isReleasable()) {
                element->owner().release(*element);
            }
            continue;
        }
        break;
    }
    --depth;
    settling = false;
}

// The queues hold raw pointers, and releasable may hold the same one several times; every
// occurrence has to go before the instance's memory does.
void Tree::forget(ElementBase* element) {
    std::erase(dirty, element);
    std::erase(releasable, element);
}

// --- ElementBase ----------------------------------------------------------------------------

ElementBase::ElementBase(const ProviderBase& provider, ProviderContainer& owner)
    : _provider(provider), _owner(owner), _ref(*this) {}

ElementBase::~ElementBase() {
    // Subscriptions and keep-alive links can outlive the instance through their shared entries;
    // the null pointer tells them that it is gone.
    for (auto& entry : _listeners) {
        entry->element = nullptr;
    }
    for (auto& entry : _keepAlives) {
        entry->element = nullptr;
    }
    tree().forget(this);
}

Tree& ElementBase::tree() const {
    return *_owner._tree;
}

bool ElementBase::isReleasable() const {
    return _provider.autoDispose() && !_disposed && !_building && _listeners.empty() && _dependents.empty() &&
           _keepAlives.empty();
}

void ElementBase::ensureBuilt() {
    if (_built) {
        return;
    }
    if (_disposed) {
        throw StateError(QStringLiteral("provider '%1' was used after its scope closed").arg(_provider.name()));
    }
    if (_building) {
        throw CircularDependencyError(cycleText());
    }
    Tree& t = tree();
    _building = true;
    _invalidatedWhileBuilding = false;
    t.building.push_back(this);
    try {
        runCreate();
    } catch (...) {
        // The build is taken off the stack first, so that disposers run by abandonBuild do not see
        // this instance as still being created.
        t.building.pop_back();
        _building = false;
        abandonBuild();
        throw;
    }
    t.building.pop_back();
    _building = false;
    if (_invalidatedWhileBuilding) {
        // The value would already be stale; re-creating at once could loop forever.
        abandonBuild();
        throw StateError(QStringLiteral("provider '%1' changed a provider it watches while it was being created")
                             .arg(_provider.name()));
    }
    _built = true;
    // Numbered on completion, so a dependency always ranks below its dependant: if A watches B and
    // both are new, B gets 1 and A gets 2.
    _sequence = t.nextSequence++;
    // An earlier flush may have failed and left the queue with the notice still owed. This
    // success, perhaps caused by a plain read, queues it again.
    if (_notifyPending && !_listeners.empty()) {
        t.markDirty(this);
    }
}

QString ElementBase::cycleText() const {
    const auto& stack = tree().building;
    // Only the loop itself is named: with X, A, B on the stack and A reached again, the text reads
    // "A -> B -> A".
    auto start = std::find(stack.begin(), stack.end(), this);
    QStringList names;
    for (auto it = start; it != stack.end(); ++it) {
        names << (*it)->_provider.name();
    }
    names << _provider.name();
    return QStringLiteral("circular dependency between providers: %1").arg(names.join(QStringLiteral(" -> ")));
}

// Undoes a partial creation. The older value in _previous and the _notifyPending flag are left
// alone, so an owed notice survives the failure.
void ElementBase::abandonBuild() {
    ++_generation;
    dropKeepAlives();
    runDisposers();
    dropDependencies();
    dropValue(false);
}

ElementBase& ElementBase::watch(const ProviderBase& provider, unsigned aspects) {
    if (!_building) {
        throw StateError(
            QStringLiteral("provider '%1' can watch only while it is being created; use read").arg(_provider.name()));
    }
    ElementBase& dependency = _owner.elementFor(provider);
    // Built before the edge is recorded, so a dependency that throws leaves no edge. A provider
    // that watches itself fails here with a circular dependency error.
    dependency.ensureBuilt();
    auto edge = std::find_if(dependency._dependents.begin(), dependency._dependents.end(),
                             [this](const auto& entry) { return entry.first == this; });
    if (edge == dependency._dependents.end()) {
        dependency._dependents.emplace_back(this, aspects);
        _watching.push_back(&dependency);
    } else {
        // Watching the same provider twice keeps one edge and merges the masks: 1 and then 2 gives
        // 3.
        edge->second |= aspects;
    }
    return dependency;
}

// Records no edge, so later changes of the provider do not invalidate this instance; that is why
// it also works outside creation.
ElementBase& ElementBase::read(const ProviderBase& provider) {
    if (_disposed) {
        throw StateError(QStringLiteral("provider '%1' was used after its scope closed").arg(_provider.name()));
    }
    detail::Batch batch(tree());
    ElementBase& element = _owner.elementFor(provider);
    element.ensureBuilt();
    return element;
}

void ElementBase::addDisposer(std::function<void()> callback) {
    _disposers.push_back(std::move(callback));
}

void ElementBase::runDisposers() {
    // Moved out first, so a callback that registers another disposer does not alter the list being
    // walked.
    auto disposers = std::move(_disposers);
    _disposers.clear();
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            reportFailure(_provider, "onDispose", std::current_exception());
        }
    }
}

void ElementBase::dropDependencies() {
    auto watching = std::move(_watching);
    _watching.clear();
    for (ElementBase* dependency : watching) {
        std::erase_if(dependency->_dependents, [this](const auto& entry) { return entry.first == this; });
        // Only queued, since the dependant may be rebuilt and watch it again before the tree
        // settles.
        if (dependency->isReleasable()) {
            tree().releasable.push_back(dependency);
        }
    }
}

void ElementBase::invalidateDependants(unsigned aspects) {
    // Collected first because each invalidate erases edges from _dependents. A dependant whose
    // mask shares no bit with the change keeps its value.
    std::vector<ElementBase*> targets;
    for (const auto& [dependant, watched] : _dependents) {
        if (watched & aspects) {
            targets.push_back(dependant);
        }
    }
    // Newest first, as when a scope closes: a dependant goes before what it depends on.
    std::sort(targets.begin(), targets.end(),
              [](const ElementBase* a, const ElementBase* b) { return a->_sequence > b->_sequence; });
    for (ElementBase* dependant : targets) {
        dependant->invalidate();
    }
}

void ElementBase::invalidate() {
    if (_disposed) {
        return;
    }
    if (_building) {
        // The running create function cannot be torn down under itself; ensureBuilt sees the flag
        // afterwards and rejects the result.
        _invalidatedWhileBuilding = true;
        return;
    }
    if (!_built) {
        return;
    }
    // Dependants go first, so their disposers run while this value still exists.
    invalidateDependants(AllAspects);
    if (!_built) {
        return;  // a dependant's onDispose invalidated this one already
    }
    _built = false;
    ++_generation;
    dropKeepAlives();
    runDisposers();
    dropDependencies();
    const bool listened = !_listeners.empty();
    // Must precede raising _notifyPending, which makes dropValue keep the older _previous. If 1 is
    // replaced by 2 and then 3 before a flush, listeners hear of 1 to 3.
    dropValue(listened);
    if (listened) {
        _notifyPending = true;
        tree().markDirty(this);
    }
}

void ElementBase::dispose() {
    if (_disposed) {
        return;
    }
    invalidateDependants(AllAspects);
    // From here on a read of this instance (say, from its own onDispose) fails instead of
    // bringing it back to life.
    _disposed = true;
    dropKeepAlives();
    if (_built) {
        _built = false;
        ++_generation;
        runDisposers();
    }
    dropDependencies();
    dropValue(false);
    dropPrevious();
    _notifyPending = false;
    for (auto& entry : _listeners) {
        entry->element = nullptr;
    }
    _listeners.clear();
}

void ElementBase::flushNotification() {
    if (_disposed || !_notifyPending) {
        return;
    }
    // With nobody left to tell, the value is not rebuilt; it waits for the next read.
    if (_listeners.empty()) {
        _notifyPending = false;
        dropPrevious();
        return;
    }
    try {
        ensureBuilt();
    } catch (...) {
        // Stays owed: the next successful creation tells the listeners.
        const auto error = std::current_exception();
        // Handlers may open or close subscriptions, so a copy is walked and entries that no longer
        // point here are skipped.
        const auto listeners = _listeners;
        for (const auto& entry : listeners) {
            if (entry->element != this) {
                continue;
            }
            if (!entry->onError) {
                reportFailure(_provider, "re-creation for a listener", error);
                continue;
            }
            try {
                entry->onError(error);
            } catch (...) {
                reportFailure(_provider, "a listener's error handler", std::current_exception());
            }
        }
        return;
    }
    // Cleared before the callbacks run, so a listener that invalidates this provider again starts
    // a new notice with its own previous value.
    _notifyPending = false;
    notifyPendingChange();
}

void ElementBase::addListener(std::shared_ptr<ListenerEntry> entry) {
    entry->element = this;
    _listeners.push_back(std::move(entry));
}

void ElementBase::removeListener(ListenerEntry& entry) {
    // A notification loop already walking a copy of the list skips the entry once this is null.
    entry.element = nullptr;
    std::erase_if(_listeners, [&entry](const auto& candidate) { return candidate.get() == &entry; });
    if (isReleasable()) {
        tree().releasable.push_back(this);
    }
}

KeepAliveLink ElementBase::keepAlive() {
    // A link can be taken during creation as well; it is empty only for an instance that is
    // disposed, or neither built nor being built.
    if (_disposed || (!_built && !_building)) {
        return {};
    }
    auto entry = std::make_shared<KeepAliveEntry>();
    entry->element = this;
    _keepAlives.push_back(entry);
    return KeepAliveLink(std::move(entry), _owner._tree);
}

void ElementBase::removeKeepAlive(KeepAliveEntry& entry) {
    entry.element = nullptr;
    std::erase_if(_keepAlives, [&entry](const auto& candidate) { return candidate.get() == &entry; });
    if (isReleasable()) {
        tree().releasable.push_back(this);
    }
}

// The links end with the build they held; the instance is judged again by whoever rebuilds or
// releases it, not here.
void ElementBase::dropKeepAlives() {
    for (auto& entry : std::exchange(_keepAlives, {})) {
        entry->element = nullptr;
    }
}

// --- Ref plumbing ---------------------------------------------------------------------------

ElementBase& watchFrom(ElementBase& dependant, const ProviderBase& provider, unsigned aspects) {
    return dependant.watch(provider, aspects);
}

ElementBase& readFrom(ElementBase& reader, const ProviderBase& provider) {
    return reader.read(provider);
}

void addDisposer(ElementBase& element, std::function<void()> callback) {
    element.addDisposer(std::move(callback));
}

void invalidateFrom(ElementBase& element, const ProviderBase& provider) {
    // The element's container looks up the provider, so what gets invalidated is the given
    // provider's instance, not necessarily the calling element.
    element.owner().invalidate(provider);
}

KeepAliveLink keepAliveFrom(ElementBase& element) {
    return element.keepAlive();
}

ProviderContainer& ownerOf(ElementBase& element) {
    return element.owner();
}

}  // namespace trivalo::state::detail
