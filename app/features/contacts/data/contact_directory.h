#pragma once

#include "core/network/api_client.h"
#include "core/state/provider.h"
#include "features/contacts/data/contact_links.h"
#include "features/contacts/data/contact_texts.h"
#include "features/conversations/domain/conversation.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace trivalo::contacts {

using conversations::Contact;
using conversations::Conversation;

// One page of the user's contacts; no cursor on the last page.
struct DirectoryPage {
    QList<Contact> items;
    std::optional<QString> nextCursor;
    bool operator==(const DirectoryPage&) const = default;
};

// A person the directory knows, with whether the phone number is only what the person declared.
struct DirectoryMatch {
    Contact contact;
    bool phoneDeclared = false;
    std::optional<QString> phone;

    // An object read as a Contact (its format errors pass on), "phoneStatus" compared with
    // "declared", "phone" a text or null (else JsonTypeError).
    static DirectoryMatch decode(const nlohmann::ordered_json& json);
    bool operator==(const DirectoryMatch&) const = default;
};

// A contact as it can be sent on as a card.
struct ShareableContact {
    QString id;
    QString name;        // trimmed
    QString publicName;  // trimmed
    std::optional<QString> phone;  // international form, none when the server's does not read as one
    std::optional<QString> avatarUrl;

    // "id", "name" and "publicName" must be texts that are not blank, else FormatException
    // "Cartão de contato inválido.".
    static ShareableContact fromJson(const nlohmann::ordered_json& json);
    bool operator==(const ShareableContact&) const = default;
};

struct ShareablePage {
    QList<ShareableContact> items;
    std::optional<QString> nextCursor;
    bool operator==(const ShareablePage&) const = default;
};

// A contact card received in a conversation, as the server holds it for the user.
struct SharedContactCard {
    std::optional<QString> avatarUrl;
    QString name;  // as received
    std::optional<QString> phone;
    bool saved = false;
    bool operator==(const SharedContactCard&) const = default;
};

// The direct conversation behind a contact link.
struct OpenedContactChat {
    Conversation conversation;
    Contact peer;
    bool saved = false;
};

// The REST client of the user's contact directory, bound to one signed-in session.
//
// Every call except the four that post (resolve, add, share, openChat) asks the guard before it
// starts, and every call asks it again once the answer is decoded: a call of an ended session
// fails with ContactStateError "Sessão encerrada." and never answers with the old session's data.
// The posts and puts go through the transport's session-bound calls, which fail with its
// MUTATION_SUPERSEDED failure when the guard turns false before sending or on arrival.
//
// What a plain read's decode step rejects is reported as the transport's network failure (the
// step runs inside the request); the posts and puts check their answers after the request, so
// their format errors reach the caller unchanged. Type failures pass unchanged everywhere.
class ContactDirectory {
public:
    ContactDirectory(std::shared_ptr<network::ApiClient> api, network::IsCurrent isCurrent);

    bool isCurrent() const { return _isCurrent && _isCurrent(); }

    QCoro::Task<DirectoryPage> list(std::optional<QString> cursor = std::nullopt);
    QCoro::Task<ShareablePage> listShareable(std::optional<QString> cursor = std::nullopt);
    QCoro::Task<QList<Contact>> frequent();
    QCoro::Task<std::optional<DirectoryMatch>> resolve(ContactLookup lookup);
    // For a phone lookup the server is told whom the user confirmed; the answer is checked
    // against that person for either kind (FormatException "Pessoa diferente da confirmada.").
    QCoro::Task<std::optional<Contact>> add(ContactLookup lookup, QString confirmUserId);
    // The user's own contact link.
    QCoro::Task<QUrl> share();
    QCoro::Task<OpenedContactChat> openChat(QString token);
    QCoro::Task<Conversation> openSharedChat(QString contactCardMessageId, QString recipientId);
    // Reads a received card, or with `save` stores its person among the user's contacts.
    QCoro::Task<SharedContactCard> sharedContact(QString contactCardMessageId, QString contactUserId,
                                                 bool save = false);
    QCoro::Task<void> saveConversationContact(QString conversationId);
    QCoro::Task<bool> isConversationContactSaved(QString conversationId);

private:
    void requireCurrent() const;

    std::shared_ptr<network::ApiClient> _api;
    network::IsCurrent _isCurrent;
};

// The open session's directory (session scope): current exactly while its session is the
// signed-in one. It sends through the session's own client, which renews an expired access token
// once and repeats the request.
extern const state::Provider<std::shared_ptr<ContactDirectory>> contactDirectoryProvider;

}  // namespace trivalo::contacts
