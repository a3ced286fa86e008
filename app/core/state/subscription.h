#pragma once

#include <memory>

namespace trivalo::state {

namespace detail {
struct ListenerEntry;
struct KeepAliveEntry;
struct Tree;
}  // namespace detail

// Owns one listener: closing it (or destroying it) stops the callbacks and may let an
// auto-dispose provider go. Closing twice, or after the provider's scope closed, does nothing.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::shared_ptr<detail::ListenerEntry> entry, std::shared_ptr<detail::Tree> tree);
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

    void close();
    bool isActive() const;

private:
    std::shared_ptr<detail::ListenerEntry> _entry;
    std::shared_ptr<detail::Tree> _tree;
};

// Keeps one built instance of an auto-dispose provider from being released while it is held,
// even when nothing listens to it or watches it any more: work the instance started (a write
// that must finish) outlives the screen that asked for it. Closing it (or destroying it) lets the
// instance go at the end of that operation if nothing else holds it. A link belongs to the build
// it was taken from: invalidating or disposing the instance ends it. Closing twice does nothing.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    KeepAliveLink(std::shared_ptr<detail::KeepAliveEntry> entry, std::shared_ptr<detail::Tree> tree);
    KeepAliveLink(KeepAliveLink&& other) noexcept = default;
    KeepAliveLink& operator=(KeepAliveLink&& other) noexcept;
    ~KeepAliveLink();

    void close();
    bool isActive() const;

private:
    std::shared_ptr<detail::KeepAliveEntry> _entry;
    std::shared_ptr<detail::Tree> _tree;
};

}  // namespace trivalo::state
