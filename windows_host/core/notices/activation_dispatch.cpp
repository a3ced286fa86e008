#include "activation_dispatch.h"

#include <new>
#include <optional>

namespace trivalo::host::notices {
namespace {

// The length of a NUL-terminated text, reading no further than one unit past `limit`.
std::size_t boundedLength(const char16_t* text, std::size_t limit) {
    std::size_t length = 0;
    while (length <= limit && text[length] != u'\0') ++length;
    return length;
}

}  // namespace

void Dispatch::prepare(std::u16string aumid, Handler handler) {
    std::lock_guard lock(_mutex);
    _aumid = std::move(aumid);
    _handler = std::move(handler);
}

void Dispatch::attachWindow(Wake wake) {
    std::lock_guard lock(_mutex);
    _window = std::move(wake);
}

ActivateResult Dispatch::activate(const char16_t* appUserModelId, const char16_t* invokedArgs,
                                  uint32_t userInputCount) {
    if (appUserModelId == nullptr || invokedArgs == nullptr || userInputCount != 0) {
        return ActivateResult::InvalidArgument;
    }
    const std::size_t argumentUnits = boundedLength(invokedArgs, kMaxArgumentUnits);
    if (argumentUnits > kMaxArgumentUnits) return ActivateResult::InvalidArgument;

    std::lock_guard lock(_mutex);
    // The identity is fixed before the window exists, so it is read under the same lock.
    const std::size_t aumidUnits = boundedLength(appUserModelId, _aumid.size());
    if (std::u16string_view(appUserModelId, aumidUnits) != _aumid) return ActivateResult::InvalidArgument;
    if (!_window || _queue.size() >= kMaxQueued) return ActivateResult::Aborted;
    try {
        _queue.emplace_back(invokedArgs, argumentUnits);
    } catch (const std::bad_alloc&) {
        return ActivateResult::OutOfMemory;
    }
    if (!_window()) {
        _queue.pop_back();
        return ActivateResult::PostFailed;
    }
    return ActivateResult::Accepted;
}

void Dispatch::deliverNext() {
    std::optional<std::u16string> argument;
    Handler handler;
    {
        std::lock_guard lock(_mutex);
        if (!_queue.empty()) {
            argument = std::move(_queue.front());
            _queue.pop_front();
        }
        handler = _handler;
    }
    if (argument && handler) handler(*argument);
}

void Dispatch::close() {
    Wake window;
    Handler handler;
    std::deque<std::u16string> queue;
    {
        std::lock_guard lock(_mutex);
        window.swap(_window);
        handler.swap(_handler);
        queue.swap(_queue);
    }
    // Whatever the handler captured is released here, outside the lock.
}

}  // namespace trivalo::host::notices
