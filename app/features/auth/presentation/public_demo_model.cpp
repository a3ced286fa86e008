/*
 * Runs the visitor demo from memory: the setters and actions below edit the plain fields and
 * `_rooms`, then call `changed()`, which rebuilds both lists from them and publishes the property
 * changes. A field changed without that call would leave the page showing old values. Built-in
 * texts are stored as their Portuguese keys and translated each time they are read, so a language
 * switch needs no more than another `changed()`. Rooms can be opened only after `enter()` has
 * succeeded, and lines can be sent only while a room is open.
 */
#include "features/auth/presentation/public_demo_model.h"

#include "core/localization/ui_language.h"
#include "features/auth/presentation/sign_in_texts.h"

namespace trivalo::auth {

using localization::translate;

// With `enterCode` false the form starts without the code field, and `enter()` then admits the
// visitor without comparing a code.
PublicDemoModel::PublicDemoModel(QString demoCode, bool enterCode, QObject* parent)
    : QObject(parent), _demoCode(std::move(demoCode)), _editingCode(enterCode) {
    // Each room needs at least one line, because `changed()` takes its subtitle from
    // `lines.back()`.
    _rooms = {
        Room{QStringLiteral("nadia"), QStringLiteral("Nadia Corvel"), false, QStringLiteral("person"),
             {Line{QStringLiteral("Oi! Você já conheceu o Trivalo?"), true, false},
              Line{QStringLiteral("Acabei de chegar. Onde encontro as conversas?"), true, true},
              Line{QStringLiteral("Aqui mesmo. Pode escrever uma mensagem para experimentar."), true, false}}},
        Room{QStringLiteral("photo-club"), QStringLiteral("Clube de fotografia"), true, QStringLiteral("camera"),
             {Line{QStringLiteral("O tema desta semana é fotografia de rua."), true, false},
              Line{QStringLiteral("Vou levar a câmera para o passeio de sábado!"), true, true}}},
    };
    _roomRows = new models::IdListModelOf<DemoRoomRow>(
        [](const DemoRoomRow& row) { return row.id; },
        {{"roomId", [](const DemoRoomRow& row) { return QVariant(row.id); }},
         {"name", [](const DemoRoomRow& row) { return QVariant(row.name); }},
         {"avatar", [](const DemoRoomRow& row) { return QVariant(row.avatar); }},
         {"subtitle", [](const DemoRoomRow& row) { return QVariant(row.subtitle); }}},
        this);
    _lineRows = new models::IdListModelOf<DemoLineRow>(
        [](const DemoLineRow& row) { return row.id; },
        {{"lineId", [](const DemoLineRow& row) { return QVariant(row.id); }},
         {"text", [](const DemoLineRow& row) { return QVariant(row.text); }},
         {"own", [](const DemoLineRow& row) { return QVariant(row.own); }}},
        this);
    // The texts are translated when read, so the rows have to be built again for the new language.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { changed(); });
    changed();
    _changes.start();
}

// Typed lines skip the lookup, so a visitor's message that happens to equal a key of the text
// table is not translated.
QString PublicDemoModel::shown(const Line& line) { return line.builtIn ? translate(line.text) : line.text; }

QString PublicDemoModel::nameOf(const Room& room) const {
    return room.translatedName ? translate(room.name) : room.name;
}

void PublicDemoModel::changed() {
    std::vector<DemoRoomRow> rooms;
    for (const Room& room : _rooms) rooms.push_back({room.id, nameOf(room), room.avatar, shown(room.lines.back())});
    _roomRows->setItems(std::move(rooms));
    std::vector<DemoLineRow> lines;
    if (_openRoom >= 0) {
        const Room& room = _rooms[std::size_t(_openRoom)];
        // The id joins room and position, such as "photo-club:1" for the second line. Lines are
        // only ever appended, so an id keeps naming the same line.
        for (std::size_t at = 0; at < room.lines.size(); ++at) {
            lines.push_back({room.id + QLatin1Char(':') + QString::number(at), shown(room.lines[at]), room.lines[at].own});
        }
    }
    _lineRows->setItems(std::move(lines));
    _changes.publish();
}

void PublicDemoModel::setTab(int tab) {
    if (tab != 0 && tab != 1) return;
    if (_tab == tab) return;
    _tab = tab;
    changed();
}

void PublicDemoModel::setCode(const QString& value) {
    QString digits;
    for (const QChar c : value) {
        // Filters instead of refusing: "12a3-4567" becomes "123456", the letter and hyphen skipped
        // and the seventh digit dropped. Only ASCII digits pass, so digits of other scripts are
        // skipped too.
        if (c >= u'0' && c <= u'9' && digits.size() < 6) digits += c;
    }
    if (_code == digits) return;
    _code = digits;
    changed();
}

QString PublicDemoModel::codeError() const {
    // `%1` is filled after the lookup, so each translation has to keep the placeholder. Only
    // `enter()` sets or clears the flag.
    return _codeRejected ? translate(QStringLiteral("Use o código de demonstração %1.")).arg(_demoCode) : QString();
}

QString PublicDemoModel::headline() const { return translate(QStringLiteral("Experimente o Trivalo")); }

QString PublicDemoModel::demoCodeLine() const {
    // The trailing space belongs to the lookup key and also separates the label from the code.
    return translate(QStringLiteral("Código de demonstração: ")) + _demoCode;
}

QString PublicDemoModel::primaryLabel() const {
    return translate(_editingCode ? QStringLiteral("Confirmar código da demonstração")
                                  : QStringLiteral("Entrar na demonstração"));
}

QString PublicDemoModel::visitorName() const { return translate(QStringLiteral("Visitante Trivalo")); }
QString PublicDemoModel::visitorEmail() const { return sign_in_texts::demoVisitorEmail; }
QString PublicDemoModel::visitorPhone() const { return sign_in_texts::demoVisitorPhone; }

QString PublicDemoModel::openRoomName() const {
    if (_openRoom < 0) return {};
    return nameOf(_rooms[std::size_t(_openRoom)]);
}

void PublicDemoModel::startEditingCode() {
    if (_editingCode) return;
    _editingCode = true;
    changed();
}

void PublicDemoModel::enter() {
    // `_code` holds at most six ASCII digits, so a demo code of any other form could not be
    // matched here.
    if (_editingCode && _code != _demoCode) {
        _codeRejected = true;
        changed();
        return;
    }
    _entered = true;
    _codeRejected = false;
    _code.clear();
    changed();
}

void PublicDemoModel::showRoom(int index) {
    // `index` counts in `_rooms`, whose order the room rows share; -1 is kept for "no room open".
    if (!_entered || index < 0 || index >= int(_rooms.size())) return;
    _openRoom = index;
    changed();
}

void PublicDemoModel::closeRoom() {
    if (_openRoom < 0) return;
    _openRoom = -1;
    changed();
}

bool PublicDemoModel::send(const QString& text) {
    const QString trimmed = text.trimmed();
    // The limit applies to the text before trimming: 999 letters and two spaces make 1001 and are
    // refused.
    if (_openRoom < 0 || trimmed.isEmpty() || text.size() > maxMessageLength) return false;
    _rooms[std::size_t(_openRoom)].lines.push_back(Line{trimmed, false, true});
    changed();
    return true;
}

}  // namespace trivalo::auth
