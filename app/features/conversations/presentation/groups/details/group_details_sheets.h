#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/presentation/conversation_confirmations.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

// The dialogs and sheets of the group details page. Each is a small state the page sets and QML
// shows; every decision is the page's (GroupDetailsPageModel), so each model only holds what is on
// screen and forwards taps. Each has one change signal for its few values.

namespace trivalo::conversations {

// The one yes-or-no question of the page ("Sair do grupo?", "Remover …?", "Transferir
// propriedade?"). Any way of closing it but the confirm button answers no.
class GroupConfirmationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group details page owns its confirmation")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)

public:
    using QObject::QObject;

    // A question still open is answered no first.
    async::Future<bool> ask(QString title, QString text, QString confirmLabel);

    bool open() const { return _question.open(); }
    QString title() const { return _title; }
    QString text() const { return _text; }
    QString confirmLabel() const { return _confirmLabel; }

    Q_INVOKABLE void answer(bool yes);
    Q_INVOKABLE void dismiss() { answer(false); }

signals:
    void changed();

private:
    PendingConfirmation _question;
    QString _title;
    QString _text;
    QString _confirmLabel;
};

// "Excluir grupo?": cannot be dismissed from outside; its confirm runs once.
class GroupDeleteDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group details page owns its delete dialog")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)

public:
    using QObject::QObject;

    bool open() const { return _open; }
    bool deleting() const { return _deleting; }
    void setOpen(bool open);
    void setDeleting(bool deleting);

    Q_INVOKABLE void confirm() { emit confirmed(); }
    // "Cancelar": refused while deleting.
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void confirmed();

private:
    bool _open = false;
    bool _deleting = false;
};

// The information dialog of the options ("Criptografia", the features still to come) and the
// disappearing-messages sheet.
class GroupInformationModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group details page owns its information dialog")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool temporaryMessagesOpen READ temporaryMessagesOpen NOTIFY changed)

public:
    using QObject::QObject;

    void show(QString title, QString message);
    void showTemporaryMessages();

    bool open() const { return _open; }
    QString title() const { return _title; }
    QString message() const { return _message; }
    bool temporaryMessagesOpen() const { return _temporary; }

    Q_INVOKABLE void close();

signals:
    void changed();

private:
    bool _open = false;
    bool _temporary = false;
    QString _title;
    QString _message;
};

// The actions of one member, offered from the snapshot of my role taken when it opened.
class GroupMemberActionsSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group details page owns its member actions")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(bool offersPromote READ offersPromote NOTIFY changed)
    Q_PROPERTY(bool offersDemote READ offersDemote NOTIFY changed)
    Q_PROPERTY(bool offersTransfer READ offersTransfer NOTIFY changed)

public:
    enum class Action { promote, demote, transfer, remove };

    using QObject::QObject;

    // Opens for `member` with the offers my role allows at this moment.
    void show(const GroupMember& member, GroupConversationRole myRole);

    bool open() const { return _member.has_value(); }
    QString displayName() const { return _member ? _member->displayName : QString(); }
    QString role() const;
    QString userId() const { return _member ? _member->userId : QString(); }
    bool offersPromote() const { return _owner && _member && _member->role == GroupConversationRole::member; }
    bool offersDemote() const { return _owner && _member && _member->role == GroupConversationRole::admin; }
    bool offersTransfer() const { return _owner && _member.has_value(); }

    Q_INVOKABLE void promote() { act(Action::promote); }
    Q_INVOKABLE void demote() { act(Action::demote); }
    Q_INVOKABLE void transfer() { act(Action::transfer); }
    Q_INVOKABLE void remove() { act(Action::remove); }
    Q_INVOKABLE void close();

signals:
    void changed();
    // The sheet closed itself first.
    void chosen(trivalo::conversations::GroupMember member, trivalo::conversations::GroupMemberActionsSheetModel::Action action);

private:
    void act(Action action);

    std::optional<GroupMember> _member;
    bool _owner = false;
};

// One eligible member of the new-owner sheet.
struct GroupNewOwnerRow {
    QString userId;
    QString displayName;

    friend bool operator==(const GroupNewOwnerRow&, const GroupNewOwnerRow&) = default;
};

// "Escolher novo proprietário".
class GroupNewOwnerSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group details page owns its new-owner sheet")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // "loading", "load" (with loadText), "empty" or "" (nothing below the rows).
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString loadText READ loadText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    struct Content {
        std::vector<GroupNewOwnerRow> rows;
        QString errorText;
        QString footer;
        QString loadText;
        bool busy = false;

        friend bool operator==(const Content&, const Content&) = default;
    };

    explicit GroupNewOwnerSheetModel(QObject* parent = nullptr);
    ~GroupNewOwnerSheetModel() override;

    void setOpen(bool open);
    void setContent(Content content);

    bool open() const { return _open; }
    models::IdListModel* rows() const;
    const std::vector<GroupNewOwnerRow>& rowItems() const;
    QString errorText() const { return _content.errorText; }
    QString footer() const { return _content.footer; }
    QString loadText() const { return _content.loadText; }
    bool busy() const { return _content.busy; }

    Q_INVOKABLE void choose(const QString& userId) { emit chosen(userId); }
    Q_INVOKABLE void loadMore() { emit loadRequested(); }
    Q_INVOKABLE void dismiss() { emit dismissed(); }

signals:
    void changed();
    void chosen(const QString& userId);
    void loadRequested();
    void dismissed();

private:
    bool _open = false;
    Content _content;
    std::unique_ptr<models::IdListModelOf<GroupNewOwnerRow>> _rows;
};

// "Editar grupo": the name and description fields with "Guardar".
class GroupMetadataSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the group details page owns its metadata sheet")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    Q_PROPERTY(int maxDescriptionLength READ maxDescriptionLength CONSTANT)

public:
    using QObject::QObject;

    void show(QString name, QString description);
    void setSaving(bool saving);

    bool open() const { return _open; }
    QString name() const { return _name; }
    QString description() const { return _description; }
    bool saving() const { return _saving; }
    int maxNameLength() const { return 100; }
    int maxDescriptionLength() const { return 500; }

    // "Guardar" with the fields' raw texts.
    Q_INVOKABLE void save(const QString& name, const QString& description) { emit saveRequested(name, description); }
    Q_INVOKABLE void close();

signals:
    void changed();
    void saveRequested(const QString& name, const QString& description);

private:
    bool _open = false;
    bool _saving = false;
    QString _name;
    QString _description;
};

}  // namespace trivalo::conversations
