/*
 * Holds at most one chat notice on show while the app has focus, and opens its chat on request. An
 * announcement sets a pending flag, the read loop takes the notice under the current binding's
 * lease and checks it, and the owner then emits changed(). All state sits in a shared core, so a
 * suspended read or an opening chat can still consult it once the object is gone. Each of them
 * keeps the epoch it began with; losing focus, invalidating or disposing raises the core's epoch
 * and so makes the older work stale.
 */
#include "features/notifications/data/windows_foreground_notices.h"

#include <QList>
#include <QPointer>

namespace trivalo::notifications {
namespace {

// How many message ids are remembered to drop duplicates. When a 65th is added the oldest goes,
// and that message would be accepted again.
constexpr qsizetype seenLimit = 64;

// The binding is kept beside the notice, so opening acts under the session that fetched it and not
// under whichever is current by then.
struct Shown {
    ChatNotice notice;
    ForegroundBinding binding;
    int64_t epoch = 0;
};

// Shared with the read loop and an opening chat, which may outlive the object.
struct ForegroundCore {
    QPointer<WindowsForegroundNotices> owner;
    WindowsForegroundNotices::Take take;
    WindowsForegroundNotices::Binding binding;
    bool focused = false;
    bool disposed = false;
    // A flag, not a count: three announcements during one take lead to a single further take.
    bool pending = false;
    // Keeps a second read loop from starting. The running loop sees a newly set pending flag by
    // itself.
    bool reading = false;
    // Raised by every invalidation: what was taken or shown before it is stale.
    int64_t epoch = 0;
    std::optional<Shown> shown;
    QList<QString> seenIds;

    void notify() {
        if (!disposed && owner) emit owner->changed();
    }

    void dismiss() {
        if (!shown) return;
        // Cleared before the signal, so a listener that asks showing() from changed() already gets
        // false.
        shown.reset();
        notify();
    }

    void invalidate(bool newSession) {
        ++epoch;
        pending = false;
        // The ids survive a mere loss of focus, so a message shown earlier is not shown again on
        // return; a new session starts with none.
        if (newSession) seenIds.clear();
        dismiss();
    }

    std::optional<ForegroundBinding> currentBinding() const {
        try {
            return binding ? binding() : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

bool holds(const std::function<bool()>& check) {
    try {
        return check && check();
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<void> readAnnounced(std::shared_ptr<ForegroundCore> d) {
    d->reading = true;
    while (d->pending && d->focused && !d->disposed) {
        const std::optional<ForegroundBinding> binding = d->currentBinding();
        // Without a binding the announcement stays pending for the next retry.
        if (!binding) break;
        // Cleared before the wait: an announcement that arrives during the take sets it again, and
        // the loop goes round once more.
        d->pending = false;
        const int64_t epoch = d->epoch;
        try {
            auto taking = d->take(binding->lease);
            const platform::EncodableValue answer = co_await std::move(taking);
            // The state may have changed during the wait. If the take began at epoch 3 and focus
            // was lost and regained, the epoch is now 4 and the answer is dropped; continue, not
            // break, lets a newer announcement still be read under a fresh binding.
            if (d->disposed || !d->focused || d->epoch != epoch) continue;
            if (!holds(binding->isCurrent)) continue;
            const std::optional<ChatNotice> notice = ChatNotice::parse(answer);
            // A notice for another account than the bound one is dropped, as is one whose message
            // id was already shown.
            if (!notice || notice->recipientId != binding->accountId || d->seenIds.contains(notice->messageId)) {
                continue;
            }
            d->seenIds.append(notice->messageId);
            while (d->seenIds.size() > seenLimit) d->seenIds.removeFirst();
            d->shown = Shown{*notice, *binding, epoch};
            d->notify();
        } catch (const std::exception&) {
            // The host could not hand the notice over; the banner simply does not show.
        }
    }
    d->reading = false;
}

QCoro::Task<void> openShown(std::shared_ptr<ForegroundCore> d, Shown shown) {
    const std::function<bool()> bindingCurrent = shown.binding.isCurrent;
    const int64_t epoch = shown.epoch;
    // Handed to the opener so it can ask again at later steps. It holds the core itself, not the
    // owner, and so stays callable after the owner is destroyed.
    std::function<bool()> check = [d, bindingCurrent, epoch] {
        return !d->disposed && d->focused && d->epoch == epoch && holds(bindingCurrent);
    };
    try {
        auto opening = shown.binding.open(shown.notice, check);
        co_await std::move(opening);
    } catch (const std::exception&) {
        // A chat that cannot be opened is not opened; the banner is already gone.
    }
}

}  // namespace

struct WindowsForegroundNotices::Private {
    std::shared_ptr<ForegroundCore> core = std::make_shared<ForegroundCore>();
};

WindowsForegroundNotices::WindowsForegroundNotices(Take take, Binding binding, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {
    _d->core->owner = this;
    _d->core->take = std::move(take);
    _d->core->binding = std::move(binding);
}

WindowsForegroundNotices::~WindowsForegroundNotices() { dispose(); }

bool WindowsForegroundNotices::showing() const { return _d->core->shown.has_value(); }

std::optional<ChatNotice> WindowsForegroundNotices::shown() const {
    const std::shared_ptr<ForegroundCore>& c = _d->core;
    if (!c->shown) return std::nullopt;
    return c->shown->notice;
}

void WindowsForegroundNotices::received() {
    const std::shared_ptr<ForegroundCore>& c = _d->core;
    if (!c->focused || c->disposed) return;
    c->pending = true;
    retry();
}

void WindowsForegroundNotices::retry() {
    const std::shared_ptr<ForegroundCore>& c = _d->core;
    // Callers use this again once a binding may exist, since a loop that found none has ended with
    // pending still set.
    if (!c->pending || c->reading || !c->focused || c->disposed || !c->take) return;
    readAnnounced(c);
}

void WindowsForegroundNotices::focus(bool focused) {
    const std::shared_ptr<ForegroundCore>& c = _d->core;
    if (focused == c->focused || c->disposed) return;
    c->focused = focused;
    // Losing the front drops what was announced; coming back fetches nothing until the next one.
    if (!focused) c->invalidate(false);
}

void WindowsForegroundNotices::invalidate(bool newSession) { _d->core->invalidate(newSession); }

void WindowsForegroundNotices::dismiss() { _d->core->dismiss(); }

void WindowsForegroundNotices::open() {
    const std::shared_ptr<ForegroundCore>& c = _d->core;
    std::optional<Shown> taken = c->shown;
    if (!taken) return;
    // The banner goes before the checks, so a stale notice disappears too. Dismissing leaves the
    // epoch alone, so the comparison below still holds for a fresh one.
    c->dismiss();
    if (c->disposed || !c->focused || taken->epoch != c->epoch || !holds(taken->binding.isCurrent)) return;
    if (!taken->binding.open) return;
    openShown(c, std::move(*taken));
}

void WindowsForegroundNotices::dispose() {
    const std::shared_ptr<ForegroundCore>& c = _d->core;
    if (c->disposed) return;
    // Set before invalidating, so that notify() stays silent; the destructor also comes through
    // here.
    c->disposed = true;
    c->invalidate(true);
}

}  // namespace trivalo::notifications
