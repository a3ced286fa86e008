/*
 * Keeps a paged list of a group's members current from three inputs: pages fetched on request,
 * realtime events and the user's own profile. load() publishes a reading state, waits for the page
 * and merges it only if the generation it started with still stands. Member events and local edits
 * raise that generation when a load is running, so an answer already under way cannot undo them.
 * Once the group is closed for the user, load() does nothing until an event adds the user again.
 */
#include "features/conversations/application/group_members_controller.h"

#include "features/conversations/domain/group_conversation_exception.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace trivalo::conversations {

namespace {

const QString kLoadFailed = QStringLiteral("Não foi possível concluir esta operação. Tente novamente.");

bool samePage(const GroupMemberPage& a, const GroupMemberPage& b) {
    return a.members == b.members && a.nextCursor == b.nextCursor && a.hasMore == b.hasMore;
}

// Present members keep their place and take the newer value; new ones go to the end.
QList<GroupMember> merged(QList<GroupMember> items, const QList<GroupMember>& incoming) {
    // Maps each user id to its position, so an id repeated within the incoming members also
    // replaces instead of appending: [a, b] merged with [b2, c, c2], where b2 and c2 are newer
    // values, gives [a, b2, c2].
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < items.size(); ++i) at.insert(items[i].userId, i);
    for (const GroupMember& member : incoming) {
        if (const auto found = at.constFind(member.userId); found != at.cend()) {
            items[*found] = member;
        } else {
            at.insert(member.userId, items.size());
            items.append(member);
        }
    }
    return items;
}

// The list's last page shows at once; the screens refresh from there.
GroupMembersState initialState(const GroupMemberPages* pages, const QString& groupId) {
    const std::optional<GroupMemberPage> cached = pages ? pages->cachedPage(groupId) : std::nullopt;
    if (!cached) return GroupMembersState::empty();
    GroupMembersState initial;
    initial.items = cached->members;
    initial.hasMore = cached->hasMore;
    initial.cursor = cached->nextCursor;
    return initial;
}

}  // namespace

// The base class is initialised before the members, so initialState() reads both parameters before
// they are moved from.
GroupMembersController::GroupMembersController(QString groupId, Collaborators collaborators)
    : state::Controller<GroupMembersState>(initialState(collaborators.pages.get(), groupId)),
      _groupId(std::move(groupId)),
      _c(std::move(collaborators)) {
    if (_c.events) {
        _events = _c.events->listen([this](const GroupConversationEvent& event) { applyEvent(event); });
    }
}

// The event callback holds a raw pointer to this object, so the subscription must be cancelled
// before the object goes away.
GroupMembersController::~GroupMembersController() { dispose(); }

bool GroupMembersController::isCurrent(std::int64_t generation) const {
    return !_disposed && _generation == generation && _c.session.isCurrent();
}

QCoro::Task<void> GroupMembersController::load(bool refresh) {
    const GroupMembersState& now = state();
    // A refresh ignores hasMore, but it does not interrupt a running load: it is dropped like any
    // other call.
    if (_disposed || _removed || now.loading || now.loadingMore || !(refresh || now.hasMore)) co_return;
    if (!_c.pages || !_c.session.isCurrent()) co_return;
    const bool firstPage = refresh || now.items.isEmpty();
    // Only a refresh starts a new generation. A next-page load runs under the present one, since
    // it adds to the list already shown.
    if (refresh) {
        ++_generation;
        _requestedCursors.clear();
    }
    const std::int64_t generation = _generation;
    const std::optional<QString> cursor = refresh ? std::nullopt : now.cursor;
    if (cursor) _requestedCursors.insert(*cursor);

    GroupMembersState reading = now;
    reading.loading = firstPage;
    reading.loadingMore = !firstPage;
    reading.error.reset();
    setState(std::move(reading));

    // The controller may be destroyed during the wait, which turns this pointer null. The pages
    // object is held by its own shared pointer, so the coroutine can use it without going through
    // the controller.
    QPointer<GroupMembersController> self(this);
    const std::shared_ptr<GroupMemberPages> pages = _c.pages;
    std::optional<GroupMemberPage> page;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<GroupMemberPage>> read = pages->fetchPage(_groupId, cursor);
        page = co_await read;
    } catch (const GroupConversationException& error) {
        failure = error.message();
    } catch (...) {
        failure = kLoadFailed;
    }
    // The null test has to come first. A load stopped by cancelPendingLoad() publishes nothing
    // here, as its loading flags were already cleared there.
    if (!self || !self->isCurrent(generation)) co_return;

    GroupMembersState next = self->state();
    next.loading = false;
    next.loadingMore = false;
    if (failure) {
        // Items and cursor stay as they were, so the next non-refresh load() asks for the same
        // page again.
        next.error = failure;
        self->setState(std::move(next));
        co_return;
    }
    // An answer the list no longer holds was overtaken there (its pages were invalidated by a
    // change of the group): merging it would bring back what that change replaced.
    const std::optional<GroupMemberPage> cached = pages->cachedPage(self->_groupId);
    if (!page || !cached || !samePage(*page, *cached)) {
        self->setState(std::move(next));
        co_return;
    }
    // A refresh merges into an empty list, so members absent from the new first page disappear;
    // until this point the old items stay visible. A later page is merged into what is already
    // held.
    next.items = self->withCurrentProfile(merged(refresh ? QList<GroupMember>{} : next.items, page->members));
    // For example, a first page that points to cursor A leads to a load that records A; if that
    // page names A again as its next cursor, paging stops here.
    if (page->nextCursor && self->_requestedCursors.contains(*page->nextCursor)) {
        // The server pointed back at a page already read: keep what came and stop paging, or
        // every scroll to the end would read the same page again.
        next.hasMore = false;
        next.cursor.reset();
        next.error = kLoadFailed;
    } else {
        // More without a place to go on from would read the first page again as the next one.
        next.hasMore = page->hasMore && page->nextCursor.has_value();
        next.cursor = page->nextCursor;
    }
    self->setState(std::move(next));
}

