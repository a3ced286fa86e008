/*
 * Turns the members controller's state into the rows, notes and actions of the group members page.
 * `refresh` takes a snapshot of that state, and the rows, the body choice and the search work from
 * it without asking for the member list again. Loading goes the other way: opening the page,
 * scrolling, the button and reload all pass through one `load`, whose results are seen at the next
 * `refresh`. What may be done with a member is asked of the details controller, first when the
 * rows are built and again on the tap.
 */
#include "features/conversations/presentation/groups/members/group_members_page_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/group_details_controller.h"

#include <QDebug>

namespace trivalo::conversations {
namespace {

using Row = GroupMembersPageRow;

// The Portuguese text itself is the lookup key, so changing a literal at a call site also changes
// which translation is looked up.
QString ui(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// Texts without an English form stay Portuguese in every language.
const QString kRetryMore = QStringLiteral("Tentar carregar mais");
const QString kTryAgain = QStringLiteral("Tente novamente.");

// Takes the QPointer by value, so the coroutine frame has its own copy and does not depend on the
// caller's variables once it is suspended.
QCoro::Task<void> loadThrough(QPointer<GroupMembersController> controller, bool refresh) {
    if (!controller) co_return;
    auto loading = controller->load(refresh);
    co_await std::move(loading);
}

// Asks for the cursor as well as the flag: `hasMore` alone does not say where the next page
// begins.
bool furtherPageKnown(const GroupMembersState& state) { return state.hasMore && state.cursor.has_value(); }

}  // namespace

GroupMembersPageModel::GroupMembersPageModel(std::shared_ptr<GroupMembersPageHost> host, bool focusSearch,
                                             QObject* parent)
    : QObject(parent),
      _host(std::move(host)),
      _focusSearch(focusSearch),
      _rows(std::make_unique<models::IdListModelOf<Row>>(
          [](const Row& row) { return row.id; },
          std::vector<models::IdListModelOf<Row>::Role>{
              {"rowId", [](const Row& row) { return QVariant(row.id); }},
              {"kind",
               [](const Row& row) {
                   switch (row.kind) {
                   case Row::Kind::Member: return QVariant(QStringLiteral("member"));
                   case Row::Kind::Message: return QVariant(QStringLiteral("message"));
                   case Row::Kind::More: break;
                   }
                   return QVariant(QStringLiteral("more"));
               }},
              {"userId", [](const Row& row) { return QVariant(row.userId); }},
              {"displayName", [](const Row& row) { return QVariant(row.displayName); }},
              {"avatarUrl", [](const Row& row) { return QVariant(row.avatarUrl); }},
              {"role", [](const Row& row) { return QVariant(row.role); }},
              {"joinedAt", [](const Row& row) { return QVariant(row.joinedAt); }},
              {"avatarRevision", [](const Row& row) { return QVariant(int(row.avatarRevision)); }},
              {"hasActions", [](const Row& row) { return QVariant(row.hasActions); }},
              {"text", [](const Row& row) { return QVariant(row.text); }},
              {"loadingMore", [](const Row& row) { return QVariant(row.loadingMore); }},
          })) {
    refresh();
    _changes.start();
}

GroupMembersPageModel::~GroupMembersPageModel() = default;

void GroupMembersPageModel::refresh() {
    GroupMembersController* members = _host ? _host->members() : nullptr;
    // With no host or no controller the page falls back to the closed state, so the rows of an
    // ended session do not linger.
    _members = members ? members->state() : GroupMembersState::closed();
    _rows->setItems(buildRows());
    _changes.publish();
}

void GroupMembersPageModel::setAuthenticated(bool authenticated) {
    // Only the step from signed in to signed out leaves the page. A repeated false does nothing,
    // as `_wasAuthenticated` is false by then.
    const bool ended = _wasAuthenticated && !authenticated;
    _wasAuthenticated = authenticated;
    if (ended && _host) _host->leaveToFirstRoute();
}

bool GroupMembersPageModel::showsNote() const { return !_query.isEmpty() && _members.hasMore; }

GroupMembersPageModel::Body GroupMembersPageModel::body() const {
    // Loading takes over the body only while there is nothing to show; a reload with members on
    // screen keeps the list.
    if (_members.loading && _members.items.isEmpty()) return Body::Loading;
    // No members but a known next page still counts as a list, because the row that loads more is
    // part of it. A search without matches stays here too, since `items` is not filtered.
    if (!_members.items.isEmpty() || furtherPageKnown(_members)) return Body::List;
    return Body::Empty;
}

QString GroupMembersPageModel::emptyMessage() const { return _members.error.value_or(kTryAgain); }

// Produces the matching members in snapshot order, then a message if none matched, then the row
// for loading more. The result is never empty. With 40 members loaded, `hasMore` set and a query
// that matches nobody, it holds two rows: the message and the button.
std::vector<GroupMembersPageRow> GroupMembersPageModel::buildRows() const {
    std::vector<Row> rows;
    GroupDetailsController* details = _host ? _host->details() : nullptr;
    const std::optional<std::pair<QString, std::int64_t>> profile = _host ? _host->currentProfile() : std::nullopt;
    for (const GroupMember& member : _members.items) {
        if (!_query.isEmpty() && !member.displayName.toLower().contains(_query)) continue;
        Row row;
        // The prefix keeps user ids apart from the fixed ids below: a user id of "more" becomes
        // "member:more".
        row.id = QStringLiteral("member:") + member.userId;
        row.kind = Row::Kind::Member;
        row.userId = member.userId;
        row.displayName = member.displayName;
        row.avatarUrl = member.avatarUrl.value_or(QString());
        row.role = toWire(member.role);
        row.joinedAt = member.joinedAt.toUtcIso8601();
        // Only the signed-in user's own row carries a revision, taken from the current profile;
        // other members get 0.
        row.avatarRevision = profile && profile->first == member.userId ? profile->second : 0;
        row.hasActions = details && details->canManageMember(member);
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        Row message;
        message.id = QStringLiteral("message");
        message.kind = Row::Kind::Message;
        // With a query the text depends on whether members remain unloaded: "Nenhum resultado
        // entre os membros carregados." admits that the search was partial, while "Nenhum membro
        // encontrado." is final.
        if (!_query.isEmpty() || !furtherPageKnown(_members)) {
            message.text = _members.hasMore ? ui("Nenhum resultado entre os membros carregados.")
                                            : ui("Nenhum membro encontrado.");
        } else {
            message.text = ui("Há mais participantes para consultar.");
        }
        rows.push_back(std::move(message));
    }
    // An error brings up this row even when `hasMore` is false, so there is still a button to try
    // again with.
    if (_members.hasMore || _members.loadingMore || _members.error) {
        Row more;
        more.id = QStringLiteral("more");
        more.kind = Row::Kind::More;
        more.loadingMore = _members.loadingMore;
        more.text = _members.error ? kRetryMore : ui("Carregar mais membros");
        rows.push_back(std::move(more));
    }
    return rows;
}

void GroupMembersPageModel::shown() {
    // The first load is left to a frame callback instead of being started inside this call.
    async::scheduleFrameCallback(this, [this] { load(false); });
}

void GroupMembersPageModel::search(const QString& text) {
    // The query is stored trimmed and in lower case, the form `buildRows` compares with: " Ana "
    // becomes "ana", and typing one more space after it changes nothing and rebuilds nothing.
    const QString next = text.trimmed().toLower();
    if (next == _query) return;
    _query = next;
    _rows->setItems(buildRows());
    _changes.publish();
}

void GroupMembersPageModel::scrolled(double remaining) {
    // A set query pages only through the last row's button: the search covers what is loaded.
    if (_query.isEmpty() && remaining < kLoadMoreDistance) load(false);
}

void GroupMembersPageModel::loadMore() { load(false); }

void GroupMembersPageModel::reload() { load(true); }

void GroupMembersPageModel::openActions(const QString& userId) {
    if (!_host) return;
    GroupDetailsController* details = _host->details();
    for (const GroupMember& member : _members.items) {
        if (member.userId != userId) continue;
        // Permission is asked again at the tap, because the row's `hasActions` dates from the last
        // time the rows were built and the role may have changed since.
        if (details && details->canManageMember(member)) _host->memberActions(member);
        return;
    }
}

void GroupMembersPageModel::back() {
    if (_host) _host->back();
}

void GroupMembersPageModel::load(bool refresh) {
    GroupMembersController* members = _host ? _host->members() : nullptr;
    if (!members) return;
    // Nothing waits for this load. The empty success handler is there because new members arrive
    // through the controller's state, and the error handler keeps a failure from going unnoticed.
    async::toFuture(loadThrough(QPointer(members), refresh)).then([] {}, [](std::exception_ptr error) {
        try {
            // An exception_ptr can only be examined by rethrowing it. Standard exceptions are
            // logged, and the last catch stops all others from escaping the handler.
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "group members: a page did not load:" << e.what();
        } catch (...) {
        }
    });
}

}  // namespace trivalo::conversations
