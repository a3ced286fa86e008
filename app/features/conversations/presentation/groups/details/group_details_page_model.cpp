/*
 * Shows one group and runs the actions on it: members, roles, ownership, metadata, history,
 * leaving and deletion. The host gives access to the controllers and other screens, and its change
 * callback leads to refresh(), which copies both controller states, rebuilds the preview and the
 * new-owner sheet, publishes, and then looks for a removal. The QML path needs start() to obtain
 * the host, and the first loads wait for a frame. Longer actions are static coroutines that hold a
 * guarded pointer to the page and check it again after each wait before touching the page. Actions
 * tied to a session also compare the identity captured at their start.
 */
#include "features/conversations/presentation/groups/details/group_details_page_model.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"

#include <QDebug>

namespace trivalo::conversations {
namespace {

// Holds the factory that start() uses when the page was made without a host. The owner serves as
// an identity to compare, not as an object to call.
struct SharedHosts {
    const void* owner = nullptr;
    GroupDetailsPageModel::HostFactory factory;
};

SharedHosts& shared() {
    static SharedHosts hosts;
    return hosts;
}

QString ui(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// These stay in Portuguese and go through ui() when shown, so the text follows the language in use
// at that moment.
const char* const kRemovedNotice = "Este grupo já não está disponível.";
const char* const kDeletedNotice = "Grupo excluído";
const char* const kComingSoon = "Em breve. Esta função ainda não está disponível.";

// Each runs from a tap or a frame callback: nothing may leave it. The controllers show their
// failures in their own states.
QCoro::Task<void> loadDetails(QPointer<GroupDetailsController> controller) {
    if (!controller) co_return;
    try {
        // The call itself sits inside the try together with the wait, so an exception thrown while
        // starting the load is logged as well.
        auto loading = controller->load();
        co_await std::move(loading);
    } catch (const std::exception& e) {
        qWarning() << "group details: the load failed:" << e.what();
    }
}

// With refresh true the list is read again from the start; callers pass false to go on with the
// next page.
QCoro::Task<void> loadMembers(QPointer<GroupMembersController> controller, bool refresh) {
    if (!controller) co_return;
    try {
        auto loading = controller->load(refresh);
        co_await std::move(loading);
    } catch (const std::exception& e) {
        qWarning() << "group details: the members load failed:" << e.what();
    }
}

// Used as the picker's submit action. It answers false when the controller went away while the
// picker was open.
QCoro::Task<bool> addThrough(QPointer<GroupDetailsController> controller, QStringList userIds) {
    if (!controller) co_return false;
    auto adding = controller->addMembers(std::move(userIds));
    co_return co_await std::move(adding);
}

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// The key is what QML passes to showUpcoming(); it is compared as Latin-1, so keep it plain ASCII.
// Title and message are Portuguese source texts, translated when shown.
struct UpcomingOption {
    const char* key;
    const char* title;
    const char* message;
};

// "Mais opções" announces these later features.
const UpcomingOption kUpcoming[] = {
    {"group-chat-theme", "Tema da conversa", kComingSoon},
    {"group-save-photos", "Salvar fotos",
     "Em breve. O salvamento automático de fotos deste grupo ainda não está disponível."},
    {"group-notifications", "Notificações",
     "Em breve. As preferências de notificação do grupo ainda não podem ser alteradas nesta tela."},
    {"group-lock-chat", "Trancar conversa", "Em breve. Esta conversa não será trancada nesta versão."},
    {"group-advanced-privacy", "Privacidade avançada", kComingSoon},
    {"group-add-favorite", "Adicionar aos favoritos", kComingSoon},
    {"group-add-to-list", "Adicionar à lista", kComingSoon},
};

}  // namespace

void GroupDetailsPageModel::setSharedHosts(const void* owner, HostFactory factory) {
    shared().owner = owner;
    shared().factory = std::move(factory);
}

// Clears nothing unless the caller made the latest registration, so an old owner torn down late
// does not remove its successor's factory.
void GroupDetailsPageModel::clearSharedHosts(const void* owner) {
    if (shared().owner == owner) shared() = {};
}

// Starts with no id and no host; until start() supplies them, refresh() and the actions have
// nothing to work on.
GroupDetailsPageModel::GroupDetailsPageModel(QObject* parent) : GroupDetailsPageModel(QString(), nullptr, parent) {}

// The dialog and sheet models are children of this object, so Qt deletes them with it. The role
// names given to the preview list are the names its QML delegates bind to.
GroupDetailsPageModel::GroupDetailsPageModel(QString conversationId, std::shared_ptr<GroupDetailsPageHost> host,
                                             QObject* parent)
    : QObject(parent),
      _conversationId(std::move(conversationId)),
      _host(std::move(host)),
      _confirmation(new GroupConfirmationModel(this)),
      _deleteDialog(new GroupDeleteDialogModel(this)),
      _information(new GroupInformationModel(this)),
      _memberActions(new GroupMemberActionsSheetModel(this)),
      _newOwner(new GroupNewOwnerSheetModel(this)),
      _metadata(new GroupMetadataSheetModel(this)),
      _clearDialog(new ClearGroupHistoryDialogModel(this)),
      _preview(std::make_unique<models::IdListModelOf<GroupPreviewMemberRow>>(
          [](const GroupPreviewMemberRow& row) { return row.userId; },
          std::vector<models::IdListModelOf<GroupPreviewMemberRow>::Role>{
              {"userId", [](const GroupPreviewMemberRow& row) { return QVariant(row.userId); }},
              {"displayName", [](const GroupPreviewMemberRow& row) { return QVariant(row.displayName); }},
              {"avatarUrl", [](const GroupPreviewMemberRow& row) { return QVariant(row.avatarUrl); }},
              {"role", [](const GroupPreviewMemberRow& row) { return QVariant(row.role); }},
              {"joinedAt", [](const GroupPreviewMemberRow& row) { return QVariant(row.joinedAt); }},
              {"currentUser", [](const GroupPreviewMemberRow& row) { return QVariant(row.currentUser); }},
              {"avatarRevision", [](const GroupPreviewMemberRow& row) { return QVariant(row.avatarRevision); }},
              {"hasActions", [](const GroupPreviewMemberRow& row) { return QVariant(row.hasActions); }},
          })) {
    connect(_memberActions, &GroupMemberActionsSheetModel::chosen, this, &GroupDetailsPageModel::onMemberAction);
    connect(_newOwner, &GroupNewOwnerSheetModel::chosen, this, &GroupDetailsPageModel::onNewOwnerChosen);
    // The stored session goes together with the sheet, so a frame callback still pending from
    // refreshNewOwner() finds the sheet closed and does nothing.
    connect(_newOwner, &GroupNewOwnerSheetModel::dismissed, this, [this] {
        _newOwnerSession.reset();
        _newOwner->setOpen(false);
    });
    connect(_newOwner, &GroupNewOwnerSheetModel::loadRequested, this, [this] {
        if (!_host) return;
        // A next page needs both the flag and a cursor. With hasMore set but no cursor, nextPage
        // is false and the list is refreshed instead.
        const bool nextPage = _members.hasMore && _members.cursor.has_value();
        loadMembers(QPointer(_host->members()), !nextPage);
    });
    connect(_metadata, &GroupMetadataSheetModel::saveRequested, this, [this](const QString& name, const QString& text) {
        // The saving flag is set before the coroutine starts, so a second tap is dropped.
        // runSaveMetadata() clears it on refusal or closes the sheet on success.
        if (_metadata->saving()) return;
        _metadata->setSaving(true);
        runSaveMetadata(QPointer(this), name, text);
    });
    connect(_deleteDialog, &GroupDeleteDialogModel::confirmed, this, [this] {
        // The flag is tested but not set here: runDelete() sets it itself and would return at once
        // if it were already on.
        if (_deleteDialog->deleting()) return;
        runDelete(QPointer(this));
    });
    _changes.start();
    // A host given to the constructor is followed right away; otherwise start() attaches later.
    if (_host) attach();
}

// Ends the host's callbacks first, while the members they would use still exist.
GroupDetailsPageModel::~GroupDetailsPageModel() { _following.reset(); }

// Requires a host. The callbacks hold a guarded pointer, so one that comes after the page's
// destruction does nothing.
void GroupDetailsPageModel::attach() {
    GroupDetailsPageFollowers followers;
    const QPointer<GroupDetailsPageModel> self(this);
    followers.changed = [self] {
        if (self) self->refresh();
    };
    followers.conversationListChanged = [self] {
        if (!self || !self->_host) return;
        // Nothing on the page is updated here; whatever the controller changes as a result comes
        // back through the changed callback.
        if (GroupDetailsController* details = self->_host->details()) details->synchronize();
    };
    followers.authenticated = [self](bool authenticated) {
        if (!self) return;
        const bool ended = self->_wasAuthenticated && !authenticated;
        self->_wasAuthenticated = authenticated;
        if (ended && self->_host) self->_host->popToFirstRoute();
    };
    // Seeded before following starts, so that a page opened in a session recognises a sign-out
    // even if that is the first report it gets.
    _wasAuthenticated = _host->sessionIdentity().has_value();
    _following = _host->follow(std::move(followers));
    // The first state is read directly, without waiting for a change to be reported.
    refresh();
}

void GroupDetailsPageModel::start(const QString& conversationId) {
    // Works once: a later call is ignored, even with another id. If the constructor already
    // received a host, the id passed here is not used.
    if (_started) return;
    _started = true;
    if (!_host && shared().factory && !conversationId.trimmed().isEmpty()) {
        _conversationId = conversationId;
        _host = shared().factory(conversationId);
        if (_host) attach();
    }
    // Nothing is read before the page has drawn once.
    async::scheduleFrameCallback(this, [this] {
        // The host can still be missing here, when there was no factory, the id was blank or the
        // factory returned null.
        if (!_host) return;
        loadDetails(QPointer(_host->details()));
        loadMembers(QPointer(_host->members()), true);
    });
}

// The order matters. The state copies come first because everything after reads them; the
// new-owner sheet is updated before publishing, and the removal check comes last. Without a host
// or controller the copies are default states, which empties the page.
void GroupDetailsPageModel::refresh() {
    GroupDetailsController* details = _host ? _host->details() : nullptr;
    GroupMembersController* members = _host ? _host->members() : nullptr;
    _details = details ? details->state() : GroupDetailsState{};
    _members = members ? members->state() : GroupMembersState{};

    std::vector<GroupPreviewMemberRow> rows;
    const std::optional<QString> me = _host ? _host->currentUserId() : std::nullopt;
    const std::optional<QString> profileId = _host ? _host->profileUserId() : std::nullopt;
    const int revision = _host ? _host->profileAvatarRevision() : 0;
    for (const GroupMember& member : _members.items) {
        // The preview stops at previewSize rows; the other members stay in _members, where
        // openMemberActions() and the new-owner sheet still find them.
        if (rows.size() >= std::size_t(previewSize)) break;
        GroupPreviewMemberRow row;
        row.userId = member.userId;
        row.displayName = member.displayName;
        row.avatarUrl = member.avatarUrl.value_or(QString());
        row.role = toWire(member.role);
        row.joinedAt = member.joinedAt.toIso8601();
        row.currentUser = me && *me == member.userId;
        // The revision belongs to the own profile's picture, so other rows get 0. With profile id
        // "a" and revision 3, the row of "a" carries 3 and the row of "b" carries 0.
        row.avatarRevision = profileId && *profileId == member.userId ? revision : 0;
        row.hasActions = details && details->canManageMember(member);
        rows.push_back(std::move(row));
    }
    _preview->setItems(std::move(rows));
    refreshNewOwner();
    _changes.publish();
    handleRemoval();
}

void GroupDetailsPageModel::handleRemoval() {
    // refresh() runs on each change and the removed state can persist, so the flag lets the notice
    // be scheduled just once.
    if (!_details.removed || _removalHandled) return;
    _removalHandled = true;
    const bool deleted = _details.deleted;
    async::scheduleFrameCallback(this, [this, deleted] {
        // Another screen may show the same group. The claim goes to the first that asks, so the
        // notice and the navigation do not happen twice.
        if (!_host || !_host->claimRemoval(_conversationId)) return;
        _host->showNotice(ui(deleted ? kDeletedNotice : kRemovedNotice));
        _host->navigateToConversationList();
    });
}

// Empty until the details have arrived. Comparing an empty optional with a role gives false, so
// the callers treat that as not having the role.
std::optional<GroupConversationRole> GroupDetailsPageModel::myRole() const {
    if (!_details.details) return std::nullopt;
    return _details.details->currentUserRole;
}

std::optional<Conversation> GroupDetailsPageModel::conversation() const {
    if (!_details.details) return std::nullopt;
    return _details.details->toConversation();
}

// ---- what is shown ----

QString GroupDetailsPageModel::body() const {
    // A page that has no details, no error and no unavailability counts as loading, even if no
    // load has begun; this covers the time before the first frame. A retry after a failure also
    // returns to "loading". Once details exist, a reload or an error keeps them on screen and the
    // error goes to the banner.
    if (!_details.details && (_details.loading || (!_details.unavailable && !_details.error))) {
        return QStringLiteral("loading");
    }
    // Tested before the details, so a group that became unavailable is not shown from an older
    // copy.
    if (_details.unavailable) return QStringLiteral("unavailable");
    if (!_details.details) return QStringLiteral("failure");
    return QStringLiteral("details");
}

QString GroupDetailsPageModel::failureMessage() const {
    // The controller's own text, as it stands.
    if (_details.error) return *_details.error;
    return ui("Verifique a ligação e tente novamente.");
}

QString GroupDetailsPageModel::name() const { return _details.details ? _details.details->name : QString(); }
QString GroupDetailsPageModel::avatarUrl() const {
    return _details.details ? _details.details->avatarUrl.value_or(QString()) : QString();
}
int GroupDetailsPageModel::memberCount() const {
    return _details.details ? int(_details.details->memberCount) : 0;
}
QString GroupDetailsPageModel::description() const {
    return _details.details ? _details.details->description.value_or(QString()) : QString();
}
bool GroupDetailsPageModel::showsDescription() const { return !isBlank(description()); }
QString GroupDetailsPageModel::bannerText() const {
    return _details.error ? localization::translate(*_details.error) : QString();
}

QString GroupDetailsPageModel::previewMode() const {
    // Loading wins over rows already held, so a refresh replaces the preview until it ends.
    if (_members.loading) return QStringLiteral("loading");
    if (_members.items.isEmpty()) return QStringLiteral("empty");
    return QStringLiteral("members");
}

QString GroupDetailsPageModel::previewMessage() const {
    // An error says more than the other two texts, so it is taken first. The middle text covers a
    // list that is empty so far although another page is waiting.
    if (_members.error) return *_members.error;
    if (_members.hasMore && _members.cursor) return ui("Há mais participantes para consultar.");
    return ui("Ainda não foi possível mostrar os membros.");
}

QString GroupDetailsPageModel::previewRetryText() const {
    // The wording follows what retryPreview() will do: without a next page it reloads the list, so
    // the text is a plain retry. With a next page it goes on from the cursor, and an earlier error
    // turns "load more" into "try to load more".
    if (!_members.hasMore || !_members.cursor) return ui("Tentar novamente");
    if (_members.error) return ui("Tentar carregar mais");
    return ui("Carregar mais membros");
}

QString GroupDetailsPageModel::previewRetryIcon() const {
    // The expand icon stands for a next page that has not failed; a failed page and a full reload
    // both get the refresh icon.
    if (_members.hasMore && _members.cursor && !_members.error) return QStringLiteral("expand");
    return QStringLiteral("refresh");
}

bool GroupDetailsPageModel::showsPreviewMoreRetry() const {
    // Covers a failure while rows are on screen. With no rows, previewMode() is "empty" and
    // previewMessage() carries the error.
    return !_members.loading && !_members.items.isEmpty() && _members.error.has_value();
}

models::IdListModel* GroupDetailsPageModel::previewMembers() const { return _preview.get(); }
const std::vector<GroupPreviewMemberRow>& GroupDetailsPageModel::previewRows() const { return _preview->items(); }

bool GroupDetailsPageModel::showsManagement() const {
    return _details.canEdit() || _details.canAddMembers() || _details.canManageRoles();
}

bool GroupDetailsPageModel::showsEdit() const {
    const std::optional<GroupConversationRole> role = myRole();
    return role == GroupConversationRole::owner || role == GroupConversationRole::admin;
}

// myRole() has a value only when details exist, so the dereference after the && does not meet an
// empty optional. The count must exceed 1 because ownership needs somebody else to go to.
bool GroupDetailsPageModel::showsTransfer() const {
    return myRole() == GroupConversationRole::owner && _details.details->memberCount > 1;
}

QString GroupDetailsPageModel::clearSubtitle() const {
    // A clear in progress is reported first, also while its confirmation is still open, since
    // runClear() sets the flag before asking.
    if (_clearing) return ui("Aguardando confirmação da limpeza");
    if (_host && _host->clearHistoryAvailable()) return ui("Você permanece no grupo");
    return ui("Em breve");
}

bool GroupDetailsPageModel::clearEnabled() const {
    return _host && _host->clearHistoryAvailable() && !_details.busy && !_clearing;
}

bool GroupDetailsPageModel::ownerIsOnlyMember() const {
    if (myRole() != GroupConversationRole::owner) return false;
    // Only a complete list can tell that nobody else is left.
    if (_members.loading || _members.loadingMore || _members.error || _members.hasMore) return false;
    // The one remaining entry must be the signed-in user and the owner. One entry with hasMore
    // still set has already been refused above, as others may follow on the next page.
    if (_members.items.size() != 1) return false;
    const GroupMember& only = _members.items.front();
    const std::optional<QString> me = _host ? _host->currentUserId() : std::nullopt;
    return me && only.userId == *me && only.role == GroupConversationRole::owner;
}

QString GroupDetailsPageModel::membershipMode() const {
    // Leaving takes precedence. An owner who cannot leave is offered deletion when provably alone;
    // the last mode covers the rest, including an owner whose member list is still loading.
    if (_details.canLeave()) return QStringLiteral("leave");
    if (ownerIsOnlyMember()) return QStringLiteral("delete");
    return QStringLiteral("owner-cannot-leave");
}

// ---- quick actions and members ----

void GroupDetailsPageModel::openChat() {
    if (const std::optional<Conversation> group = conversation(); group && _host) _host->openChat(*group);
}

std::function<void(GroupMember)> GroupDetailsPageModel::memberActionsCallback() {
    // The members screen may call this after the page has gone, so the callback holds a guarded
    // pointer.
    const QPointer<GroupDetailsPageModel> self(this);
    return [self](GroupMember member) {
        if (self) self->openMemberActionsFor(member);
    };
}

void GroupDetailsPageModel::searchMembers() {
    if (_host) _host->openMembers(true, memberActionsCallback());
}

void GroupDetailsPageModel::seeAllMembers() {
    if (_host) _host->openMembers(false, memberActionsCallback());
}

void GroupDetailsPageModel::retryPreview() {
    if (!_host) return;
    // Goes on from the cursor when there is one and otherwise reads the list again, matching
    // previewRetryText().
    const bool nextPage = _members.hasMore && _members.cursor.has_value();
    loadMembers(QPointer(_host->members()), !nextPage);
}

void GroupDetailsPageModel::loadMorePreview() {
    if (_host) loadMembers(QPointer(_host->members()), false);
}

void GroupDetailsPageModel::reload() {
    if (_host) loadDetails(QPointer(_host->details()));
}

void GroupDetailsPageModel::back() {
    if (_host) _host->back();
}

void GroupDetailsPageModel::openMemberActions(const QString& userId) {
    // Searches every loaded member, not just the preview rows. An unknown id opens nothing.
    for (const GroupMember& member : _members.items) {
        if (member.userId == userId) {
            openMemberActionsFor(member);
            return;
        }
    }
}

void GroupDetailsPageModel::openMemberActionsFor(const GroupMember& member) {
    GroupDetailsController* details = _host ? _host->details() : nullptr;
    const std::optional<GroupConversationRole> role = myRole();
    // The permission is asked of the controller again because the row may have been drawn, or the
    // callback handed out, before a role changed.
    if (!details || !role || !details->canManageMember(member)) return;
    _memberActions->show(member, *role);
}

void GroupDetailsPageModel::onMemberAction(const GroupMember& member, GroupMemberActionsSheetModel::Action action) {
    using Action = GroupMemberActionsSheetModel::Action;
    // A promotion or demotion runs at once, while transfer and removal ask for confirmation first.
    switch (action) {
    case Action::promote: runRoleChange(QPointer(this), member, AssignableGroupRole::admin); break;
    case Action::demote: runRoleChange(QPointer(this), member, AssignableGroupRole::member); break;
    case Action::transfer: runTransfer(QPointer(this), member); break;
    case Action::remove: runRemove(QPointer(this), member); break;
    }
}

// The member is taken by value because the list it came from can be replaced while the request
// runs.
QCoro::Task<void> GroupDetailsPageModel::runRoleChange(QPointer<GroupDetailsPageModel> self, GroupMember member,
                                                       AssignableGroupRole role) {
    if (!self || !self->_host) co_return;
    const QPointer<GroupDetailsController> details(self->_host->details());
    if (!details) co_return;
    auto changing = details->setRole(member, role);
    const bool changed = co_await std::move(changing);
    if (!changed || !self || !self->_host) co_return;
    // The members list is corrected in place after an accepted change, without another load. The
    // details controller and the list keep separate states, so without this step the row would
    // keep its old role.
    if (GroupMembersController* members = self->_host->members()) {
        members->updateRole(member.userId, role == AssignableGroupRole::admin ? GroupConversationRole::admin
                                                                              : GroupConversationRole::member);
    }
}

QCoro::Task<void> GroupDetailsPageModel::runRemove(QPointer<GroupDetailsPageModel> self, GroupMember member) {
    if (!self) co_return;
    // The name stands inside the sentence, so both languages are composed here instead of looked
    // up: "Remover Ana?" and "Remove Ana?".
    const QString title = localization::ptEn(QStringLiteral("Remover ") + member.displayName + QStringLiteral("?"),
                                             QStringLiteral("Remove ") + member.displayName + QStringLiteral("?"));
    const async::Future<bool> asked =
        self->_confirmation->ask(title, ui("A pessoa deixará de ter acesso ao grupo."), ui("Remover"));
    const bool yes = co_await asked;
    if (!yes || !self || !self->_host) co_return;
    // The controller is fetched after the answer, since it may have been replaced while the dialog
    // was open.
    const QPointer<GroupDetailsController> details(self->_host->details());
    if (!details) co_return;
    auto removing = details->removeMember(member);
    const bool removed = co_await std::move(removing);
    // The row leaves the list only after the controller reports the removal as done; a refusal
    // leaves the list as it was.
    if (!removed || !self || !self->_host) co_return;
    if (GroupMembersController* members = self->_host->members()) members->remove(member.userId);
}

// ---- ownership ----

bool GroupDetailsPageModel::transferCheck(const std::optional<auth::AuthenticatedSessionIdentity>& captured,
                                          const GroupMember& member) {
    // The session must be the one in which the transfer began, with a user id. A missing identity
    // fails as well, so two absent sessions do not count as equal.
    if (!_host || !captured || captured->userId.isEmpty() || _host->sessionIdentity() != captured) return false;
    GroupDetailsController* details = _host->details();
    if (!details) return false;
    // Reads the controller's current state instead of the page's copy, which may lag until the
    // next refresh().
    const GroupDetailsState& now = details->state();
    return now.details && now.details->currentUserRole == GroupConversationRole::owner && !now.busy &&
           details->canManageMember(member);
}

QCoro::Task<void> GroupDetailsPageModel::runTransfer(QPointer<GroupDetailsPageModel> self, GroupMember member) {
    if (!self || !self->_host) co_return;
    // Captured before the first wait and used for both later comparisons, so an answer given after
    // a change of account cannot start a transfer.
    const std::optional<auth::AuthenticatedSessionIdentity> captured = self->_host->sessionIdentity();
    if (!self->transferCheck(captured, member)) co_return;
    const QString text = localization::ptEn(
        member.displayName + QStringLiteral(" será proprietário do grupo e você passará a ser administrador."),
        member.displayName + QStringLiteral(" will own the group and you will become an admin."));
    const async::Future<bool> asked = self->_confirmation->ask(ui("Transferir propriedade?"), text, ui("Transferir"));
    const bool yes = co_await asked;
    // Much may have changed while the dialog was open: the same checks once more.
    if (!yes || !self || !self->transferCheck(captured, member)) co_return;
    const QPointer<GroupDetailsController> details(self->_host->details());
    auto transferring = details->transferOwnership(member);
    co_await std::move(transferring);
    // Both roles changed on the server, whatever this answer said: read the list again.
    if (!self || !self->_host || self->_host->sessionIdentity() != captured) co_return;
    loadMembers(QPointer(self->_host->members()), true);
}

void GroupDetailsPageModel::selectNewOwner() {
    if (!_host) return;
    const std::optional<auth::AuthenticatedSessionIdentity> captured = _host->sessionIdentity();
    if (!captured || myRole() != GroupConversationRole::owner) return;
    // The session is stored and the sheet opened before the refresh, because refreshNewOwner()
    // returns for a closed sheet and empties one without a valid session.
    _newOwnerSession = captured;
    _newOwner->setOpen(true);
    refreshNewOwner();
}

// Says whether the open sheet still belongs to this session and the user still owns an existing
// group. True also implies a host, which the callers rely on.
bool GroupDetailsPageModel::newOwnerStillValid() const {
    return _host && _newOwnerSession && _host->sessionIdentity() == _newOwnerSession &&
           myRole() == GroupConversationRole::owner && !_details.unavailable && !_details.removed;
}

void GroupDetailsPageModel::refreshNewOwner() {
    if (!_newOwner->open()) return;
    if (!newOwnerStillValid()) {
        // The sheet empties now and leaves after this frame, unless it was closed meanwhile.
        _newOwner->setContent({});
        // The session is copied for the callback. If the sheet was closed, or reopened under
        // another session, before the frame, the callback leaves it alone. Several refreshes may
        // schedule several callbacks; after the first closes the sheet, the rest find nothing to
        // do.
        const std::optional<auth::AuthenticatedSessionIdentity> opened = _newOwnerSession;
        async::scheduleFrameCallback(this, [this, opened] {
            if (!_newOwner->open() || _newOwnerSession != opened) return;
            _newOwnerSession.reset();
            _newOwner->setOpen(false);
        });
        return;
    }
    GroupDetailsController* details = _host->details();
    GroupNewOwnerSheetModel::Content content;
    for (const GroupMember& member : _members.items) {
        // Lists just the people the controller lets the user manage.
        if (details && details->canManageMember(member)) content.rows.push_back({member.userId, member.displayName});
    }
    if (_members.error) content.errorText = *_members.error;
    // One footer is chosen, with loading first. An error or a next page offers a button, worded as
    // a retry after an error. An empty list is announced only when nothing more can be loaded: no
    // rows with a next page waiting gives "load", no rows without one gives "empty". Rows with
    // nothing left to load keep the default footer.
    if (_members.loading || _members.loadingMore) {
        content.footer = QStringLiteral("loading");
    } else if ((_members.hasMore && _members.cursor) || _members.error) {
        content.footer = QStringLiteral("load");
        content.loadText = _members.error ? ui("Tentar novamente") : ui("Carregar mais participantes");
    } else if (content.rows.empty()) {
        content.footer = QStringLiteral("empty");
    }
    content.busy = _details.busy;
    _newOwner->setContent(std::move(content));
}

void GroupDetailsPageModel::onNewOwnerChosen(const QString& userId) {
    // The sheet may have gone stale between drawing and tap, so its conditions are tested again.
    if (!_newOwner->open() || _details.busy || !newOwnerStillValid()) return;
    const std::optional<auth::AuthenticatedSessionIdentity> opened = _newOwnerSession;
    std::optional<GroupMember> chosen;
    for (const GroupMember& member : _members.items) {
        // Copies the member, since the later steps outlast this lookup and the list may be
        // replaced by then.
        if (member.userId == userId) chosen = member;
    }
    if (!chosen) return;
    // The session was copied above because closing the sheet clears it here. The transfer then
    // asks for its own confirmation.
    _newOwnerSession.reset();
    _newOwner->setOpen(false);
    if (_host->sessionIdentity() == opened) runTransfer(QPointer(this), *chosen);
}

// ---- management ----

void GroupDetailsPageModel::editMetadata() {
    // showsEdit() looks at the role; the details are needed as well to fill the sheet with the
    // present name and description, where a missing description becomes empty text.
    if (!_details.details || !showsEdit()) return;
    _metadata->show(_details.details->name, _details.details->description.value_or(QString()));
}

QCoro::Task<void> GroupDetailsPageModel::runSaveMetadata(QPointer<GroupDetailsPageModel> self, QString name,
                                                         QString description) {
    if (!self || !self->_host) co_return;
    const QPointer<GroupDetailsController> details(self->_host->details());
    bool saved = false;
    // Without a controller, saved stays false, so the sheet stays open and leaves its saving
    // state.
    if (details) {
        auto saving = details->updateMetadata(std::move(name), std::move(description));
        saved = co_await std::move(saving);
    }
    if (!self) co_return;
    // A refusal shows nothing here: the page's banner has the failure's text, if any.
    if (saved) {
        self->_metadata->close();
    } else {
        self->_metadata->setSaving(false);
    }
}

void GroupDetailsPageModel::addMembers() {
    if (_details.canAddMembers()) runAddMembers(QPointer(this));
}

// Opens the picker and reads the members again once it has left, even if nobody was added.
QCoro::Task<void> GroupDetailsPageModel::runAddMembers(QPointer<GroupDetailsPageModel> self) {
    if (!self || !self->_host) co_return;
    // A shared copy keeps the host alive through the wait, even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<GroupDetailsPageHost> host = self->_host;
    const std::optional<auth::AuthenticatedSessionIdentity> captured = host->sessionIdentity();
    // The picker's submit action stays bound to the controller present at opening. If that one is
    // destroyed, adding answers false instead of going to its replacement.
    const QPointer<GroupDetailsController> details(host->details());
    auto picking = host->openParticipantPicker(
        [details](QStringList userIds) { return addThrough(details, std::move(userIds)); });
    co_await std::move(picking);
    // Whatever the picker did, the list may be out of date now.
    if (!self || host->sessionIdentity() != captured) co_return;
    loadMembers(QPointer(host->members()), true);
}

// ---- conversation options ----

void GroupDetailsPageModel::openSharedContent() {
    if (_host) _host->openSharedContent();
}

void GroupDetailsPageModel::openStarredMessages() {
    if (const std::optional<Conversation> group = conversation(); group && _host) _host->openStarredMessages(*group);
}

void GroupDetailsPageModel::showEncryption() {
    _information->show(ui("Criptografia"),
                       ui("A criptografia de ponta a ponta das mensagens ainda não está disponível nesta versão."));
}

void GroupDetailsPageModel::openReport() {
    if (_host) _host->openReport();
}

void GroupDetailsPageModel::toggleMoreOptions() {
    _moreOptionsExpanded = !_moreOptionsExpanded;
    // The flag belongs to the page, not to a controller, so no callback would announce the change.
    _changes.publish();
}

void GroupDetailsPageModel::showUpcoming(const QString& key) {
    // Looks the key up in the table; "group-lock-chat" shows "Trancar conversa" with its message,
    // and an unknown key shows nothing.
    for (const UpcomingOption& option : kUpcoming) {
        if (key == QLatin1String(option.key)) {
            _information->show(ui(option.title), ui(option.message));
            return;
        }
    }
}

void GroupDetailsPageModel::showTemporaryMessages() { _information->showTemporaryMessages(); }

// ---- membership ----

void GroupDetailsPageModel::clearHistory() {
    if (_clearing || !clearEnabled()) return;
    runClear(QPointer(this));
}

QCoro::Task<void> GroupDetailsPageModel::runClear(QPointer<GroupDetailsPageModel> self) {
    if (!self || self->_clearing || !self->_host) co_return;
    // Taken before the wait, so the confirmation concerns the group as it was when the user
    // tapped.
    const std::optional<Conversation> group = self->conversation();
    if (!group) co_return;
    const std::shared_ptr<GroupDetailsPageHost> host = self->_host;
    // Set and published before asking, which disables the action and changes its subtitle while
    // the dialog is open.
    self->_clearing = true;
    self->_changes.publish();
    bool cleared = false;
    // An exception is logged and counts as not cleared, so the code below still resets the flag
    // and enables the action again.
    try {
        auto confirming = host->confirmClearHistory(self.data(), self->_clearDialog, *group);
        cleared = co_await std::move(confirming);
    } catch (const std::exception& e) {
        qWarning() << "group details: clearing the history failed:" << e.what();
    }
    // If the page has gone there is no flag to reset, and the notice is left out too.
    if (!self) co_return;
    if (cleared) host->showNotice(ui("Histórico limpo. Você continua no grupo."));
    self->_clearing = false;
    self->_changes.publish();
}

void GroupDetailsPageModel::leave() {
    // Tested before the question appears, so nobody is asked to confirm something that is not
    // allowed.
    if (!_details.busy && _details.canLeave()) runLeave(QPointer(this));
}

QCoro::Task<void> GroupDetailsPageModel::runLeave(QPointer<GroupDetailsPageModel> self) {
    if (!self) co_return;
    const async::Future<bool> asked = self->_confirmation->ask(
        ui("Sair do grupo?"), ui("Deixará de receber mensagens deste grupo."), ui("Sair"));
    const bool yes = co_await asked;
    // The host and the controller are looked up after the answer, because either may have changed
    // while the dialog was open.
    if (!yes || !self || !self->_host) co_return;
    const QPointer<GroupDetailsController> details(self->_host->details());
    if (!details) co_return;
    // Success marks the group removed, which ends the page through the removal check.
    auto leaving = details->leave();
    co_await std::move(leaving);
}

void GroupDetailsPageModel::confirmDeletion() {
    // Deletion is offered under the same condition that gives membershipMode() its "delete" value,
    // and not while another action runs.
    if (!_details.busy && ownerIsOnlyMember()) _deleteDialog->setOpen(true);
}

QCoro::Task<void> GroupDetailsPageModel::runDelete(QPointer<GroupDetailsPageModel> self) {
    if (!self || self->_deleteDialog->deleting() || !self->_host) co_return;
    self->_deleteDialog->setDeleting(true);
    const std::shared_ptr<GroupDetailsPageHost> host = self->_host;
    const QPointer<GroupDetailsController> details(host->details());
    // Without a controller nothing is deleted, no error kind is found, and the dialog just closes
    // below.
    if (details) {
        auto deleting = details->deleteEmptyGroup();
        co_await std::move(deleting);
    }
    if (!self) co_return;
    // Read from the controller after the wait, not from the page's copy, so it reflects this
    // attempt. The controller may be gone by now, which gives no kind.
    const std::optional<GroupConversationErrorKind> kind =
        details ? details->state().deleteErrorKind : std::optional<GroupConversationErrorKind>();
    // These two refusals mean that the page's picture of the group was out of date. The kind holds
    // one value, so at most one of them is true.
    const bool lostOwnership = kind == GroupConversationErrorKind::ownerRequired;
    const bool othersJoined = kind == GroupConversationErrorKind::soleMemberRequired;
    if (lostOwnership || othersJoined) {
        // The page showed a group that is no longer so: read both again before saying why.
        auto detailsLoad = loadDetails(details);
        // Both loads are started before either is awaited, so the second does not wait for the
        // first to finish.
        auto membersLoad = loadMembers(QPointer(host->members()), true);
        co_await std::move(detailsLoad);
        co_await std::move(membersLoad);
        if (!self) co_return;
    }
    // The dialog closes whatever the outcome. After a success the removal check in refresh() takes
    // over; a refusal of another kind gets no notice here.
    self->_deleteDialog->setOpen(false);
    if (lostOwnership) host->showNotice(ui("Você já não é proprietário deste grupo."));
    if (othersJoined) host->showNotice(ui("O grupo possui outros membros. Transfira a propriedade antes de sair."));
}

}  // namespace trivalo::conversations
