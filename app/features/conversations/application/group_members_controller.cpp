#include "features/conversations/application/group_members_controller.h"

#include "base/exception.h"
#include "core/localization/ui_language.h"

#include <QPointer>
#include <QSet>

namespace trivalo::conversations {

namespace {

const char* const kMembersUnavailable = "Ainda não foi possível mostrar os membros.";

QList<GroupMember> appendNew(QList<GroupMember> items, const QList<GroupMember>& page) {
    QSet<QString> known;
    for (const GroupMember& member : items) known.insert(member.userId);
    for (const GroupMember& member : page) {
        if (known.contains(member.userId)) continue;
        known.insert(member.userId);
        items.append(member);
    }
    return items;
}

}  // namespace

GroupMembersController::GroupMembersController(QString groupId, Sources sources)
    : _groupId(std::move(groupId)), _sources(std::move(sources)) {}

GroupMembersController::~GroupMembersController() = default;

QCoro::Task<void> GroupMembersController::load(bool refresh) {
    if (!refresh && (state().loading || state().loadingMore)) co_return;
    if (!refresh && _started && !state().hasMore) co_return;
    const auth::SessionGuard session = _sources.session;
    if (!_sources.loadPage || !session.isCurrent()) co_return;
    const std::int64_t generation = ++_generation;
    const bool fromStart = refresh || !_started;
    const std::optional<QString> cursor = fromStart ? std::nullopt : _cursor;
    QPointer<GroupMembersController> self(this);

    GroupMembersState reading = state();
    reading.error.reset();
    reading.loading = fromStart;
    reading.loadingMore = !fromStart;
    setState(std::move(reading));

    std::optional<GroupMemberPage> page;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<GroupMemberPage>> read = _sources.loadPage(_groupId, cursor);
        page = co_await read;
    } catch (const Exception& error) {
        failure = error.message();
    } catch (...) {
        failure = localization::translate(QString::fromUtf8(kMembersUnavailable));
    }
    if (!self || !session.isCurrent() || self->_generation != generation) co_return;

    GroupMembersState next = self->state();
    next.loading = false;
    next.loadingMore = false;
    if (failure) {
        next.error = failure;
    } else if (page) {
        next.items = appendNew(fromStart ? QList<GroupMember>{} : next.items, page->members);
        // A page that claims more without saying where it goes on would be read again forever.
        next.hasMore = page->hasMore && page->nextCursor.has_value();
        self->_cursor = page->nextCursor;
        self->_started = true;
    }
    self->setState(std::move(next));
}

}  // namespace trivalo::conversations
