#pragma once

#include <memory>

namespace trivalo::state {

namespace detail {
struct ListenerEntry;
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

}  // namespace trivalo::state
