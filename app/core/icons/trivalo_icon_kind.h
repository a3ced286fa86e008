/*
 * Defines the set of glyphs, a constant list for looping over them, and a lookup of their names.
 */
#pragma once

#include <QString>

#include <array>

namespace trivalo::icons {

// The app's own line glyphs. Only the drawing matters: no member is stored or sent anywhere.
enum class TrivaloIconKind {
    // Numbering starts at 0 and follows the order here, which TrivaloIcon::Kind must repeat
    // because the two are converted by a plain cast.
    conversations,
    status,
    phone,
    video,
    communities,
    camera,
    attachment,
    more,
    gift,
    send,
    personAdd,
    groupAdd,
    sync,
    search,
    arrowBack,
    settings,
    person,
    personSearch,
    edit,
    calendar,
    close,
    trash,
    check,
    contactPage,
    refresh,
    link,
    clock,
    doneAll,
    errorOutline,
};

// The length must grow with the enum. Too many entries fail to compile, but too few would leave
// zero-filled slots at the end, and zero is conversations, so that glyph would turn up twice.
inline constexpr std::array<TrivaloIconKind, 29> allTrivaloIconKinds = {
    TrivaloIconKind::conversations, TrivaloIconKind::status,    TrivaloIconKind::phone,
    TrivaloIconKind::video,         TrivaloIconKind::communities, TrivaloIconKind::camera,
    TrivaloIconKind::attachment,    TrivaloIconKind::more,      TrivaloIconKind::gift,
    TrivaloIconKind::send,          TrivaloIconKind::personAdd, TrivaloIconKind::groupAdd,
    TrivaloIconKind::sync,          TrivaloIconKind::search,    TrivaloIconKind::arrowBack,
    TrivaloIconKind::settings,      TrivaloIconKind::person,    TrivaloIconKind::personSearch,
    TrivaloIconKind::edit,          TrivaloIconKind::calendar,  TrivaloIconKind::close,
    TrivaloIconKind::trash,         TrivaloIconKind::check,     TrivaloIconKind::contactPage,
    TrivaloIconKind::refresh,       TrivaloIconKind::link,      TrivaloIconKind::clock,
    TrivaloIconKind::doneAll,       TrivaloIconKind::errorOutline,
};

// The member's own name ("personAdd"), for logs and test names.
QString trivaloIconKindName(TrivaloIconKind kind);

}  // namespace trivalo::icons
