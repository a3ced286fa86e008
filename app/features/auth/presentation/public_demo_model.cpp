#include "features/auth/presentation/public_demo_model.h"

#include "core/localization/app_strings.h"
#include "features/auth/presentation/sign_in_texts.h"

#include <QVariantMap>

namespace trivalo::auth {

PublicDemoModel::PublicDemoModel(QString demoCode, bool enterCode, QObject* parent)
    : QObject(parent), _demoCode(std::move(demoCode)), _editingCode(enterCode) {
    _rooms = {
        Room{QStringLiteral("Nadia Corvel"), QString(), QStringLiteral("person"),
             {Line{QStringLiteral("Oi! Você já conheceu o Trivalo?"), QStringLiteral("Hi! Have you tried Trivalo yet?"), false},
              Line{QStringLiteral("Acabei de chegar. Onde encontro as conversas?"),
                   QStringLiteral("I just joined. Where can I find my chats?"), true},
              Line{QStringLiteral("Aqui mesmo. Pode escrever uma mensagem para experimentar."),
                   QStringLiteral("Right here. Write a message to try it out."), false}}},
        Room{QStringLiteral("Clube de fotografia"), QStringLiteral("Photography club"), QStringLiteral("camera"),
             {Line{QStringLiteral("O tema desta semana é fotografia de rua."),
                   QStringLiteral("This week’s topic is street photography."), false},
              Line{QStringLiteral("Vou levar a câmera para o passeio de sábado!"),
                   QStringLiteral("I’ll bring my camera on Saturday’s walk!"), true}}},
    };
}

void PublicDemoModel::setEnglish(bool english) {
    if (_english == english) return;
    _english = english;
    emit changed();
}

QString PublicDemoModel::pick(const QString& portuguese, const QString& english) const {
    return _english && !english.isEmpty() ? english : portuguese;
}

QString PublicDemoModel::uiLabel(const QString& portuguese) const {
    return localization::AppStrings::uiLabel(_english, portuguese);
}

void PublicDemoModel::setTab(int tab) {
    if (tab != 0 && tab != 1) return;
    if (_tab == tab) return;
    _tab = tab;
    emit changed();
}

void PublicDemoModel::setCode(const QString& value) {
    QString digits;
    for (const QChar c : value) {
        if (c >= u'0' && c <= u'9' && digits.size() < 6) digits += c;
    }
    if (_code == digits) return;
    _code = digits;
    emit changed();
}

QString PublicDemoModel::headline() const { return pick(QStringLiteral("Experimente o Trivalo"), QStringLiteral("Try Trivalo")); }

QString PublicDemoModel::demoCodeLine() const {
    return (_english ? QStringLiteral("Demo code: ") : QStringLiteral("Código de demonstração: ")) + _demoCode;
}

QString PublicDemoModel::primaryLabel() const {
    return uiLabel(_editingCode ? QStringLiteral("Confirmar código da demonstração")
                                : QStringLiteral("Entrar na demonstração"));
}

QString PublicDemoModel::visitorName() const {
    return pick(QStringLiteral("Visitante Trivalo"), QStringLiteral("Visitor Trivalo"));
}
QString PublicDemoModel::visitorEmail() const { return sign_in_texts::demoVisitorEmail; }
QString PublicDemoModel::visitorPhone() const { return sign_in_texts::demoVisitorPhone; }

QVariantList PublicDemoModel::rooms() const {
    QVariantList rooms;
    for (const Room& room : _rooms) {
        const Line& last = room.lines.back();
        rooms.append(QVariantMap{{QStringLiteral("name"), pick(room.portuguese, room.english)},
                                 {QStringLiteral("icon"), room.icon},
                                 {QStringLiteral("subtitle"), pick(last.portuguese, last.english)}});
    }
    return rooms;
}

QString PublicDemoModel::openRoomName() const {
    if (_openRoom < 0) return {};
    const Room& room = _rooms[std::size_t(_openRoom)];
    return pick(room.portuguese, room.english);
}

QVariantList PublicDemoModel::lines() const {
    QVariantList lines;
    if (_openRoom < 0) return lines;
    for (const Line& line : _rooms[std::size_t(_openRoom)].lines) {
        lines.append(QVariantMap{{QStringLiteral("text"), pick(line.portuguese, line.english)},
                                 {QStringLiteral("own"), line.own}});
    }
    return lines;
}

void PublicDemoModel::startEditingCode() {
    if (_editingCode) return;
    _editingCode = true;
    emit changed();
}

void PublicDemoModel::enter() {
    if (_editingCode && _code != _demoCode) {
        _codeError = _english ? QStringLiteral("Use the demo code %1.").arg(_demoCode)
                              : QStringLiteral("Use o código de demonstração %1.").arg(_demoCode);
        emit changed();
        return;
    }
    _entered = true;
    _codeError.clear();
    _code.clear();
    emit changed();
}

void PublicDemoModel::showRoom(int index) {
    if (!_entered || index < 0 || index >= int(_rooms.size())) return;
    _openRoom = index;
    emit changed();
}

void PublicDemoModel::closeRoom() {
    if (_openRoom < 0) return;
    _openRoom = -1;
    emit changed();
}

bool PublicDemoModel::send(const QString& text) {
    const QString trimmed = text.trimmed();
    if (_openRoom < 0 || trimmed.isEmpty() || text.size() > maxMessageLength) return false;
    _rooms[std::size_t(_openRoom)].lines.push_back(Line{trimmed, QString(), true});
    emit changed();
    return true;
}

}  // namespace trivalo::auth
