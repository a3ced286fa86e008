/*
 * Maps each glyph to its identifier as text, through one switch over the enum.
 */
#include "core/icons/trivalo_icon_kind.h"

namespace trivalo::icons {

QString trivaloIconKindName(TrivaloIconKind kind) {
    // There is no default label, so compilers that check enum switches can warn when a glyph is
    // added without a name here. A new glyph therefore needs its case in this switch, besides its
    // entries in the enum, in allTrivaloIconKinds and in TrivaloIcon::Kind.
    switch (kind) {
    // QStringLiteral builds the string data at compile time, so returning a name allocates
    // nothing. The text repeats the enumerator's spelling exactly, and a renamed glyph needs both
    // changed.
    case TrivaloIconKind::conversations: return QStringLiteral("conversations");
    case TrivaloIconKind::status: return QStringLiteral("status");
    case TrivaloIconKind::phone: return QStringLiteral("phone");
    case TrivaloIconKind::video: return QStringLiteral("video");
    case TrivaloIconKind::communities: return QStringLiteral("communities");
    case TrivaloIconKind::camera: return QStringLiteral("camera");
    case TrivaloIconKind::attachment: return QStringLiteral("attachment");
    case TrivaloIconKind::more: return QStringLiteral("more");
    case TrivaloIconKind::gift: return QStringLiteral("gift");
    case TrivaloIconKind::send: return QStringLiteral("send");
    case TrivaloIconKind::personAdd: return QStringLiteral("personAdd");
    case TrivaloIconKind::groupAdd: return QStringLiteral("groupAdd");
    case TrivaloIconKind::sync: return QStringLiteral("sync");
    case TrivaloIconKind::search: return QStringLiteral("search");
    case TrivaloIconKind::arrowBack: return QStringLiteral("arrowBack");
    case TrivaloIconKind::settings: return QStringLiteral("settings");
    case TrivaloIconKind::person: return QStringLiteral("person");
    case TrivaloIconKind::personSearch: return QStringLiteral("personSearch");
    case TrivaloIconKind::edit: return QStringLiteral("edit");
    case TrivaloIconKind::calendar: return QStringLiteral("calendar");
    case TrivaloIconKind::close: return QStringLiteral("close");
    case TrivaloIconKind::trash: return QStringLiteral("trash");
    case TrivaloIconKind::check: return QStringLiteral("check");
    case TrivaloIconKind::contactPage: return QStringLiteral("contactPage");
    case TrivaloIconKind::refresh: return QStringLiteral("refresh");
    case TrivaloIconKind::link: return QStringLiteral("link");
    case TrivaloIconKind::clock: return QStringLiteral("clock");
    case TrivaloIconKind::doneAll: return QStringLiteral("doneAll");
    case TrivaloIconKind::errorOutline: return QStringLiteral("errorOutline");
    }
    // Reached when the value matches no enumerator, as can happen after a cast from an arbitrary
    // integer; the caller then gets a null string, which also counts as empty.
    return {};
}

}  // namespace trivalo::icons
