#pragma once

#include "core/async/clock.h"
#include "core/localization/assistant_strings.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"
#include "features/conversations/domain/conversation.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One person the page offers: a candidate, a frequent contact.
struct NewConversationRow {
    QString id;
    QString name;
    QString subtitle;
    QString avatarUrl;

    friend bool operator==(const NewConversationRow&, const NewConversationRow&) = default;
};

// The signed-in user as the self row shows them.
struct NewConversationSelf {
    QString displayName;
    QString username;
    QString avatarUrl;
    std::int64_t avatarRevision = 0;
    friend bool operator==(const NewConversationSelf&, const NewConversationSelf&) = default;
};

// Everything the page reaches outside itself; the opener fills it from the open session, tests
// script it. Every call that waits is given the work of the session open when it is made.
struct NewConversationSteps {
    std::function<QCoro::Task<QList<Contact>>(QString query)> search;
    std::function<QCoro::Task<contacts::DirectoryPage>(std::optional<QString> cursor)> listDirectory;
    std::function<QCoro::Task<Conversation>(QString recipientId)> createDirect;
    // `fresh` drops what an earlier read kept, so a contact added meanwhile shows.
    std::function<QCoro::Task<QList<Contact>>(bool fresh)> frequentContacts;
    // Puts the chat with `conversation` where this page is.
    std::function<void(const Conversation& conversation)> openChat;
    // Pick mode's way out with the chosen contact.
    std::function<void(const Contact& contact)> returnContact;
    // The back action; in pick mode nobody was chosen.
    std::function<void()> leave;
    // Each completes once the page it opened has closed.
    std::function<QCoro::Task<void>()> openContactEditor;
    std::function<QCoro::Task<void>()> openContactSync;
    std::function<QCoro::Task<void>()> showContactLink;
    // Absent hooks leave their entry disabled (group) or hidden (assistant).
    std::function<void()> openGroupCreation;
    std::function<void()> openAssistant;
    std::function<void(const QString& text)> showNotice;
    // The address book of the device; there is none on the desktop.
    bool addressBookAvailable = false;
    bool useApiServices = true;
    // The product's name in the search hint of the local mode.
    QString appName = QStringLiteral("Trivalo");
    QString assistantName;
};

// The page from which the user starts a one-to-one conversation, or, in pick mode, chooses the
// person a caller asked for. It lists the user's contacts directory page by page, searches people
// on the server 300 ms after the last keystroke, offers the user's own notes conversation and the
// entries for a new group, a new contact and the user's own contact link. Results are applied only
// while their search generation, directory generation or open token and the session are still the
// ones they started with, so a late answer never lands on a newer query or another user's page.
class NewConversationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by NewConversationPages")
    Q_PROPERTY(bool pickRecipient READ pickRecipient CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString queryText READ queryText NOTIFY queryTextChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)
    Q_PROPERTY(bool searchFailed READ searchFailed NOTIFY searchFailedChanged)
    Q_PROPERTY(bool panoramaLayout READ panoramaLayout WRITE setPanoramaLayout NOTIFY panoramaLayoutChanged)
    Q_PROPERTY(bool showsActions READ showsActions NOTIFY showsActionsChanged)
    Q_PROPERTY(bool canOpenGroup READ canOpenGroup NOTIFY canOpenGroupChanged)
    Q_PROPERTY(bool canAddContact READ canAddContact NOTIFY canAddContactChanged)
    Q_PROPERTY(bool showsSync READ showsSync CONSTANT)
    Q_PROPERTY(bool canSync READ canSync NOTIFY canSyncChanged)
    Q_PROPERTY(bool showsContactLink READ showsContactLink CONSTANT)
    Q_PROPERTY(bool canShareContact READ canShareContact NOTIFY canShareContactChanged)
    Q_PROPERTY(bool showsAssistant READ showsAssistant CONSTANT)
    Q_PROPERTY(QString assistantName READ assistantName CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* frequent READ frequent CONSTANT)
    Q_PROPERTY(bool showsFrequent READ showsFrequent NOTIFY showsFrequentChanged)
    Q_PROPERTY(QString directoryHeading READ directoryHeading NOTIFY directoryHeadingChanged)
    Q_PROPERTY(bool showsSelfRow READ showsSelfRow NOTIFY showsSelfRowChanged)
    Q_PROPERTY(QString selfTitle READ selfTitle NOTIFY selfTitleChanged)
    Q_PROPERTY(QString selfAvatarUrl READ selfAvatarUrl NOTIFY selfAvatarUrlChanged)
    Q_PROPERTY(int selfAvatarRevision READ selfAvatarRevision NOTIFY selfAvatarRevisionChanged)
    Q_PROPERTY(trivalo::models::IdListModel* contacts READ contacts CONSTANT)
    Q_PROPERTY(QString searchFailedText READ searchFailedText CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)
    // Empty while nothing is to be said.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    // "" (nothing), "loading", "retry" or "more": what ends the directory's rows.
    Q_PROPERTY(QString directoryFooter READ directoryFooter NOTIFY directoryFooterChanged)
    Q_PROPERTY(QString directoryButtonText READ directoryButtonText NOTIFY directoryButtonTextChanged)
    Q_PROPERTY(trivalo::contacts::MyContactLinkDialogModel* contactLinkDialog READ contactLinkDialog CONSTANT)