// Returns an edited copy and publishes nothing. The caller must publish it, or the state would
// keep showing a load whose answer will be discarded.
GroupMembersState GroupMembersController::cancelPendingLoad() {
    GroupMembersState next = state();
    if (next.loading || next.loadingMore) {
        ++_generation;
        next.loading = false;
        next.loadingMore = false;
    }
    return next;
}

// Pages and events can carry an older name or avatar of the user, so the known profile is laid
// over the items before they are shown.
void GroupMembersController::publishState(GroupMembersState next) {
    next.items = withCurrentProfile(next.items);
    setState(std::move(next));
}

void GroupMembersController::remove(const QString& userId) {
    if (_disposed) return;
    GroupMembersState next = cancelPendingLoad();
    next.items.removeIf([&](const GroupMember& member) { return member.userId == userId; });
    publishState(std::move(next));
}

void GroupMembersController::updateRole(const QString& userId, GroupConversationRole role) {
    if (_disposed) return;
    GroupMembersState next = cancelPendingLoad();
    for (GroupMember& member : next.items) {
        if (member.userId == userId) member.role = role;
    }
    publishState(std::move(next));
}

// The profile is used only when its id equals the user id held beside it; otherwise the items come
// back unchanged.
QList<GroupMember> GroupMembersController::withCurrentProfile(const QList<GroupMember>& items) const {
    if (!_profile || !_profile->userId || !_profile->profile || _profile->profile->id != *_profile->userId) {
        return items;
    }
    const profile::Profile& own = *_profile->profile;
    const auto stale = [&](const GroupMember& member) {
        return member.userId == own.id && (member.displayName != own.displayName || member.avatarUrl != own.avatarUrl);
    };
    // Looks before copying, so the list is duplicated only when an entry really differs.
    if (std::none_of(items.cbegin(), items.cend(), stale)) return items;
    QList<GroupMember> shown = items;
    for (GroupMember& member : shown) {
        if (!stale(member)) continue;
        member.displayName = own.displayName;
        member.avatarUrl = own.avatarUrl;
    }
    return shown;
}

void GroupMembersController::applyCurrentProfile(const profile::CurrentProfileState& profile) {
    if (_disposed) return;
    _profile = profile;
    // An equal state publishes nothing, so a profile change that leaves every entry alone is silent.
    publishState(state());
}

void GroupMembersController::applyEvent(const GroupConversationEvent& event) {
    if (_disposed || event.conversationId != _groupId) return;
    // Recorded before anything below can ignore the event, so a repeat is dropped either way.
    if (!_deliveries.firstDelivery(event.eventId)) return;
    using Type = GroupConversationEventType;
    // A memberRemoved event closes the list only when its removed flag is true. A missing flag
    // counts as false, and the event then just drops removedUserId further down.
    if (event.type == Type::deleted || (event.type == Type::memberRemoved && event.removed.value_or(false))) {
        _removed = true;
        // Makes a load still waiting for its page stale, so it cannot refill the closed list.
        ++_generation;
        _requestedCursors.clear();
        setState(GroupMembersState::closed());
        return;
    }
    std::optional<GroupMembersState> reopened;
    if (_removed) {
        // After closing, only a membersAdded event that names the current user reopens the list.
        // Without a known user id it stays closed.
        const std::optional<QString> me = _c.pages ? _c.pages->currentUserId() : std::nullopt;
        const bool addsMe = event.type == Type::membersAdded && me &&
                            std::any_of(event.members.cbegin(), event.members.cend(),
                                        [&](const GroupMember& member) { return member.userId == *me; });
        if (!addsMe) return;
        _removed = false;
        reopened = GroupMembersState::empty();
    }
    switch (event.type) {
    case Type::membersAdded: {
        GroupMembersState next = reopened ? *reopened : cancelPendingLoad();
        next.items = merged(next.items, event.members);
        publishState(std::move(next));
        break;
    }
    case Type::memberRemoved:
        if (event.removedUserId) remove(*event.removedUserId);
        break;
    case Type::memberRoleUpdated: {
        if (!event.member) break;
        GroupMembersState next = cancelPendingLoad();
        // A member who is not on a loaded page yet is appended; a later page with the same id then
        // replaces the entry in place.
        next.items = merged(next.items, {*event.member});
        publishState(std::move(next));
        break;
    }
    // Either id may be missing, and either member may not be loaded yet, so each role is changed
    // on its own and only where the entry exists.
    case Type::ownershipTransferred: {
        GroupMembersState next = cancelPendingLoad();
        for (GroupMember& member : next.items) {
            if (event.previousOwnerUserId && member.userId == *event.previousOwnerUserId) {
                member.role = GroupConversationRole::admin;
            }
            if (event.newOwnerUserId && member.userId == *event.newOwnerUserId) {
                member.role = GroupConversationRole::owner;
            }
        }
        publishState(std::move(next));
        break;
    }
    case Type::created:
    case Type::updated:
    case Type::deleted:
        break;
    }
}

void GroupMembersController::dispose() {
    if (_disposed) return;
    // Either the flag or the raised generation makes isCurrent() fail for a waiting load; the flag
    // also turns later calls and events away.
    _disposed = true;
    ++_generation;
    _events.cancel();
}

}  // namespace trivalo::conversations
