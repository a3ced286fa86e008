/*
 * Drives the creation of a group: it searches the user directory, collects participants, name and
 * description, and sends the finished request. search() and submit() are plain functions that
 * change the state at once and then return a task from a static coroutine, which waits for the
 * answer. Each coroutine holds only a guarded pointer and checks the controller and session again
 * before it publishes. Searches carry a generation number so that only the newest one counts,
 * while `submitting` keeps creations from overlapping.
 */
#include "features/conversations/application/group_creation_controller.h"

#include "base/json_reading.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/conversation_repository.h"
#include "features/conversations/data/conversation_repository_providers.h"
#include "features/conversations/domain/group_conversation_exception.h"

#include <QSet>

#include <memory>

namespace trivalo::conversations {

namespace {

// Rethrows to find the type. Only a group exception has its own message shown; everything else
// becomes the general text, so technical details do not reach the page.
QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const GroupConversationException& failure) {
        return failure.message();
    } catch (...) {
    }
    return group_creation_texts::kFailed;
}

// Finished tasks for the paths that start no request, so a caller can await the result in every
// case.
QCoro::Task<void> nothing() { co_return; }

QCoro::Task<std::optional<GroupConversationDetails>> none() { co_return std::nullopt; }

}  // namespace

bool GroupCreationState::canSubmit() const {
    // Measured after trimming: a name of three spaces has length 0 and is refused, and one of 100
    // letters with a trailing space still fits. An empty description is accepted.
    const qsizetype nameLength = formatting::trimText(name).size();
    return !selected.isEmpty() && nameLength >= 1 && nameLength <= maxNameLength &&
           formatting::trimText(description).size() <= maxDescriptionLength && !submitting;
}

bool GroupCreationState::isSelected(const QString& contactId) const {
    return std::any_of(selected.cbegin(), selected.cend(), [&](const Contact& chosen) { return chosen.id == contactId; });
}

GroupCreationController::GroupCreationController(Sources sources) : _sources(std::move(sources)) {}

GroupCreationController::~GroupCreationController() { dispose(); }

void GroupCreationController::dispose() {
    _disposed = true;
    // Makes the generation of any running search out of date, in addition to the flag checked by
    // isCurrent.
    ++_searchGeneration;
}

QCoro::Task<void> GroupCreationController::search(QString text) {
    const QString trimmed = formatting::trimText(text);
    // Raised for every text, even one too short to search. If the user types a name (generation 1)
    // and then clears the field (generation 2), the answer to the first no longer matches and
    // cannot refill the cleared results.
    const std::uint64_t generation = ++_searchGeneration;
    const bool searchable = canSearchContacts(trimmed);
    GroupCreationState next = state();
    next.query = std::move(text);
    next.searching = searchable;
    next.error.reset();
    // A searchable text keeps the old results on screen while its own search runs.
    if (!searchable) next.results.clear();
    setState(std::move(next));
    if (!searchable || _disposed) return nothing();
    // The trimmed text goes to the directory, while the state keeps the text as typed so the field
    // does not change under the user.
    return runSearch(QPointer(this), trimmed, generation);
}

QCoro::Task<void> GroupCreationController::runSearch(QPointer<GroupCreationController> self, QString trimmed,
                                                     std::uint64_t generation) {
    QList<Contact> found;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<Contact>> asked = self->_sources.searchUsers(std::move(trimmed));
        found = co_await std::move(asked);
    } catch (...) {
        // Kept for later, because the controller may be touched only after the check below has
        // shown it is still there.
        failure = std::current_exception();
    }
    // isCurrent comes first since it tests the pointer that the generation check then reads
    // through.
    if (!isCurrent(self) || generation != self->_searchGeneration) co_return;
    // Taken after the wait, so contacts chosen in the meantime are filtered out below and edits to
    // the name are kept.
    GroupCreationState next = self->state();
    next.searching = false;
    if (failure) {
        // The earlier results stay in place beside the error.
        next.error = failureText(failure);
    } else {
        next.results.clear();
        for (Contact& contact : found) {
            // Applied once, when the answer arrives. toggle() leaves `results` alone, so a contact
            // chosen later stays in them, and one taken back returns only if a new search finds
            // it.
            if (contact.id == self->_sources.currentUserId || next.isSelected(contact.id)) continue;
            next.results.append(std::move(contact));
        }
    }
    self->setState(std::move(next));
}

void GroupCreationController::toggle(const Contact& contact) {
    if (state().submitting || contact.id == _sources.currentUserId) return;
    GroupCreationState next = state();
    const auto chosen = std::find_if(next.selected.begin(), next.selected.end(),
                                     [&](const Contact& one) { return one.id == contact.id; });
    if (chosen != next.selected.end()) {
        // Tested before the limit, so taking a contact back works even with 255 chosen.
        next.selected.erase(chosen);
    } else if (next.selected.size() < GroupCreationState::maxSelected) {
        next.selected.append(contact);
    } else {
        // At the limit a further contact is ignored: no error is set and nothing is published.
        return;
    }
    next.error.reset();
    setState(std::move(next));
}

