#pragma once

#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace trivalo::conversations {

namespace group_creation_texts {
inline const QString kFailed = QStringLiteral("Não foi possível concluir esta operação. Tente novamente.");
inline const QString kReviewNameAndDescription = QStringLiteral("Revise o nome e a descrição do grupo.");
inline const QString kChooseParticipant = QStringLiteral("Selecione pelo menos um participante.");
}  // namespace group_creation_texts

// What the two steps of a new group hold: the participants chosen from the user directory, then
// the group's name and description.
struct GroupCreationState {
    // The server takes the creator plus this many others.
    static constexpr int maxSelected = 255;
    static constexpr int maxNameLength = 100;
    static constexpr int maxDescriptionLength = 500;

    // As typed, untrimmed.
    QString query;
    // The directory's matches of the last search that finished, less the user and the chosen.
    QList<Contact> results;
    // In the order chosen.
    QList<Contact> selected;
    QString name;
    QString description;
    bool searching = false;
    bool submitting = false;
    // The text of the last failure or refusal.
    std::optional<QString> error;

    // Lengths in UTF-16 units, as the server counts them.
    bool canSubmit() const;
    bool isSelected(const QString& contactId) const;

    friend bool operator==(const GroupCreationState&, const GroupCreationState&) = default;
};

// Holds the choices of one group creation page and sends the creation through the conversation
// list, which then keeps the new group. Nothing it does throws: failures and refusals land in
// `error`.
class GroupCreationController final : public state::Controller<GroupCreationState> {
    Q_OBJECT
public:
    struct Sources {
        // The user directory's search (the trimmed text).
        std::function<QCoro::Task<QList<Contact>>(QString query)> searchUsers;
        // The conversation list's creation of a group.
        std::function<QCoro::Task<GroupConversationDetails>(CreateGroupRequest request)> createGroup;
        // The signed-in user, who is never a result nor a chosen participant.
        QString currentUserId;
        // Answers that arrive after the session ended are dropped.
        auth::SessionGuard session;
    };

    explicit GroupCreationController(Sources sources);
    ~GroupCreationController() override;

    // Called on every change of the search field; only the newest search publishes.
    QCoro::Task<void> search(QString text);
    // Chooses a contact or takes it back; refused while the group is being created.
    void toggle(const Contact& contact);
    void setName(QString name);
    void setDescription(QString description);
    // The new group, or none after a refusal, a failure or disposal.
    QCoro::Task<std::optional<GroupConversationDetails>> submit();
    // Drops every answer that arrives later.
    void dispose();

    bool disposed() const { return _disposed; }

private:
    static QCoro::Task<void> runSearch(QPointer<GroupCreationController> self, QString trimmed, std::uint64_t generation);
    static QCoro::Task<std::optional<GroupConversationDetails>> runSubmit(QPointer<GroupCreationController> self,
                                                                          CreateGroupRequest request);
    // Whether an answer may still publish: the page still holds this controller in the same session.
    static bool isCurrent(const QPointer<GroupCreationController>& self) {
        return self && !self->_disposed && self->_sources.session.isCurrent();
    }

    Sources _sources;
    std::uint64_t _searchGeneration = 0;
    bool _disposed = false;
};

// The controller of the group creation page open now (one per page); released when the page stops
// watching it and replaced by a fresh one when the repository, the conversation list or the
// signed-in state change. Session scope.
extern const state::ControllerProvider<GroupCreationController> groupCreationControllerProvider;

}  // namespace trivalo::conversations
