#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace trivalo::auth {

// A fictional conversation of the demo as its list shows it.
struct DemoRoomRow {
    QString id;
    QString name;
    QString avatar;  // "person" or "camera"
    QString subtitle;  // the last line

    friend bool operator==(const DemoRoomRow&, const DemoRoomRow&) = default;
};

// One line of the open demo conversation.
struct DemoLineRow {
    QString id;
    QString text;
    bool own = false;

    friend bool operator==(const DemoLineRow&, const DemoLineRow&) = default;
};

// The public demonstration a server may offer to visitors without an account: a simulated code
// entry, two fictional conversations and a visitor profile. Nothing in it talks to the server,
// the session or the local history; what the visitor types is lost when the demo closes,
// because every opening builds its rooms afresh. The built-in texts follow the interface
// language; what the visitor typed is shown as typed.
class PublicDemoModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sign-in page")
    Q_PROPERTY(bool editingCode READ editingCode NOTIFY editingCodeChanged)
    Q_PROPERTY(bool entered READ entered NOTIFY enteredChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY codeErrorChanged)
    Q_PROPERTY(QString demoCode READ demoCode CONSTANT)
    Q_PROPERTY(QString headline READ headline NOTIFY headlineChanged)
    Q_PROPERTY(QString demoCodeLine READ demoCodeLine NOTIFY demoCodeLineChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY primaryLabelChanged)
    Q_PROPERTY(QString visitorName READ visitorName NOTIFY visitorNameChanged)
    Q_PROPERTY(QString visitorEmail READ visitorEmail CONSTANT)
    Q_PROPERTY(QString visitorPhone READ visitorPhone CONSTANT)
    // Roles: roomId, name, avatar ("person" or "camera"), subtitle; in order.
    Q_PROPERTY(trivalo::models::IdListModel* rooms READ rooms CONSTANT)
    Q_PROPERTY(int openRoom READ openRoom NOTIFY openRoomChanged)
    Q_PROPERTY(QString openRoomName READ openRoomName NOTIFY openRoomNameChanged)
    // Roles: lineId, text, own; the open room's lines, oldest first.
    Q_PROPERTY(trivalo::models::IdListModel* lines READ lines CONSTANT)

public:
    static constexpr int maxMessageLength = 1000;

    PublicDemoModel(QString demoCode, bool enterCode, QObject* parent = nullptr);

    bool editingCode() const { return _editingCode; }
    bool entered() const { return _entered; }
    int tab() const { return _tab; }
    void setTab(int tab);
    QString code() const { return _code; }
    // Digits only, at most six.
    void setCode(const QString& value);
    QString codeError() const;
    QString demoCode() const { return _demoCode; }
    QString headline() const;
    QString demoCodeLine() const;
    QString primaryLabel() const;
    QString visitorName() const;
    QString visitorEmail() const;
    QString visitorPhone() const;
    models::IdListModel* rooms() const { return _roomRows; }
    const models::IdListModelOf<DemoRoomRow>& roomRows() const { return *_roomRows; }
    int openRoom() const { return _openRoom; }
    QString openRoomName() const;
    models::IdListModel* lines() const { return _lineRows; }
    const models::IdListModelOf<DemoLineRow>& lineRows() const { return *_lineRows; }

    // "Digitar o código".
    Q_INVOKABLE void startEditingCode();
    Q_INVOKABLE void enter();
    Q_INVOKABLE void showRoom(int index);
    Q_INVOKABLE void closeRoom();
    // Appends the trimmed text as the visitor's own line; false when nothing was added.
    Q_INVOKABLE bool send(const QString& text);
    // The close button, "Sair da demonstração" or the back action.
    Q_INVOKABLE void close() { emit closed(); }

signals:
    void editingCodeChanged();
    void enteredChanged();
    void tabChanged();
    void codeChanged();
    void codeErrorChanged();
    void headlineChanged();
    void demoCodeLineChanged();
    void primaryLabelChanged();
    void visitorNameChanged();
    void openRoomChanged();
    void openRoomNameChanged();
    void closed();

private:
    struct Line {
        QString text;
        bool builtIn = false;  // a text of the demo, shown in the interface language
        bool own = false;
    };
    struct Room {
        QString id;
        QString name;
        bool translatedName = false;
        QString avatar;
        std::vector<Line> lines;
    };
    static QString shown(const Line& line);
    QString nameOf(const Room& room) const;
    // Brings the two lists in line with the rooms, then announces the changed properties.
    void changed();

    QString _demoCode;
    bool _editingCode;
    bool _entered = false;
    int _tab = 0;
    QString _code;
    bool _codeRejected = false;
    std::vector<Room> _rooms;
    int _openRoom = -1;
    models::IdListModelOf<DemoRoomRow>* _roomRows = nullptr;
    models::IdListModelOf<DemoLineRow>* _lineRows = nullptr;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::auth
