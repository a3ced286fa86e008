#pragma once

#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/state/provider_family.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::contacts {

// The user's own notes about one contact, kept on the server, beside the number the server
// knows for that contact (`phone`, never written by the app).
struct ContactPersonalDetails {
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> alias;
    std::optional<QString> birthday;  // a calendar date, year-month-day
    std::optional<QString> privatePhone;
    std::optional<QString> phone;

    // An object whose six keys, when present, are texts or null; anything else is a JsonTypeError.
    static ContactPersonalDetails decode(const nlohmann::ordered_json& json);

    // The given and family names that are set and not empty, joined by one space; none without
    // either. Not trimmed: a name of blanks still counts.
    std::optional<QString> displayName() const;

    // What a save sends: always the five editable keys, in order, null for a field not set.
    nlohmann::ordered_json editable() const;

    bool operator==(const ContactPersonalDetails&) const = default;
};

// "/api/v1/contacts/<id>/details", the id percent-encoded as one segment (an id no encoding keeps
// in its segment is refused with ArgumentError).
QString contactDetailsPath(const QString& contactUserId);

// Saves the details through the transport's session-bound PUT with `isCurrent` as its check.
// Nothing is sent when the check is already false: ContactStateError "A sessão mudou.".
QCoro::Task<void> updateContactDetails(std::shared_ptr<network::ApiClient> client, QString contactUserId,
                                       ContactPersonalDetails details, network::IsCurrent isCurrent);

// Removes the contact and its details through the session-bound DELETE, checked the same way.
QCoro::Task<void> removePersonalContact(std::shared_ptr<network::ApiClient> client, QString contactUserId,
                                        network::IsCurrent isCurrent);

// A contact's details, keyed by the contact's user id (session scope, released with its last
// reader). None without a request for the signed-in user's own id or without the server's
// services; none for a contact whose details were never saved (404). Writers invalidate the
// entry of the contact they changed.
extern const state::ProviderFamily<async::Future<std::optional<ContactPersonalDetails>>, QString>
    contactPersonalDetailsProvider;

}  // namespace trivalo::contacts