public:
    static constexpr std::chrono::milliseconds searchDelay{300};

    // `languageCode` picks the picker phrases: "en", "es", anything else Portuguese.
    NewConversationPageModel(bool pickRecipient, QString initialQuery, QString languageCode,
                             std::optional<auth::AuthenticatedSessionIdentity> identity, NewConversationSteps steps,
                             async::Clock& clock, QObject* parent = nullptr);
    ~NewConversationPageModel() override;

    bool pickRecipient() const { return _pick; }
    QString title() const;
    QString searchHint() const;
    QString queryText() const { return _queryText; }
    bool searching() const { return _searching; }
    bool opening() const { return _opening; }
    bool searchFailed() const { return _searchFailed; }
    bool panoramaLayout() const { return _panorama; }
    void setPanoramaLayout(bool panorama);
    bool showsActions() const;
    bool canOpenGroup() const { return !_opening && bool(_steps.openGroupCreation); }
    bool canAddContact() const { return _steps.useApiServices && !_opening; }
    bool showsSync() const { return !_steps.useApiServices || _steps.addressBookAvailable; }
    bool canSync() const { return _steps.useApiServices && !_opening; }
    bool showsContactLink() const { return _steps.useApiServices; }
    bool canShareContact() const { return !_opening && !_sharingLink; }
    bool showsAssistant() const { return !_pick && bool(_steps.openAssistant); }
    QString assistantName() const { return _steps.assistantName; }
    models::IdListModel* frequent() const;
    bool showsFrequent() const;
    QString directoryHeading() const;
    bool showsSelfRow() const;
    QString selfTitle() const;
    QString selfAvatarUrl() const { return _self ? _self->avatarUrl : QString(); }
    int selfAvatarRevision() const { return _self ? int(_self->avatarRevision) : 0; }
    models::IdListModel* contacts() const;
    QString searchFailedText() const { return _phrases.text(localization::AssistantPhrase::contactSearchFailed); }
    QString retryText() const { return _phrases.text(localization::AssistantPhrase::retry); }
    QString emptyText() const;
    QString directoryFooter() const;
    QString directoryButtonText() const;
    contacts::MyContactLinkDialogModel* contactLinkDialog() const { return _linkDialog; }
    void setContactLinkDialog(contacts::MyContactLinkDialogModel* dialog) { _linkDialog = dialog; }

    // For tests and the opener.
    const std::vector<NewConversationRow>& rows() const;
    const std::vector<NewConversationRow>& frequentRows() const;
    bool directoryLoading() const { return _directoryLoading; }
    bool directoryFailed() const { return _directoryFailed; }
    std::optional<QString> directoryCursor() const { return _directoryCursor; }
    bool sharingLink() const { return _sharingLink; }

    // The signed-in identity now; another one (or none) resets the page.
    void setSessionIdentity(std::optional<auth::AuthenticatedSessionIdentity> identity);
    void setSelf(std::optional<NewConversationSelf> self);
    // The local mode's candidates: the people of the user's conversations.
    void setConversations(QList<Conversation> conversations);

    // The first frame: the directory's first page, then the initial query's search.
    Q_INVOKABLE void shown();
    // The search field changed.
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void retrySearch() { search(_queryText); }
    // The directory's button: from the first page when there is no cursor, else the next page.
    Q_INVOKABLE void continueDirectory() { loadDirectory(!_directoryCursor.has_value()); }
    void loadDirectory(bool startOver);
    // A candidate or frequent row.
    Q_INVOKABLE void openRow(const QString& contactId);
    Q_INVOKABLE void openSelf();
    void openContact(const Contact& contact);
    Q_INVOKABLE void openGroup();
    Q_INVOKABLE void addContact();
    Q_INVOKABLE void syncContacts();
    Q_INVOKABLE void shareContact();
    Q_INVOKABLE void openAssistant();
    // The back action.
    Q_INVOKABLE void back();

