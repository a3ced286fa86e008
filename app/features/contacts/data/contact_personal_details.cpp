/*
 * Reads, saves and removes the user's notes about a contact, all at the one path that
 * contactDetailsPath builds. Reading goes through the provider, which answers per contact id and
 * skips the request where there is nothing to ask. The two changing calls take a session check,
 * test it before anything is sent and then hand it on to the transport. Neither of them touches
 * the provider's entry, so their callers have to invalidate it.
 */
#include "features/contacts/data/contact_personal_details.h"

#include "base/json_reading.h"
#include "core/config/app_environment_providers.h"
#include "core/network/api_exception.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/contacts/data/contact_texts.h"

#include <QStringList>

namespace trivalo::contacts {

namespace {

using Json = nlohmann::ordered_json;

// An unset text becomes an explicit null, so its key stays in the body.
Json nullableText(const std::optional<QString>& text) { return text ? formatting::textJson(*text) : Json(nullptr); }

// The client and id are taken by value because the coroutine still needs them after its caller has
// returned.
QCoro::Task<std::optional<ContactPersonalDetails>> readDetails(std::shared_ptr<network::ApiClient> client,
                                                               QString contactUserId) {
    std::optional<ContactPersonalDetails> details;
    bool neverSaved = false;
    try {
        auto reading = client->get(contactDetailsPath(contactUserId), ContactPersonalDetails::decode);
        details = (co_await std::move(reading)).data;
    } catch (const network::ApiException& failure) {
        // Only 404 is read as "nothing saved". Any other status goes on as an error, so a failing
        // server is not mistaken for a contact without details.
        if (failure.statusCode() != 404) throw;
        neverSaved = true;
    }
    if (neverSaved) co_return std::nullopt;
    co_return details;
}

}  // namespace

ContactPersonalDetails ContactPersonalDetails::decode(const Json& json) {
    const Json& object = formatting::requireObject(json);
    // The values are matched to the fields by position, and all six have the same type: a changed
    // order here or in the struct would still compile and silently swap them.
    return ContactPersonalDetails{
        formatting::optionalTextField(object, "givenName"), formatting::optionalTextField(object, "familyName"),
        formatting::optionalTextField(object, "alias"),     formatting::optionalTextField(object, "birthday"),
        formatting::optionalTextField(object, "privatePhone"), formatting::optionalTextField(object, "phone")};
}

std::optional<QString> ContactPersonalDetails::displayName() const {
    QStringList parts;
    // Empty parts are skipped so that the join leaves no stray space: "" and "Silva" give "Silva",
    // "Ana" and "Silva" give "Ana Silva".
    if (givenName && !givenName->isEmpty()) parts.append(*givenName);
    if (familyName && !familyName->isEmpty()) parts.append(*familyName);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(u' ');
}

// Since unset fields are sent as null, a caller changing one field should start from the stored
// details, not from an empty object.
Json ContactPersonalDetails::editable() const {
    return Json{{"givenName", nullableText(givenName)},
                {"familyName", nullableText(familyName)},
                {"alias", nullableText(alias)},
                {"birthday", nullableText(birthday)},
                {"privatePhone", nullableText(privatePhone)}};
}

QString contactDetailsPath(const QString& contactUserId) {
    // Thrown before any request is made. The coroutines below call this inside their bodies, so
    // there the error surfaces when their task is awaited.
    if (!network::isPathSegmentId(contactUserId)) throw formatting::ArgumentError(formatting::invalidKeyText("id"));
    return QStringLiteral("/api/v1/contacts/") + network::pathSegment(contactUserId) + QStringLiteral("/details");
}

QCoro::Task<void> updateContactDetails(std::shared_ptr<network::ApiClient> client, QString contactUserId,
                                       ContactPersonalDetails details, network::IsCurrent isCurrent) {
    // An empty check counts as not current. The test has to stay above the next line, which moves
    // isCurrent away.
    if (!isCurrent || !isCurrent()) throw ContactStateError(contact_texts::sessionChanged);
    auto operation = client->putWithDrain(contactDetailsPath(contactUserId), std::move(isCurrent), details.editable());
    co_await operation.response;
}

QCoro::Task<void> removePersonalContact(std::shared_ptr<network::ApiClient> client, QString contactUserId,
                                        network::IsCurrent isCurrent) {
    // Same order as in updateContactDetails: test the check first, then give it away.
    if (!isCurrent || !isCurrent()) throw ContactStateError(contact_texts::sessionChanged);
    auto removing = client->deleteForSession(contactDetailsPath(contactUserId), std::move(isCurrent));
    co_await std::move(removing);
}

const state::ProviderFamily<async::Future<std::optional<ContactPersonalDetails>>, QString>
    contactPersonalDetailsProvider{
        [](state::Ref& ref, const QString& contactUserId) {
            using Details = std::optional<ContactPersonalDetails>;
            const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
            // Both cases answer with a finished future, and the client provider is not watched for
            // them.
            if (identity.userId == contactUserId || !ref.watch(config::useApiServicesProvider)) {
                return async::Future<Details>::ready(std::nullopt);
            }
            // The session's own client, so an expired access token is renewed rather than read
            // as an ended session.
            return async::toFuture(readDetails(ref.watch(auth::authApiClientProvider), contactUserId));
        },
        {.name = QStringLiteral("contactPersonalDetails"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::contacts
