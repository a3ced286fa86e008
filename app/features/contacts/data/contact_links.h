#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace trivalo::contacts {

// A number in international form ("+", a non-zero digit, 7 to 15 digits in all) once white space
// and the separators "(", ")", ".", "-" are removed; none otherwise.
std::optional<QString> internationalPhone(const QString& text);

// internationalPhone of the text; failing that, and only for the region "BR", a national number
// of a known area code (ten digits with a landline beginning 2-5, or eleven with a mobile
// beginning 9) written with "+55". A trunk prefix 0 and other regions' national numbers are
// not understood.
std::optional<QString> contactPhone(const QString& text, const std::optional<QString>& regionCode);

// The token of a contact link, for exactly two forms: "trivalo://contact/<token>" and
// "https://<origin host and port>/c/<token>", without user information, query or fragment.
// Anything else, a link of another server included, gives none.
std::optional<QString> contactLinkToken(const std::optional<QUrl>& link, const QUrl& origin);

enum class ContactLookupKind { phone, token };

// "phone" or "token": also the key under which a lookup is sent.
QString toWire(ContactLookupKind kind);

// How the user named a person: an international number or a contact-link token.
struct ContactLookup {
    ContactLookupKind kind = ContactLookupKind::phone;
    QString value;

    // A number first (contactPhone with the region), then a contact link of this server; none
    // when the text is neither, so the caller can say it was not understood.
    static std::optional<ContactLookup> parse(const QString& text, const QUrl& linkOrigin,
                                              const std::optional<QString>& regionCode);

    bool operator==(const ContactLookup&) const = default;
};

}  // namespace trivalo::contacts
