#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <vector>

namespace trivalo::auth {

// The public demonstration a server may offer to visitors without an account: a simulated code
// entry, two fictional conversations and a visitor profile. Nothing in it talks to the server,
// the session or the local history; what the visitor types is lost when the demo closes,
// because every opening builds its rooms afresh.
class PublicDemoModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(bool editingCode READ editingCode NOTIFY changed)
    Q_PROPERTY(bool entered READ entered NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(QString demoCode READ demoCode CONSTANT)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString demoCodeLine READ demoCodeLine NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(QString visitorName READ visitorName NOTIFY changed)
    Q_PROPERTY(QString visitorEmail READ visitorEmail CONSTANT)
    Q_PROPERTY(QString visitorPhone READ visitorPhone CONSTANT)
    // [{name, icon ("person" or "camera"), subtitle}], in order.
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY changed)
    Q_PROPERTY(int openRoom READ openRoom NOTIFY changed)
    Q_PROPERTY(QString openRoomName READ openRoomName NOTIFY changed)
    // [{text, own}] of the open room, oldest first.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)

public:
    static constexpr int maxMessageLength = 1000;

    PublicDemoModel(QString demoCode, bool enterCode, QObject* parent = nullptr);

    bool english() const { return _english; }
    void setEnglish(bool english);
    bool editingCode() const { return _editingCode; }
    bool entered() const { return _entered; }
    int tab() const { return _tab; }
    void setTab(int tab);
    QString code() const { return _code; }
    // Digits only, at most six.
    void setCode(const QString& value);
    QString codeError() const { return _codeError; }
    QString demoCode() const { return _demoCode; }
    QString headline() const;
    QString demoCodeLine() const;
    QString primaryLabel() const;
    QString visitorName() const;
    QString visitorEmail() const;
    QString visitorPhone() const;
    QVariantList rooms() const;
    int openRoom() const { return _openRoom; }
    QString openRoomName() const;
    QVariantList lines() const;

    Q_INVOKABLE QString uiLabel(const QString& portuguese) const;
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
    void changed();
    void closed();

private:
    struct Line {
        QString portuguese;
        QString english;  // empty: the Portuguese text in both languages
        bool own = false;
    };
    struct Room {
        QString portuguese;
        QString english;
        QString icon;
        std::vector<Line> lines;
    };
    QString pick(const QString& portuguese, const QString& english) const;

    QString _demoCode;
    bool _english = false;
    bool _editingCode;
    bool _entered = false;
    int _tab = 0;
    QString _code;
    QString _codeError;
    std::vector<Room> _rooms;
    int _openRoom = -1;
};

}  // namespace trivalo::auth
