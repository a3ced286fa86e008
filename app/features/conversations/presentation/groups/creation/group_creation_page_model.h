#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/application/group_creation_controller.h"
#include "features/conversations/domain/conversation.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::conversations {

// A directory match on the participants step.
struct GroupParticipantOption {
    QString id;
    QString name;
    // "#" and the user number, or empty.
    QString numberText;
    // The badge's letter.
    QString initial;
    bool selected = false;

    friend bool operator==(const GroupParticipantOption&, const GroupParticipantOption&) = default;
};

// A chosen participant's chip.
struct GroupParticipantChip {
    QString id;
    QString name;

    friend bool operator==(const GroupParticipantChip&, const GroupParticipantChip&) = default;
};

// The lists of directory matches and of chosen participants as the participant rows and chips
// bind them; shared by every page that picks people for a group.
std::unique_ptr<models::IdListModelOf<GroupParticipantOption>> makeGroupParticipantOptionList();
std::unique_ptr<models::IdListModelOf<GroupParticipantChip>> makeGroupParticipantChipList();

// What the group creation page reaches outside itself; the root fills it from the open session,
// tests script it.
struct GroupCreationPageServices {
    // Calls back with the page's controller now, on each of its changes and whenever it is
    // replaced (null without a session); watching, which keeps the controller, ends with the handle.
    std::function<std::shared_ptr<void>(std::function<void(GroupCreationController*)>)> followController;
    // The signed-in session now.
    std::function<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
    // Calls back with whether someone is signed in, on each change; ends with the handle.
    std::function<std::shared_ptr<void>(std::function<void(bool authenticated)>)> followSignedIn;
    // Puts the new group's chat in the page's place, when the page is still shown.
    std::function<void(const Conversation& group)> openChat;
    // Takes every route above the first one away.
    std::function<void()> popToFirst;
    // The page's back action on its first step.
    std::function<void()> leave;
};