signals:
    void titleChanged();
    void queryTextChanged();
    void searchingChanged();
    void openingChanged();
    void searchFailedChanged();
    void panoramaLayoutChanged();
    void showsActionsChanged();
    void canOpenGroupChanged();
    void canAddContactChanged();
    void canSyncChanged();
    void canShareContactChanged();
    void showsFrequentChanged();
    void directoryHeadingChanged();
    void showsSelfRowChanged();
    void selfTitleChanged();
    void selfAvatarUrlChanged();
    void selfAvatarRevisionChanged();
    void emptyTextChanged();
    void directoryFooterChanged();
    void directoryButtonTextChanged();

private:
    using Rows = models::IdListModelOf<NewConversationRow>;

    static QCoro::Task<void> runSearch(QPointer<NewConversationPageModel> self, QString query, std::uint64_t generation);
    static QCoro::Task<void> runDirectory(QPointer<NewConversationPageModel> self, std::optional<QString> cursor,
                                          std::uint64_t generation);
    static QCoro::Task<void> runFrequent(QPointer<NewConversationPageModel> self, bool fresh, std::uint64_t generation);
    static QCoro::Task<void> runOpen(QPointer<NewConversationPageModel> self, Contact contact, std::uint64_t token);
    static QCoro::Task<void> runShare(QPointer<NewConversationPageModel> self);
    static QCoro::Task<void> runDirectoryAction(QPointer<NewConversationPageModel> self, bool editor);
    void loadFrequent(bool fresh);
    bool sameSession(const std::optional<auth::AuthenticatedSessionIdentity>& identity) const;
    QString foldedQuery() const { return _queryText.trimmed().toLower(); }
    NewConversationRow rowOf(const Contact& contact) const;
    std::optional<Contact> contactOf(const QString& id) const;
    void refresh();

    const bool _pick;
    const localization::AssistantStrings _phrases;
    NewConversationSteps _steps;
    async::Clock& _clock;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    std::optional<NewConversationSelf> _self;
    QList<Conversation> _conversations;
    bool _panorama = false;
    bool _started = false;

    QString _queryText;
    QList<Contact> _searchResults;
    bool _searching = false;
    bool _opening = false;
    bool _searchFailed = false;
    std::unique_ptr<async::Timer> _searchDebounce;
    std::uint64_t _searchGeneration = 0;
    std::uint64_t _openSerial = 0;
    std::optional<std::uint64_t> _openOperation;

    std::vector<Contact> _directoryContacts;
    std::optional<QString> _directoryCursor;
    // Every cursor asked for since the last start over: a server that hands any of them back
    // would otherwise send the page round the same pages for ever.
    QSet<QString> _askedCursors;
    std::uint64_t _directoryGeneration = 0;
    bool _directoryLoading = false;
    bool _directoryFailed = false;
    bool _sharingLink = false;

    QList<Contact> _frequentContacts;
    std::uint64_t _frequentGeneration = 0;

    std::unique_ptr<Rows> _rows;
    std::unique_ptr<Rows> _frequentList;
    QPointer<contacts::MyContactLinkDialogModel> _linkDialog;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
