/*
 * Turns the contact endpoints into typed results for one session. Each ContactDirectory operation
 * sends through guardedRead, guardedPost or guardedPut and decodes the JSON with the helpers here;
 * a decoded answer is given up through sessionEnded() when the session is no longer current. Where
 * the decoding runs decides how a bad answer surfaces: inside guardedRead a format error becomes a
 * network failure, while after the wait it reaches the caller as it is.
 */
#include "features/contacts/data/contact_directory.h"

#include "base/json_reading.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/data/conversations_data_source.h"

#include <algorithm>

namespace trivalo::contacts {

namespace {

using Json = nlohmann::ordered_json;
using formatting::FormatException;
using network::ApiClient;
using network::IsCurrent;
using network::QueryParameters;

const QString contactsPath = QStringLiteral("/api/v1/contacts");
const QString directPath = QStringLiteral("/api/v1/conversations/direct");

// An id that no encoding keeps inside its one path segment would name another resource.
QString segment(const QString& id) {
    if (!network::isPathSegmentId(id)) throw formatting::ArgumentError(formatting::invalidKeyText("id"));
    return network::pathSegment(id);
}

// An unfit id throws while the path is being built, so before any request is sent.
QString cardPath(const QString& messageId) { return contactsPath + QStringLiteral("/cards/") + segment(messageId); }

QString conversationPath(const QString& conversationId) {
    return contactsPath + QStringLiteral("/conversations/") + segment(conversationId);
}

[[noreturn]] void sessionEnded() { throw ContactStateError(contact_texts::sessionEnded); }

// A plain read runs its decode step inside the request, and the transport reports whatever that
// step raises as its own network failure, except a type failure, which passes unchanged.
template<class Decode>
auto decodedInside(const Decode& decode, const Json& body) {
    // Handlers are tried in order, so the two types that pass unchanged must stand before the
    // general one. An invalid card, for example, leaves here as an ApiException of kind network
    // that carries the format error's message.
    try {
        return decode(body);
    } catch (const formatting::JsonTypeError&) {
        throw;
    } catch (const network::ApiException&) {
        throw;
    } catch (const Exception& failure) {
        throw network::ApiException(network::ApiErrorKind::network,
                                    QString::fromLatin1(network::api_texts::unreachable), std::nullopt, std::nullopt,
                                    std::nullopt, failure.message());
    }
}

// An authenticated GET, guarded before and after. A read that failed because its session ended
// (the session's client ends what is in flight when it closes) reads as the ended session.
template<class Decode>
auto guardedRead(std::shared_ptr<ApiClient> api, IsCurrent isCurrent, QString path,
                 std::optional<QueryParameters> query, Decode decode)
    -> QCoro::Task<std::invoke_result_t<Decode, const Json&>> {
    if (!isCurrent()) sessionEnded();
    std::optional<std::invoke_result_t<Decode, const Json&>> result;
    try {
        auto reading = api->get(std::move(path), network::GetOptions{true, std::move(query)});
        const network::ApiResponse<Json> answer = co_await std::move(reading);
        result = decodedInside(decode, answer.data);
    } catch (const network::ApiException&) {
        // While the session lives the failure is the caller's to see. Otherwise it is swallowed,
        // result stays empty and the check below reports the ended session instead.
        if (isCurrent()) throw;
    }
    // The second half also drops a good answer whose session ended during the wait.
    if (!result || !isCurrent()) sessionEnded();
    co_return std::move(*result);
}

// The session-bound POST: nothing is sent for an ended session, and an answer that arrives
// after it ended is not given.
QCoro::Task<Json> guardedPost(std::shared_ptr<ApiClient> api, IsCurrent isCurrent, QString path, Json body) {
    // The client goes in by reference, so the shared pointer in this coroutine's frame is what
    // keeps it alive until the answer is in.
    auto posting = network::postForCurrentSession(*api, std::move(path), std::move(isCurrent), std::move(body));
    const network::ApiResponse<Json> answer = co_await std::move(posting);
    co_return answer.data;
}

// The session-bound PUT, without a body.
QCoro::Task<Json> guardedPut(std::shared_ptr<ApiClient> api, IsCurrent isCurrent, QString path) {
    // The session guard travels in the request and nothing is checked here after the wait; callers
    // check once more when they have decoded the answer.
    auto operation = api->sendWithDrain(
        network::ApiRequest{"PUT", std::move(path), true, std::nullopt, std::nullopt, std::move(isCurrent)});
    const network::ApiResponse<Json> answer = co_await operation.response;
    co_return answer.data;
}

Json lookupBody(const ContactLookup& lookup) {
    Json body = Json::object();
    // The kind's wire name is the key itself, so a lookup sends one field, not a kind and a value
    // side by side.
    body[formatting::toUtf8(toWire(lookup.kind))] = formatting::toUtf8(lookup.value);
    return body;
}

// The result refers into the answer, which must outlive it. An empty array is a valid empty list,
// but a missing or non-array field is a type failure.
const Json& itemsOf(const Json& answer) {
    const Json* items = formatting::findField(formatting::requireObject(answer), "items");
    if (!items || !items->is_array()) throw formatting::JsonTypeError();
    return *items;
}

std::optional<QString> nextCursorOf(const Json& answer) { return formatting::optionalTextField(answer, "nextCursor"); }

QList<Contact> contactsOf(const Json& answer) {
    QList<Contact> contacts;
    // One item that fails to decode fails the whole list; no partial list is returned.
    for (const Json& item : itemsOf(answer)) contacts.append(DirectoryMatch::decode(item).contact);
    return contacts;
}

bool savedOf(const Json& answer) { return formatting::boolField(formatting::requireObject(answer), "saved"); }

// A received card: its person must be the one the card names and, when it was being saved, saved.
SharedContactCard readCard(const Json& answer, const QString& contactUserId, bool save) {
    const auto invalid = [] { return FormatException(contact_texts::invalidCard); };
    if (!answer.is_object()) throw invalid();
    const Json* contact = formatting::findField(answer, "contact");
    if (!contact || !contact->is_object()) throw invalid();
    const Json* id = formatting::findField(*contact, "id");
    // Compared exactly, so a card that answers for another person is refused even if the rest of
    // it is well formed.
    if (!id || !id->is_string() || formatting::toQString(*id) != contactUserId) throw invalid();
    const Json* name = formatting::findField(*contact, "name");
    if (!name || !name->is_string()) throw invalid();
    SharedContactCard card;
    card.name = formatting::toQString(*name);
    // QString counts UTF-16 units: 80 plain letters pass and 81 fail, while 41 characters outside
    // the basic plane count as 82 and fail as well.
    if (formatting::isBlank(card.name) || card.name.size() > 80) throw invalid();
    const Json* saved = formatting::findField(answer, "saved");
    // With save set, an answer of false is refused; without it, both values are accepted and
    // passed on in the card.
    if (!saved || !saved->is_boolean() || (save && !saved->get<bool>())) throw invalid();
    card.saved = saved->get<bool>();
    // Avatar and phone are optional: a missing or non-text value leaves the field unset and does
    // not make the card invalid.
    if (const Json* avatar = formatting::findField(*contact, "avatarUrl"); avatar && avatar->is_string()) {
        if (QString url = formatting::toQString(*avatar); !url.isEmpty()) card.avatarUrl = url;
    }
    if (const Json* phone = formatting::findField(*contact, "phone"); phone && phone->is_string()) {
        card.phone = internationalPhone(formatting::toQString(*phone));
    }
    return card;
}

}  // namespace

DirectoryMatch DirectoryMatch::decode(const Json& json) {
    const Json& object = formatting::requireObject(json);
    DirectoryMatch match;
    match.contact = Contact::fromJson(object);
    const Json* status = formatting::findField(object, "phoneStatus");
    // Only the exact text "declared" counts; a missing status, null or other text reads as not
    // declared. The is_string() test must come first, since get_ref throws on another type.
    match.phoneDeclared = status && status->is_string() && status->get_ref<const std::string&>() == "declared";
    match.phone = formatting::optionalTextField(object, "phone");
    return match;
}

ShareableContact ShareableContact::fromJson(const Json& json) {
    const Json& object = formatting::requireObject(json);
    // Missing, non-text and blank values all fail with the same invalid-card error, so a contact
    // that gets through has an id and both names.
    const auto required = [&object](std::string_view key) {
        const Json* value = formatting::findField(object, key);
        if (!value || !value->is_string() || formatting::isBlank(formatting::toQString(*value))) {
            throw FormatException(contact_texts::invalidCard);
        }
        return formatting::toQString(*value);
    };
    ShareableContact contact;
    // The id is kept exactly as received, while the two names are trimmed.
    contact.id = required("id");
    contact.name = formatting::trimText(required("name"));
    contact.publicName = formatting::trimText(required("publicName"));
    if (const Json* phone = formatting::findField(object, "phone"); phone && phone->is_string()) {
        contact.phone = internationalPhone(formatting::toQString(*phone));
    }
    if (const Json* avatar = formatting::findField(object, "avatarUrl"); avatar && avatar->is_string()) {
        // Trimmed before the empty test, so an avatar address of spaces alone stays unset.
        if (QString url = formatting::trimText(formatting::toQString(*avatar)); !url.isEmpty()) contact.avatarUrl = url;
    }
    return contact;
}

ContactDirectory::ContactDirectory(std::shared_ptr<network::ApiClient> api, network::IsCurrent isCurrent)
    : _api(std::move(api)), _isCurrent(std::move(isCurrent)) {}

void ContactDirectory::requireCurrent() const {
    if (!isCurrent()) sessionEnded();
}

// Each operation copies what it needs before its first wait: the directory may be released with
// its session while a request is out.

QCoro::Task<DirectoryPage> ContactDirectory::list(std::optional<QString> cursor) {
    std::optional<QueryParameters> query;
    // Without a cursor the request carries no query at all, which asks for the list from its
    // start.
    if (cursor) query = QueryParameters{{QStringLiteral("after"), *cursor}};
    // Code after the wait must use this copy and not the member, because the directory itself may
    // be gone by then.
    const IsCurrent isCurrent = _isCurrent;
    auto reading = guardedRead(_api, isCurrent, contactsPath, std::move(query), [](const Json& body) { return body; });
    const Json answer = co_await std::move(reading);
    // The entries are read after the request: a contact that breaks its rules stays a format error.
    DirectoryPage page{contactsOf(answer), nextCursorOf(answer)};
    if (!isCurrent()) sessionEnded();
    co_return page;
}

QCoro::Task<ShareablePage> ContactDirectory::listShareable(std::optional<QString> cursor) {
    // ShareableContact::fromJson refuses an item without a public name, so the first flag is
    // needed for the answer to decode.
    QueryParameters query{{QStringLiteral("includePublicName"), QStringLiteral("1")},
                          {QStringLiteral("includeCardDetails"), QStringLiteral("1")}};
    if (cursor) query.append(QPair<QString, QString>(QStringLiteral("after"), *cursor));
    const IsCurrent isCurrent = _isCurrent;
    auto reading = guardedRead(_api, isCurrent, contactsPath, std::move(query), [](const Json& body) { return body; });
    const Json answer = co_await std::move(reading);
    ShareablePage page;
    for (const Json& item : itemsOf(answer)) page.items.append(ShareableContact::fromJson(item));
    page.nextCursor = nextCursorOf(answer);
    if (!isCurrent()) sessionEnded();
    co_return page;
}

QCoro::Task<QList<Contact>> ContactDirectory::frequent() {
    // The members are read while the arguments are built, before the wait. contactsOf runs inside
    // the request, so a contact that breaks its rules shows up here as a network failure, unlike
    // in list().
    auto reading = guardedRead(_api, _isCurrent, contactsPath + QStringLiteral("/frequent"), std::nullopt, contactsOf);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<DirectoryMatch>> ContactDirectory::resolve(ContactLookup lookup) {
    const IsCurrent isCurrent = _isCurrent;
    auto posting = guardedPost(_api, isCurrent, contactsPath + QStringLiteral("/resolve"), lookupBody(lookup));
    const Json answer = co_await std::move(posting);
    std::optional<DirectoryMatch> match;
    // A missing or null contact is the normal answer for nobody found and gives an empty result;
    // another value that is not an object is a type failure.
    if (const Json* contact = formatting::findField(formatting::requireObject(answer), "contact");
        contact && !contact->is_null()) {
        match = DirectoryMatch::decode(*contact);
    }
    if (!isCurrent()) sessionEnded();
    co_return match;
}

QCoro::Task<std::optional<Contact>> ContactDirectory::add(ContactLookup lookup, QString confirmUserId) {
    const IsCurrent isCurrent = _isCurrent;
    Json body = lookupBody(lookup);
    // The confirmed id is sent for phone lookups only, but the comparison with the answer below
    // applies to every kind.
    if (lookup.kind == ContactLookupKind::phone) body["confirmUserId"] = formatting::toUtf8(confirmUserId);
    auto posting = guardedPost(_api, isCurrent, contactsPath + QStringLiteral("/add"), std::move(body));
    const Json answer = co_await std::move(posting);
    std::optional<Contact> added;
    if (const Json* contact = formatting::findField(formatting::requireObject(answer), "contact");
        contact && !contact->is_null()) {
        added = DirectoryMatch::decode(*contact).contact;
        // The user confirmed one person by name; adding anybody else would be a silent mistake.
        if (added->id != confirmUserId) throw FormatException(contact_texts::otherPerson);
    }
    if (!isCurrent()) sessionEnded();
    co_return added;
}

QCoro::Task<QUrl> ContactDirectory::share() {
    const IsCurrent isCurrent = _isCurrent;
    auto posting = guardedPost(_api, isCurrent, contactsPath + QStringLiteral("/share-link"), Json::object());
    const Json answer = co_await std::move(posting);
    const QUrl url(formatting::textField(formatting::requireObject(answer), "url"), QUrl::StrictMode);
    // An empty text is an invalid QUrl as well, so it is refused here together with malformed
    // ones.
    if (!url.isValid()) throw FormatException(formatting::invalidKeyText("url"));
    if (!isCurrent()) sessionEnded();
    co_return url;
}

QCoro::Task<OpenedContactChat> ContactDirectory::openChat(QString token) {
    const IsCurrent isCurrent = _isCurrent;
    // The inner pair starts with a text, so nlohmann builds the object {"token": ...} from these
    // braces and not an array.
    auto posting = guardedPost(_api, isCurrent, contactsPath + QStringLiteral("/open-chat"),
                               Json{{"token", formatting::toUtf8(token)}});
    const Json answer = co_await std::move(posting);
    const Json& object = formatting::requireObject(answer);
    const Json* conversation = formatting::findField(object, "conversation");
    if (!conversation || !conversation->is_object()) throw formatting::JsonTypeError();
    const Json* contact = formatting::findField(object, "contact");
    // A missing contact is decoded as JSON null and so fails the object check in
    // DirectoryMatch::decode, like any other value that is not an object.
    OpenedContactChat opened{Conversation::fromJson(*conversation),
                             DirectoryMatch::decode(contact ? *contact : Json()).contact,
                             formatting::boolField(object, "saved")};
    const auto& members = opened.conversation.members;
    // The chat must be a direct one that includes the returned contact: with members A and B and a
    // contact C, the answer is refused.
    const bool withPeer = std::any_of(members.cbegin(), members.cend(),
                                      [&opened](const Contact& member) { return member.id == opened.peer.id; });
    if (opened.conversation.isGroup() || !withPeer) throw FormatException(contact_texts::invalidContactChat);
    if (!isCurrent()) sessionEnded();
    co_return opened;
}

QCoro::Task<Conversation> ContactDirectory::openSharedChat(QString contactCardMessageId, QString recipientId) {
    // Reports an ended session before the body is built; the check after the wait covers a session
    // that ends while the request is out.
    requireCurrent();
    const IsCurrent isCurrent = _isCurrent;
    auto posting = guardedPost(_api, isCurrent, directPath,
                               Json{{"recipientId", formatting::toUtf8(recipientId)},
                                    {"contactCardMessageId", formatting::toUtf8(contactCardMessageId)}});
    const Json answer = co_await std::move(posting);
    std::optional<Conversation> conversation = conversations::readDirectPreview(answer, recipientId);
    // An empty preview means the answer could not be read as a direct chat with this recipient,
    // and it is reported as unavailable, not returned empty.
    if (!conversation) throw FormatException(contact_texts::previewUnavailable);
    if (!isCurrent()) sessionEnded();
    co_return std::move(*conversation);
}

QCoro::Task<SharedContactCard> ContactDirectory::sharedContact(QString contactCardMessageId, QString contactUserId,
                                                               bool save) {
    // Stands before cardPath, so an ended session is reported ahead of an unfit message id.
    requireCurrent();
    const IsCurrent isCurrent = _isCurrent;
    const QString path = cardPath(contactCardMessageId);
    // Viewing and saving share one path and differ in the method, GET or PUT. An invalid card met
    // while viewing is decoded inside the request and becomes a network failure; met while saving
    // it stays a format error.
    if (!save) {
        auto reading = guardedRead(_api, isCurrent, path, std::nullopt,
                                   [contactUserId](const Json& body) { return readCard(body, contactUserId, false); });
        co_return co_await std::move(reading);
    }
    auto saving = guardedPut(_api, isCurrent, path);
    const Json answer = co_await std::move(saving);
    SharedContactCard card = readCard(answer, contactUserId, true);
    if (!isCurrent()) sessionEnded();
    co_return card;
}

QCoro::Task<void> ContactDirectory::saveConversationContact(QString conversationId) {
    requireCurrent();
    const IsCurrent isCurrent = _isCurrent;
    auto saving = guardedPut(_api, isCurrent, conversationPath(conversationId));
    const Json answer = co_await std::move(saving);
    const bool saved = savedOf(answer);
    // Checked before the saved flag, so an ended session is reported as such and not as a contact
    // that was not added.
    if (!isCurrent()) sessionEnded();
    if (!saved) throw ContactStateError(contact_texts::notAdded);
}

QCoro::Task<bool> ContactDirectory::isConversationContactSaved(QString conversationId) {
    // The path is built before guardedRead makes its first session check, so here an unfit id is
    // reported even when the session has ended.
    auto reading = guardedRead(_api, _isCurrent, conversationPath(conversationId), std::nullopt, savedOf);
    co_return co_await std::move(reading);
}

const state::Provider<std::shared_ptr<ContactDirectory>> contactDirectoryProvider{
    [](state::Ref& ref) {
        // Built once per session scope and disposed only when that scope closes, after its
        // session's life ended: the session's guard is the directory's whole liveness.
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        // The session's own client: an expired access token is renewed once and the request
        // repeated, where the plain client would report an ended session.
        return std::make_shared<ContactDirectory>(ref.watch(auth::authApiClientProvider), guard.predicate());
    },
    {.name = QStringLiteral("contactDirectory"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::contacts