// The two steps of a new group: choose the participants, then name the group. Every text and
// enabled state is decided here; the choices live in the session's GroupCreationController.
class GroupCreationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString backLabel READ backLabel NOTIFY backLabelChanged)
    Q_PROPERTY(QString participantsHeading READ participantsHeading NOTIFY participantsHeadingChanged)
    Q_PROPERTY(QString memberCountText READ memberCountText NOTIFY memberCountTextChanged)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY searchHintChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(trivalo::models::IdListModel* options READ options CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* chips READ chips CONSTANT)
    Q_PROPERTY(bool showsChips READ showsChips NOTIFY showsChipsChanged)
    // "results", "searching", or "message" (with messageText).
    Q_PROPERTY(QString resultsMode READ resultsMode NOTIFY resultsModeChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(QString nextText READ nextText NOTIFY nextTextChanged)
    Q_PROPERTY(QString nextAccessibleName READ nextAccessibleName NOTIFY nextAccessibleNameChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(QString createText READ createText NOTIFY createTextChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    Q_PROPERTY(QString dataHeading READ dataHeading NOTIFY dataHeadingChanged)
    Q_PROPERTY(QString participantsText READ participantsText NOTIFY participantsTextChanged)
    Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY nameLabelChanged)
    Q_PROPERTY(QString descriptionLabel READ descriptionLabel NOTIFY descriptionLabelChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    Q_PROPERTY(int maxDescriptionLength READ maxDescriptionLength CONSTANT)
    Q_PROPERTY(QString nameCounter READ nameCounter NOTIFY nameCounterChanged)
    Q_PROPERTY(QString descriptionCounter READ descriptionCounter NOTIFY descriptionCounterChanged)

public:
    // The model QML makes, over the services the shared factory gives.
    explicit GroupCreationPageModel(QObject* parent = nullptr);
    // `preselected`: the contact the opener chose already; chosen after the first frame, and only
    // for the session signed in now.
    explicit GroupCreationPageModel(GroupCreationPageServices services, std::optional<Contact> preselected = std::nullopt,
                                    QObject* parent = nullptr);
    ~GroupCreationPageModel() override;

    // Where the pages QML makes take their services, set by the root and cleared by that same
    // owner only.
    static void setSharedServices(const void* owner, std::function<GroupCreationPageServices()> factory);
    static void clearSharedServices(const void* owner);

    int step() const { return _step; }
    double progress() const { return _step == 0 ? 0.5 : 1.0; }
    QString title() const;
    QString backLabel() const;
    QString participantsHeading() const;
    QString memberCountText() const;
    QString searchHint() const;
    QString query() const { return _state.query; }
    models::IdListModel* options() const;
    models::IdListModel* chips() const;
    bool showsChips() const { return !_state.selected.isEmpty(); }
    QString resultsMode() const;
    QString messageText() const;
    QString error() const { return _state.error.value_or(QString()); }
    bool hasError() const { return _state.error.has_value(); }
    QString nextText() const;
    QString nextAccessibleName() const;
    bool canContinue() const { return _controller && !_state.selected.isEmpty() && !_state.submitting; }
    bool canGoBack() const { return !_state.submitting; }
    QString createText() const;
    bool canCreate() const { return _controller && _state.canSubmit(); }
    bool creating() const { return _state.submitting; }
    QString dataHeading() const;
    QString participantsText() const;
    QString nameLabel() const;
    QString descriptionLabel() const;
    QString name() const { return _state.name; }
    QString description() const { return _state.description; }
    int maxNameLength() const { return GroupCreationState::maxNameLength; }
    int maxDescriptionLength() const { return GroupCreationState::maxDescriptionLength; }
    QString nameCounter() const;
    QString descriptionCounter() const;

    // For tests.
    const GroupCreationState& state() const { return _state; }
    const std::vector<GroupParticipantOption>& optionRows() const;

    // The page's optional argument, given before shown(): the contact to choose first. An empty
    // id means none; `userNumber` is empty or the number in decimal.
    Q_INVOKABLE void preselect(const QString& id, const QString& name, const QString& userNumber,
                               const QString& avatarUrl);
    // The page's first frame is on screen.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void search(const QString& text);
    // A result's row or box, or a chip's remove button.
    Q_INVOKABLE void toggle(const QString& contactId);
    Q_INVOKABLE void setName(const QString& name);
    Q_INVOKABLE void setDescription(const QString& description);
    // "Continuar".
    Q_INVOKABLE void next();
    // "Voltar" and the title's back arrow: the participants step, or leaving from there.
    Q_INVOKABLE void back();
    // "Criar grupo".
    Q_INVOKABLE void create();

signals:
    void stepChanged();
    void progressChanged();
    void titleChanged();
    void backLabelChanged();
    void participantsHeadingChanged();
    void memberCountTextChanged();
    void searchHintChanged();
    void queryChanged();
    void showsChipsChanged();
    void resultsModeChanged();
    void messageTextChanged();
    void errorChanged();
    void hasErrorChanged();
    void nextTextChanged();
    void nextAccessibleNameChanged();
    void canContinueChanged();
    void canGoBackChanged();
    void createTextChanged();
    void canCreateChanged();
    void creatingChanged();
    void dataHeadingChanged();
    void participantsTextChanged();
    void nameLabelChanged();
    void descriptionLabelChanged();
    void nameChanged();
    void descriptionChanged();
    void nameCounterChanged();
    void descriptionCounterChanged();

private:
    static QCoro::Task<void> runCreate(QPointer<GroupCreationPageModel> self, QPointer<GroupCreationController> controller);
    void takeUp(GroupCreationController* controller);
    void refresh();
    std::optional<Contact> contactOf(const QString& id) const;

    GroupCreationPageServices _services;
    std::optional<Contact> _preselected;
    // The session the page was opened in: the preselection is for that one only.
    std::optional<auth::AuthenticatedSessionIdentity> _openedIn;
    QPointer<GroupCreationController> _controller;
    GroupCreationState _state;
    int _step = 0;
    bool _wasSignedIn = false;
    std::shared_ptr<void> _controllerWatch;
    std::shared_ptr<void> _signedInWatch;
    std::unique_ptr<models::IdListModelOf<GroupParticipantOption>> _options;
    std::unique_ptr<models::IdListModelOf<GroupParticipantChip>> _chips;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
