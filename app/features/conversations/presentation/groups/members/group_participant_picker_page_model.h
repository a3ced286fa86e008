#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/groups/creation/group_creation_page_model.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// What the participant picker reaches outside itself: who is signed in, the users directory, the
// group's loaded members, the submission and the navigator. The opener fills it from the process;
// tests script it.
class GroupParticipantPickerHost {
public:
    virtual ~GroupParticipantPickerHost() = default;
    virtual std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() = 0;
    // The users directory's matches of the trimmed text.
    virtual QCoro::Task<QList<Contact>> search(QString query) = 0;
    // The user ids of the group's members loaded now.
    virtual QSet<QString> loadedMemberIds() = 0;
    // Adds the users, in the order given; answers whether they were added.
    virtual QCoro::Task<bool> submit(QStringList userIds) = 0;
    // Takes the page away: a successful submission, the back action.
    virtual void close() = 0;
    virtual void leaveToFirstRoute() = 0;
};

// Finds users by name or number and adds a selection of them to a group. It works only for the
// session it was opened in: once another one is signed in it drops everything and leaves, so
// nothing chosen under one identity is ever added under another.
class GroupParticipantPickerPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY searchHintChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString submitText READ submitText NOTIFY submitTextChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(bool showsChips READ showsChips NOTIFY showsChipsChanged)
    Q_PROPERTY(trivalo::models::IdListModel* results READ results CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* chips READ chips CONSTANT)

public:
    explicit GroupParticipantPickerPageModel(std::shared_ptr<GroupParticipantPickerHost> host, QObject* parent = nullptr);
    ~GroupParticipantPickerPageModel() override;

    // The signed-in identity may have changed.
    void sessionChanged();

    // The page owns itself: it is open and the session it was opened in is still the signed-in one.
    bool active() const;
    QString query() const { return _query; }
    QString searchHint() const;
    bool searching() const { return _searching; }
    bool submitting() const { return _submitting; }
    QString submitText() const;
    bool canSubmit() const { return !_selection.isEmpty() && !_submitting; }
    QString error() const { return _error.value_or(QString()); }
    bool hasError() const { return _error.has_value(); }
    bool showsChips() const { return !_selection.isEmpty(); }
    models::IdListModel* results() const;
    models::IdListModel* chips() const;

    // For tests.
    const std::vector<GroupParticipantOption>& resultRows() const;
    QStringList selectedIds() const;

    // Every change of the search field.
    Q_INVOKABLE void search(const QString& text);
    // A result's check or a chip's delete control.
    Q_INVOKABLE void toggle(const QString& userId);
    // "Adicionar".
    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();

signals:
    void activeChanged();
    void queryChanged();
    void searchHintChanged();
    void searchingChanged();
    void submittingChanged();
    void submitTextChanged();
    void canSubmitChanged();
    void errorChanged();
    void hasErrorChanged();
    void showsChipsChanged();

private:
    using Self = QPointer<GroupParticipantPickerPageModel>;
    static QCoro::Task<void> runSearch(Self self, QString trimmed, std::int64_t generation);
    static QCoro::Task<void> runSubmit(Self self, QStringList userIds);
    // The one check after every wait: the page is still open and still owns itself.
    static bool stillOwned(const Self& self) { return self && self->active(); }
    void publish();

    std::shared_ptr<GroupParticipantPickerHost> _host;
    std::optional<auth::AuthenticatedSessionIdentity> _ownerSession;
    std::optional<auth::AuthenticatedSessionIdentity> _seenSession;
    QString _query;
    QList<Contact> _results;
    // In the order chosen.
    QList<Contact> _selection;
    bool _searching = false;
    bool _submitting = false;
    std::optional<QString> _error;
    std::int64_t _searchGeneration = 0;
    std::unique_ptr<models::IdListModelOf<GroupParticipantOption>> _resultRows;
    std::unique_ptr<models::IdListModelOf<GroupParticipantChip>> _chips;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
