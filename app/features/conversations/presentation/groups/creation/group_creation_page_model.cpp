/*
 * Drives a two-step page that picks people for a group and then names it. A controller, followed
 * through the injected services, holds the choices. Each of its changes arrives in takeUp(), which
 * copies the state and has refresh() rebuild both lists before property changes are published.
 * User input goes the other way, to the controller, and comes back as a new state. The step number
 * is the page's own, so next() and back() publish by themselves.
 */
#include "features/conversations/presentation/groups/creation/group_creation_page_model.h"

#include "base/json_reading.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"

#include <QTextBoundaryFinder>

namespace trivalo::conversations {
namespace {

// The owner is just an address to compare with; it is not dereferenced here.
struct SharedServices {
    const void* owner = nullptr;
    std::function<GroupCreationPageServices()> factory;
};

// A function-local static is built on first use, so registration does not depend on the
// initialisation order of other globals.
SharedServices& shared() {
    static SharedServices services;
    return services;
}

QString ui(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// The first user-perceived character, so an accented or emoji initial is never cut in half.
QString initialOf(const QString& name) {
    // Trimming comes first so that leading spaces do not become the initial; a name of nothing but
    // spaces gives "?".
    const QString trimmed = formatting::trimText(name);
    if (trimmed.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    // A grapheme can span several UTF-16 units: an "e" followed by a combining accent ends at 2,
    // so left(2) keeps both. The fallback of 1 covers a finder that reports no boundary (-1).
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

}  // namespace

void GroupCreationPageModel::setSharedServices(const void* owner, std::function<GroupCreationPageServices()> factory) {
    shared().owner = owner;
    shared().factory = std::move(factory);
}

// The owner check matters when a new owner registers before the old one is torn down: the old
// one's late call then leaves the new factory in place.
void GroupCreationPageModel::clearSharedServices(const void* owner) {
    if (shared().owner == owner) shared() = {};
}

std::unique_ptr<models::IdListModelOf<GroupParticipantOption>> makeGroupParticipantOptionList() {
    return std::make_unique<models::IdListModelOf<GroupParticipantOption>>(
        [](const GroupParticipantOption& row) { return row.id; },
        std::vector<models::IdListModelOf<GroupParticipantOption>::Role>{
            {"contactId", [](const GroupParticipantOption& row) { return QVariant(row.id); }},
            {"name", [](const GroupParticipantOption& row) { return QVariant(row.name); }},
            {"numberText", [](const GroupParticipantOption& row) { return QVariant(row.numberText); }},
            {"initial", [](const GroupParticipantOption& row) { return QVariant(row.initial); }},
            {"selected", [](const GroupParticipantOption& row) { return QVariant(row.selected); }},
        });
}

std::unique_ptr<models::IdListModelOf<GroupParticipantChip>> makeGroupParticipantChipList() {
    return std::make_unique<models::IdListModelOf<GroupParticipantChip>>(
        [](const GroupParticipantChip& chip) { return chip.id; },
        std::vector<models::IdListModelOf<GroupParticipantChip>::Role>{
            {"contactId", [](const GroupParticipantChip& chip) { return QVariant(chip.id); }},
            {"name", [](const GroupParticipantChip& chip) { return QVariant(chip.name); }},
        });
}

// Without a registered factory every service is an empty function, which is why each one is tested
// before it is called. A contact to choose first can still come through preselect().
GroupCreationPageModel::GroupCreationPageModel(QObject* parent)
    : GroupCreationPageModel(shared().factory ? shared().factory() : GroupCreationPageServices{}, std::nullopt, parent) {}

GroupCreationPageModel::GroupCreationPageModel(GroupCreationPageServices services, std::optional<Contact> preselected,
                                               QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _preselected(std::move(preselected)),
      _options(makeGroupParticipantOptionList()),
      _chips(makeGroupParticipantChipList()) {
    // Remembers the session at opening; shown() compares against it, so a preselected contact is
    // not added to another session's group.
    if (_services.sessionIdentity) _openedIn = _services.sessionIdentity();
    if (_services.followSignedIn) {
        _signedInWatch = _services.followSignedIn([this](bool authenticated) {
            // Just a change from signed in to signed out counts as an end: a first report of false
            // does nothing, while true followed by false pops the routes.
            const bool ended = _wasSignedIn && !authenticated;
            _wasSignedIn = authenticated;
            if (ended && _services.popToFirst) _services.popToFirst();
        });
    }
    if (_services.followController) {
        // The callback may run at once, inside this constructor, and reach refresh(). Both lists
        // must therefore exist already, which the initialiser list ensures.
        _controllerWatch = _services.followController([this](GroupCreationController* controller) { takeUp(controller); });
    }
    _changes.start();
}

GroupCreationPageModel::~GroupCreationPageModel() {
    // Closing the page drops whatever answer is still on its way.
    if (_controller) _controller->dispose();
    // The watch keeps the controller alive, so it is released after dispose(). Both callbacks
    // capture a bare this, so their handles go while the members still exist.
    _controllerWatch.reset();
    _signedInWatch.reset();
}

void GroupCreationPageModel::takeUp(GroupCreationController* controller) {
    _controller = controller;
    // Without a controller the state falls back to a default one, so nothing of an ended session
    // stays on the page.
    _state = controller ? controller->state() : GroupCreationState{};
    refresh();
}

void GroupCreationPageModel::refresh() {
    std::vector<GroupParticipantOption> rows;
    rows.reserve(std::size_t(_state.results.size()));
    for (const Contact& contact : _state.results) {
        rows.push_back({contact.id, contact.name,
                        contact.userNumber ? QStringLiteral("#") + QString::number(*contact.userNumber) : QString(),
                        initialOf(contact.name), _state.isSelected(contact.id)});
    }
    _options->setItems(std::move(rows));
    std::vector<GroupParticipantChip> chips;
    // Chips come from the selection, not from the results, so a chosen person stays visible when a
    // later search no longer finds them.
    for (const Contact& contact : _state.selected) chips.push_back({contact.id, contact.name});
    _chips->setItems(std::move(chips));
    _changes.publish();
}

models::IdListModel* GroupCreationPageModel::options() const { return _options.get(); }
models::IdListModel* GroupCreationPageModel::chips() const { return _chips.get(); }
const std::vector<GroupParticipantOption>& GroupCreationPageModel::optionRows() const { return _options->items(); }

QString GroupCreationPageModel::title() const { return ui("Novo grupo"); }
QString GroupCreationPageModel::backLabel() const { return ui("Voltar"); }
QString GroupCreationPageModel::participantsHeading() const { return ui("Escolha os participantes"); }
QString GroupCreationPageModel::memberCountText() const {
    // The user is not in the selection but counts as a member: 3 chosen people read as "4 de 256".
    return ui("%1 de 256 membros (incluindo você)").arg(_state.selected.size() + 1);
}
QString GroupCreationPageModel::searchHint() const { return ui("Nome ou #número Trivalo"); }

QString GroupCreationPageModel::resultsMode() const {
    // The order matters: a running search hides older results, and results left from an earlier
    // query are not shown once the query is too short to search.
    if (_state.searching) return QStringLiteral("searching");
    if (canSearchContacts(_state.query) && !_state.results.isEmpty()) return QStringLiteral("results");
    return QStringLiteral("message");
}

QString GroupCreationPageModel::messageText() const {
    if (resultsMode() != QStringLiteral("message")) return {};
    if (canSearchContacts(_state.query)) return ui("Nenhum contacto encontrado.");
    return ui("Digite um número Trivalo ou pelo menos 2 caracteres do nome.");
}

QString GroupCreationPageModel::nextText() const { return ui("Continuar"); }
QString GroupCreationPageModel::nextAccessibleName() const { return ui("Continuar criação do grupo"); }
QString GroupCreationPageModel::createText() const { return _state.submitting ? ui("A criar grupo") : ui("Criar grupo"); }
QString GroupCreationPageModel::dataHeading() const { return ui("Identidade do grupo"); }
QString GroupCreationPageModel::participantsText() const {
    return ui("%1 participantes").arg(_state.selected.size() + 1);
}
QString GroupCreationPageModel::nameLabel() const { return ui("Nome do grupo"); }
QString GroupCreationPageModel::descriptionLabel() const { return ui("Descrição (opcional)"); }
QString GroupCreationPageModel::nameCounter() const {
    // size() counts UTF-16 units, so an emoji outside the basic plane adds 2 to the counter.
    return QStringLiteral("%1/%2").arg(_state.name.size()).arg(GroupCreationState::maxNameLength);
}
QString GroupCreationPageModel::descriptionCounter() const {
    return QStringLiteral("%1/%2").arg(_state.description.size()).arg(GroupCreationState::maxDescriptionLength);
}

std::optional<Contact> GroupCreationPageModel::contactOf(const QString& id) const {
    // The selection is searched first because a chip's contact may be missing from the current
    // results.
    for (const Contact& contact : _state.selected)
        if (contact.id == id) return contact;
    for (const Contact& contact : _state.results)
        if (contact.id == id) return contact;
    return std::nullopt;
}

void GroupCreationPageModel::preselect(const QString& id, const QString& name, const QString& userNumber,
                                       const QString& avatarUrl) {
    if (id.isEmpty()) return;
    Contact contact;
    contact.id = id;
    contact.name = name;
    bool number = false;
    // An empty or non-decimal text fails the conversion and leaves the number unset; "42" gives
    // 42.
    const qint64 value = userNumber.toLongLong(&number);
    if (number) contact.userNumber = value;
    if (!avatarUrl.isEmpty()) contact.avatarUrl = avatarUrl;
    _preselected = contact;
}

void GroupCreationPageModel::shown() {
    if (!_preselected) return;
    async::scheduleFrameCallback(this, [this] {
        // Everything is checked again because the session or controller may have changed before
        // the frame came.
        if (!_preselected || !_controller || !_openedIn || !_services.sessionIdentity) return;
        if (_services.sessionIdentity() != _openedIn) return;
        // toggle() would remove a contact that is already chosen, hence the check.
        if (!_state.isSelected(_preselected->id)) _controller->toggle(*_preselected);
    });
}

void GroupCreationPageModel::search(const QString& text) {
    // Results arrive through the controller callback, so the return value is dropped.
    if (_controller) (void)_controller->search(text);
}

void GroupCreationPageModel::toggle(const QString& contactId) {
    if (!_controller) return;
    if (const std::optional<Contact> contact = contactOf(contactId)) _controller->toggle(*contact);
}

void GroupCreationPageModel::setName(const QString& name) {
    if (_controller) _controller->setName(name);
}

void GroupCreationPageModel::setDescription(const QString& description) {
    if (_controller) _controller->setDescription(description);
}

void GroupCreationPageModel::next() {
    // Repeats the button's condition, so a call from elsewhere cannot reach the naming step
    // without participants or during a submission.
    if (!canContinue()) return;
    _step = 1;
    _changes.publish();
}

void GroupCreationPageModel::back() {
    // Going back is refused during a submission, from either step.
    if (!canGoBack()) return;
    if (_step == 1) {
        _step = 0;
        _changes.publish();
    } else if (_services.leave) {
        _services.leave();
    }
}

void GroupCreationPageModel::create() {
    // canCreate() knows nothing of the step, so that is tested separately.
    if (!canCreate() || _step != 1) return;
    (void)runCreate(QPointer(this), _controller);
}

// Static, with guarded pointers by value: the coroutine's frame owns them and can tell after the
// wait whether the page is gone. The caller's canCreate() has established that the controller
// exists.
QCoro::Task<void> GroupCreationPageModel::runCreate(QPointer<GroupCreationPageModel> self,
                                                    QPointer<GroupCreationController> controller) {
    QCoro::Task<std::optional<GroupConversationDetails>> asked = controller->submit();
    const std::optional<GroupConversationDetails> created = co_await std::move(asked);
    // The page went, or took up another session's controller, meanwhile.
    if (!self || !created || self->_controller != controller) co_return;
    if (self->_services.openChat) self->_services.openChat(created->toConversation());
}

}  // namespace trivalo::conversations