void GroupCreationController::setName(QString name) {
    GroupCreationState next = state();
    next.name = std::move(name);
    // Any edit clears the last refusal, which may no longer apply to the new text.
    next.error.reset();
    setState(std::move(next));
}

void GroupCreationController::setDescription(QString description) {
    GroupCreationState next = state();
    next.description = std::move(description);
    next.error.reset();
    setState(std::move(next));
}

QCoro::Task<std::optional<GroupConversationDetails>> GroupCreationController::submit() {
    if (state().submitting || _disposed) return none();
    GroupCreationState next = state();
    if (!next.canSubmit()) {
        // A running submission was ruled out above, so only two causes are left: nobody chosen,
        // which is reported first, or a name or description of the wrong length.
        next.error = next.selected.isEmpty() ? group_creation_texts::kChooseParticipant
                                             : group_creation_texts::kReviewNameAndDescription;
        setState(std::move(next));
        return none();
    }
    CreateGroupRequest request;
    request.name = formatting::trimText(next.name);
    const QString description = formatting::trimText(next.description);
    // A blank description is left unset in the request and not sent as an empty text.
    if (!description.isEmpty()) request.description = description;
    QSet<QString> seen;
    for (const Contact& chosen : next.selected) {
        // Keeps the order chosen while leaving out the user and any repeated id: A, B, A is sent
        // as A, B.
        if (chosen.id == _sources.currentUserId || seen.contains(chosen.id)) continue;
        seen.insert(chosen.id);
        request.memberUserIds.append(chosen.id);
    }
    // Published before the request starts, so a second submit() returns none and toggle() refuses.
    // The request is already built, so later edits of the name do not alter it.
    next.submitting = true;
    next.error.reset();
    setState(std::move(next));
    return runSubmit(QPointer(this), std::move(request));
}

QCoro::Task<std::optional<GroupConversationDetails>> GroupCreationController::runSubmit(
    QPointer<GroupCreationController> self, CreateGroupRequest request) {
    std::optional<GroupConversationDetails> created;
    std::exception_ptr failure;
    try {
        QCoro::Task<GroupConversationDetails> asked = self->_sources.createGroup(std::move(request));
        created = co_await std::move(asked);
    } catch (...) {
        failure = std::current_exception();
    }
    // None here does not mean that no group was created: the server may have accepted the request
    // before the page closed or the session ended.
    if (!isCurrent(self)) co_return std::nullopt;
    GroupCreationState next = self->state();
    next.submitting = false;
    // Name, description and participants stay in the state after a failure, so the user can submit
    // again.
    if (failure) next.error = failureText(failure);
    self->setState(std::move(next));
    co_return failure ? std::nullopt : created;
}

namespace {

// Coroutines of their own, so the repository and the list stay reachable until the answer.
QCoro::Task<QList<Contact>> searchDirectory(std::shared_ptr<ConversationRepository> repository, QString query) {
    QCoro::Task<QList<Contact>> asked = repository->search(std::move(query));
    co_return co_await std::move(asked);
}

QCoro::Task<GroupConversationDetails> createThrough(QPointer<ConversationsController> list, CreateGroupRequest request) {
    // Thrown inside the coroutine, so it reaches runSubmit through the awaited task and its
    // message is shown like that of any other group failure.
    if (!list) throw GroupConversationException(GroupConversationErrorKind::unavailable, group_texts::kGroupsUnavailable);
    QCoro::Task<GroupConversationDetails> asked = list->createGroup(std::move(request));
    co_return co_await std::move(asked);
}

}  // namespace

const state::ControllerProvider<GroupCreationController> groupCreationControllerProvider{
    [](state::Ref& ref) {
        std::shared_ptr<ConversationRepository> repository = ref.watch(conversationRepositoryProvider);
        const QPointer<ConversationsController> list(&ref.watch(conversationsProvider.controller));
        const auth::AuthState auth = ref.watch(auth::sessionAuthStateProvider);
        GroupCreationController::Sources sources;
        // The lambdas are not coroutines themselves: they copy what they captured into the
        // parameters of one, so a waiting call does not depend on the lambda still existing.
        sources.searchUsers = [repository](QString query) { return searchDirectory(repository, std::move(query)); };
        sources.createGroup = [list](CreateGroupRequest request) { return createThrough(list, std::move(request)); };
        sources.currentUserId = auth.userId().value_or(QString());
        sources.session = ref.watch(auth::sessionGuardProvider);
        return std::make_unique<GroupCreationController>(std::move(sources));
    },
    {.name = QStringLiteral("groupCreationController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
