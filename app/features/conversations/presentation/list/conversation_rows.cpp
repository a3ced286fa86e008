/*
 * Turns the list's index and display into a model of rows, an optional archived header or a single
 * empty state. Each update() builds entries from the input and the sources, reusing previous rows
 * where it can, and hands them to an id-keyed model. Rows are immutable data behind a shared
 * pointer with a shared context, so comparing two of them is cheap; their texts are made on first
 * read. When exactly one conversation changed, a short path moves and replaces that row alone. The
 * order matters: previous rows are read from the model before it is altered, and what is on screen
 * is remembered afterwards.
 */
#include "features/conversations/presentation/list/conversation_rows.h"

#include "core/localization/ui_language.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_initials.h"
#include "features/conversations/presentation/list/conversation_row_sources.h"
#include "features/conversations/presentation/localized_message_preview.h"

#include <QVariant>

#include <algorithm>

namespace trivalo::conversations {

using localization::translate;

namespace {

enum class PresenceKind { none, online, lastSeen };

// What every row of one rebuild shares. A rebuild that changes none of it hands the rows the
// same context, so unchanged rows compare equal and are not announced again.
struct RowContext {
    bool english = false;
    bool readOnly = false;
    bool splitView = false;
    bool avatarDiskCache = false;
    bool apiServices = false;
    bool clearGroupAvailable = false;
    bool selectionMode = false;
    QList<Folder> folders;
    std::function<QString(const QDateTime&, bool)> messageTime;

    // `messageTime` is left out, as functions cannot be compared. It comes from the sources, which
    // are set once in the constructor, so it does not differ between two rebuilds.
    bool sameAs(const RowContext& other) const {
        return english == other.english && readOnly == other.readOnly && splitView == other.splitView &&
               avatarDiskCache == other.avatarDiskCache && apiServices == other.apiServices &&
               clearGroupAvailable == other.clearGroupAvailable && selectionMode == other.selectionMode &&
               folders == other.folders;
    }
};

// The texts of a row, made when the view first reads one.
struct RowTexts {
    // Everything here is derived from ConversationRowData and its context, so these texts take no
    // part in comparing rows.
    QString initials;
    QString avatarLabel;
    QString lineKind;
    QString lineText;
    QString timeLabel;
    QString unreadBadge;
    QString pinText;
    QString muteText;
    QString archiveText;
    QString favoriteText;
    // Runs parallel to `folderTexts`: the id and the menu text of one folder share an index.
    QStringList folderIds;
    QStringList folderTexts;
};

const QString kRowKind = QStringLiteral("row");
const QString kHeaderKind = QStringLiteral("archived-header");
const QString kEmptyKind = QStringLiteral("empty");
const QString kArchivedKey = QStringLiteral("archived-section");
const QString kEmptyKey = QStringLiteral("conversation-filter-empty");
const QString kTilePrefix = QStringLiteral("conversation-tile-");

// The first member with an id that is not `userId`; none without a user.
const Contact* otherMember(const ConversationSummary& summary, const std::optional<QString>& userId) {
    // The user's own entry must not be picked for a direct conversation, and without a user it
    // could not be told apart, so nobody is picked.
    if (!userId) return nullptr;
    for (const Contact& member : summary.members()) {
        if (!member.id.isEmpty() && member.id != *userId) return &member;
    }
    return nullptr;
}

}  // namespace

// Only what a row shows is copied from its summary: a rebuild copies thousands of rows.
struct ConversationRowData {
    QString id;
    QString title;
    std::shared_ptr<const ChatMessage> lastMessage;
    formatting::Instant lastMessageAt;
    std::int64_t unreadCount = 0;
    bool group = false;
    bool pinned = false;
    bool muted = false;
    bool archived = false;
    bool favorite = false;
    QString displayName;
    QString draft;
    QString avatarUrl;
    PresenceKind presence = PresenceKind::none;
    QDateTime lastSeenAt;
    // Not shown: it records whose presence was looked up, so that the next rebuild can take the
    // answer over if the member is still the same.
    QString presenceMemberId;
    // Three states: empty for no call, true for a video call, false for a voice call.
    std::optional<bool> callVideo;
    bool checked = false;
    bool active = false;
    bool pending = false;
    // One flag for each folder of the context, in the same order; empty when there are no folders.
    QList<bool> memberships;
    std::shared_ptr<const RowContext> context;
    // Mutable because it is filled on a const row at the first read. Rows that are never scrolled
    // into view need not pay for translation and formatting.
    mutable std::optional<RowTexts> texts;

    ConversationRowData() = default;
    // Copies what comes straight from the summary; names, avatar, presence, selection and context
    // are filled in by update() before the row is shared as const.
    explicit ConversationRowData(const ConversationSummary& s)
        : id(s.id()),
          title(s.title()),
          lastMessage(s.lastMessage()),
          lastMessageAt(s.lastMessageAt()),
          unreadCount(s.unreadCount()),
          group(s.isGroup()),
          pinned(s.isPinned()),
          muted(s.isMuted()),
          archived(s.isArchived()),
          favorite(s.isFavorite()) {}

    const RowTexts& made() const {
        if (!texts) texts = makeTexts();
        return *texts;
    }

    RowTexts makeTexts() const {
        RowTexts t;
        t.initials = profileInitials(displayName);
        t.avatarLabel = group ? translate(QStringLiteral("Avatar do grupo %1")).arg(title)
                              : translate(QStringLiteral("Avatar de %1")).arg(displayName);
        // The order is the priority of the second line: a call hides a draft, and a draft hides
        // the last message. With none of them a group says that it is one, while a direct
        // conversation keeps the kind "preview" with an empty text.
        if (callVideo) {
            t.lineKind = QStringLiteral("call");
            t.lineText = translate(*callVideo ? QStringLiteral("Em chamada de vídeo") : QStringLiteral("Em chamada de voz"));
        } else if (!draft.isEmpty()) {
            t.lineKind = QStringLiteral("draft");
            t.lineText = translate(QStringLiteral("Rascunho: %1")).arg(draft);
        } else if (lastMessage) {
            t.lineKind = QStringLiteral("preview");
            t.lineText = LocalizedMessagePreview::previewIn(*lastMessage);
        } else if (group) {
            t.lineKind = QStringLiteral("group");
            t.lineText = translate(QStringLiteral("Grupo"));
        } else {
            t.lineKind = QStringLiteral("preview");
        }
        if (context->messageTime) t.timeLabel = context->messageTime(lastMessageAt.toDateTime(), context->english);
        // Archived rows never carry a badge, and zero gives an empty text, which hasMarks() reads
        // as no badge. The count is not capped: 1250 unread gives "1250".
        if (!archived && unreadCount > 0) t.unreadBadge = QString::number(unreadCount);
        t.pinText = translate(pinned ? QStringLiteral("Desafixar") : QStringLiteral("Fixar"));
        t.muteText = translate(muted ? QStringLiteral("Ativar som") : QStringLiteral("Silenciar"));
        t.archiveText = translate(archived ? QStringLiteral("Desarquivar") : QStringLiteral("Arquivar"));
        t.favoriteText =
            translate(favorite ? QStringLiteral("Remover dos favoritos") : QStringLiteral("Favoritar"));
        const QString removeFrom = translate(QStringLiteral("Remover de %1"));
        const QString addTo = translate(QStringLiteral("Adicionar a %1"));
        for (int i = 0; i < context->folders.size(); ++i) {
            const Folder& folder = context->folders[i];
            t.folderIds.append(folder.id);
            // With the folders A and B and a conversation that is only in B, memberships are
            // [false, true] and the texts offer adding to A and removing from B. value(i) answers
            // false past the end of the list.
            t.folderTexts.append((memberships.value(i) ? removeFrom : addTo).arg(folder.name));
        }
        return t;
    }

    // Equal inputs give equal rows; the texts follow from them.
    bool sameAs(const ConversationRowData& o) const {
        // The context is compared by address, which works because update() keeps the old object
        // when nothing in it changed. `lastMessage` is compared by address too, so an equal
        // message in a new object counts as a change. `presenceMemberId` is left out, since no
        // accessor shows it.
        return context == o.context && same(id, o.id) && same(title, o.title) && lastMessage == o.lastMessage &&
               lastMessageAt == o.lastMessageAt && unreadCount == o.unreadCount && group == o.group &&
               pinned == o.pinned && muted == o.muted && archived == o.archived && favorite == o.favorite &&
               same(displayName, o.displayName) && same(draft, o.draft) && same(avatarUrl, o.avatarUrl) &&
               presence == o.presence && lastSeenAt == o.lastSeenAt && callVideo == o.callVideo &&
               checked == o.checked && active == o.active && pending == o.pending && memberships == o.memberships;
    }

    // Texts of the same list usually share their data: no need to read them through.
    static bool same(const QString& a, const QString& b) {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    }
};

// ---- the row view ----------------------------------------------------------------------------

namespace {
const ConversationRowData& emptyRow() {
    static const auto data = [] {
        auto row = std::make_shared<ConversationRowData>();
        // The accessors read the context without checking it, so even the row behind a
        // default-made view needs one.
        row->context = std::make_shared<const RowContext>();
        return row;
    }();
    return *data;
}
}  // namespace

// Accessors go through here, so a view without data answers like an empty row instead of needing
// its own null check.
const ConversationRowData& ConversationRowView::data() const { return _d ? *_d : emptyRow(); }

QString ConversationRowView::conversationId() const { return data().id; }
QString ConversationRowView::displayName() const { return data().displayName; }
bool ConversationRowView::isGroup() const { return data().group; }
QString ConversationRowView::avatarKey() const {
    // For a conversation "42" this gives "group-avatar-42" or "direct-avatar-42".
    return (isGroup() ? QStringLiteral("group-avatar-") : QStringLiteral("direct-avatar-")) + conversationId();
}
QString ConversationRowView::avatarUrl() const { return data().avatarUrl; }
bool ConversationRowView::showsPicture() const {
    const auto& row = data();
    if (row.avatarUrl.isEmpty()) return false;
    // The retained history may show what the disk cache holds of a person, nothing of a group.
    return !row.context->readOnly || (!row.group && row.context->avatarDiskCache);
}
// Together with showsPicture(): in read-only mode a person's picture may appear from the disk
// cache, but it is not fetched.
bool ConversationRowView::avatarAllowDownload() const { return !data().context->readOnly; }
QString ConversationRowView::initials() const { return data().made().initials; }
QString ConversationRowView::avatarLabel() const { return data().made().avatarLabel; }
QString ConversationRowView::presenceKind() const {
    switch (data().presence) {
    case PresenceKind::online: return QStringLiteral("online");
    case PresenceKind::lastSeen: return QStringLiteral("last-seen");
    case PresenceKind::none: break;
    }
    return {};
}
QString ConversationRowView::presenceText() const {
    // Empty for "last-seen" as well: for that kind the view gets the instant from lastSeenAt()
    // instead of a finished text.
    return data().presence == PresenceKind::online ? QStringLiteral("Online") : QString();
}
QDateTime ConversationRowView::lastSeenAt() const { return data().lastSeenAt; }
QString ConversationRowView::lineKind() const { return data().made().lineKind; }
QString ConversationRowView::lineText() const { return data().made().lineText; }
bool ConversationRowView::callVideo() const { return data().callVideo.value_or(false); }
QString ConversationRowView::timeLabel() const { return data().made().timeLabel; }
// The marks belong to the main list: an archived conversation keeps its pinned, muted and favorite
// flags, but its row does not show them.
bool ConversationRowView::showsPinned() const { return !data().archived && data().pinned; }
bool ConversationRowView::showsMuted() const { return !data().archived && data().muted; }
bool ConversationRowView::showsFavorite() const { return !data().archived && data().favorite; }
QString ConversationRowView::unreadBadge() const { return data().made().unreadBadge; }
bool ConversationRowView::hasMarks() const {
    // Asking for the badge makes all the texts of the row if they are not there yet.
    return showsPinned() || showsMuted() || showsFavorite() || !unreadBadge().isEmpty();
}
bool ConversationRowView::checked() const { return data().checked; }
bool ConversationRowView::active() const { return data().active; }
bool ConversationRowView::selected() const { return data().checked || data().active; }
bool ConversationRowView::selectionMode() const { return data().context->selectionMode; }
QString ConversationRowView::longPressAction() const {
    // An empty answer means that a long press does nothing in read-only mode. Otherwise a group
    // opens its preview, unless a selection is under way, in which case it is selected like a
    // direct conversation.
    if (data().context->readOnly) return {};
    return isGroup() && !selectionMode() ? QStringLiteral("preview") : QStringLiteral("select");
}
bool ConversationRowView::actionsEnabled() const { return !data().context->readOnly && !data().pending; }
QString ConversationRowView::pinText() const { return data().made().pinText; }
QString ConversationRowView::muteText() const { return data().made().muteText; }
QString ConversationRowView::archiveText() const { return data().made().archiveText; }
QString ConversationRowView::favoriteText() const { return data().made().favoriteText; }
bool ConversationRowView::deleteShown() const { return !isGroup(); }
// Shown and enabled are separate answers: a direct conversation keeps the delete entry when the
// services are off, but cannot use it.
bool ConversationRowView::deleteEnabled() const { return !isGroup() && data().context->apiServices; }
bool ConversationRowView::clearGroupShown() const { return isGroup(); }
bool ConversationRowView::clearGroupEnabled() const { return isGroup() && data().context->clearGroupAvailable; }
bool ConversationRowView::leaveGroupShown() const { return isGroup(); }
bool ConversationRowView::foldersShown() const { return !data().context->folders.isEmpty(); }
bool ConversationRowView::foldersEnabled() const { return !data().context->readOnly; }
QStringList ConversationRowView::folderIds() const { return data().made().folderIds; }
QStringList ConversationRowView::folderTexts() const { return data().made().folderTexts; }

bool operator==(const ConversationRowView& a, const ConversationRowView& b) {
    // The usual case for rows taken over by update(), and also true for two views without data. A
    // view without data never equals one with data, even if that data is empty.
    if (a._d == b._d) return true;
    if (!a._d || !b._d) return false;
    return a._d->sameAs(*b._d);
}

// ---- rules -----------------------------------------------------------------------------------

ConversationEmptyView conversationEmptyView(const ConversationListSettings& settings, bool folderActive) {
    ConversationEmptyView view;
    // The cases are checked by precedence: a search explains the empty list before a folder or
    // filter does. A search text of blanks alone counts as no search.
    if (!settings.searchText.trimmed().isEmpty()) {
        view.title = translate(QStringLiteral("Nenhuma conversa encontrada"));
        view.message = translate(QStringLiteral("Tente pesquisar por outro nome ou mensagem."));
        view.primaryLabel = translate(QStringLiteral("Limpar pesquisa"));
        view.primaryIcon = QStringLiteral("search-off");
        view.primaryAction = QStringLiteral("clear-search");
        view.primaryEnabled = true;
        return view;
    }
    if (settings.filter == ConversationFilter::all && !folderActive) {
        view.title = translate(QStringLiteral("Nenhuma conversa ainda"));
        view.message = translate(QStringLiteral("Comece uma conversa ou reúna pessoas num novo grupo."));
        view.primaryLabel = translate(QStringLiteral("Nova conversa"));
        view.primaryIcon = QStringLiteral("compose");
        view.primaryAction = QStringLiteral("new-conversation");
        // Starting something new is offered in read-only mode too, but disabled; the actions that
        // only widen the view stay enabled.
        view.primaryEnabled = !settings.readOnly;
        view.secondaryLabel = translate(QStringLiteral("Criar grupo"));
        view.secondaryIcon = QStringLiteral("group-add");
        view.secondaryAction = QStringLiteral("create-group");
        view.secondaryEnabled = !settings.readOnly;
        return view;
    }
    // Reached only with a folder active, since the case without one returned above. A filter
    // combined with a folder falls through to the filter texts.
    if (settings.filter == ConversationFilter::all) {
        view.title = translate(QStringLiteral("Nenhuma conversa nesta pasta"));
        view.message = translate(QStringLiteral("Escolha outra pasta para ver as suas conversas."));
        view.primaryLabel = translate(QStringLiteral("Ver todas"));
        view.primaryIcon = QStringLiteral("forum");
        view.primaryAction = QStringLiteral("show-all");
        view.primaryEnabled = true;
        return view;
    }
    switch (settings.filter) {
    case ConversationFilter::unread: view.title = QStringLiteral("Nenhuma conversa não lida"); break;
    case ConversationFilter::pinned: view.title = QStringLiteral("Nenhuma conversa fixada"); break;
    case ConversationFilter::muted: view.title = QStringLiteral("Nenhuma conversa silenciada"); break;
    case ConversationFilter::favorites: view.title = QStringLiteral("Nenhuma conversa favorita"); break;
    case ConversationFilter::archived: view.title = QStringLiteral("Nenhuma conversa arquivada"); break;
    case ConversationFilter::groups: view.title = QStringLiteral("Nenhum grupo nesta lista"); break;
    // Already handled by the two returns above; listed so that the switch names every filter.
    case ConversationFilter::all: break;
    }
    // The switch picks the source text; it is translated here once for all filters.
    view.title = translate(view.title);
    view.message = translate(QStringLiteral("Não existem conversas com este filtro."));
    view.primaryLabel = translate(QStringLiteral("Limpar filtro"));
    view.primaryIcon = QStringLiteral("filter-off");
    view.primaryAction = QStringLiteral("clear-filter");
    view.primaryEnabled = true;
    return view;
}

std::optional<bool> conversationInCallVideo(const std::optional<ConversationRowCall>& call,
                                            const std::optional<QString>& userId, const ConversationSummary& summary,
                                            bool splitView, bool readOnly) {
    // The call line is for a direct conversation in split view, during an accepted call of a known
    // user. Missing any of these gives no line, which differs from `false`, a voice call.
    if (!splitView || readOnly || summary.isGroup() || !call || !call->accepted || !userId || userId->isEmpty())
        return std::nullopt;
    if (call->callerId != *userId && call->calleeId != *userId) return std::nullopt;
    // The peer is the side that is not the user. If "a" calls "b", user "a" gets peer "b" and user
    // "b" gets peer "a"; the line then shows only on a conversation with that peer among its
    // members.
    const QString& peer = call->callerId == *userId ? call->calleeId : call->callerId;
    bool withPeer = false;
    for (const Contact& member : summary.members()) withPeer = withPeer || member.id == peer;
    if (!withPeer) return std::nullopt;
    // The media knows whether video is sent now; the call's kind only what was asked for.
    if (call->mediaCallId && *call->mediaCallId == call->callId) return call->mediaVideo;
    // Used until the media reports on this very call; a report under another call id is not taken
    // for it.
    return call->video;
}

// ---- the model -------------------------------------------------------------------------------

namespace {

// The header and the empty state: one each at most, so they are kept apart from the rows.
struct OtherEntry {
    // Points at one of the shared kind constants, so the "empty" role can tell the kinds apart by
    // address without comparing texts.
    const QString* kind = &kHeaderKind;
    QString archivedText;
    bool archivedExpanded = false;
    ConversationEmptyView empty;
};

// One entry of the list; small, as a new sort moves thousands of them. Entries compare by the
// header's or empty state's object: one made anew is compared role by role.
struct Entry {
    // The identity of the entry in the model. It must be unique in the list and stay the same
    // across rebuilds for a row to be recognised when it moves.
    QString key;
    ConversationRowView row;
    std::shared_ptr<const OtherEntry> other;  // none for a row

    friend bool operator==(const Entry&, const Entry&) = default;
};

// What the other kinds read for the roles they do not have: made once, so that comparing
// thousands of rows on a rebuild copies nothing.
const QVariant& noRow() {
    static const QVariant value = QVariant::fromValue(ConversationRowView());
    return value;
}
const QVariant& noText() {
    static const QVariant value = QVariant(QString());
    return value;
}
const QVariant& noEmpty() {
    static const QVariant value = QVariant::fromValue(ConversationEmptyView());
    return value;
}

}  // namespace

struct ConversationRows::Private {
    std::shared_ptr<const ConversationRowSources> sources;
    std::unique_ptr<models::IdListModelOf<Entry>> model;
    std::shared_ptr<const RowContext> context;
    // What the last rebuild looked presence up in, and for whom.
    QHash<QString, RemotePresence> presence;
    // Kept beside the map because the same presence means something else to another user: the
    // other member of a conversation depends on who is signed in.
    std::optional<QString> presenceUserId;
    // The index positions the rows showed at the last update, in model order (none while the
    // empty state shows).
    struct Shown {
        std::vector<int> rows;
        std::vector<int> archived;
        // Whether the header is there and whether it is open are both kept: a change in either
        // adds or removes model rows, which the path for a single changed row cannot express.
        bool archivedSection = false;
        bool archivedExpanded = false;
    };
    std::optional<Shown> shown;
};

namespace {

// The model row that shows an index position, or -1 when it is not on screen.
int modelRowOf(const std::vector<int>& rows, const std::vector<int>& archived, bool archivedShown, int position) {
    // The binary search needs both position lists in ascending order. With rows {0, 2, 5} and open
    // archived {1, 3}, position 2 is model row 1, position 3 is row 5 (three rows, the header, one
    // archived row before it), and position 4 gives -1.
    if (const auto at = std::lower_bound(rows.begin(), rows.end(), position); at != rows.end() && *at == position) {
        return int(at - rows.begin());
    }
    if (!archivedShown) return -1;
    if (const auto at = std::lower_bound(archived.begin(), archived.end(), position);
        at != archived.end() && *at == position) {
        return int(rows.size()) + 1 + int(at - archived.begin());
    }
    return -1;
}

}  // namespace

ConversationRows::ConversationRows(std::shared_ptr<const ConversationRowSources> sources, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>()) {
    // Without sources an empty set stands in, so update() can test the single functions and need
    // not test the pointer.
    _d->sources = sources ? std::move(sources) : std::make_shared<const ConversationRowSources>();
    using Role = models::IdListModelOf<Entry>::Role;
    _d->model = std::make_unique<models::IdListModelOf<Entry>>(
        [](const Entry& entry) { return entry.key; },
        std::vector<Role>{
            {"key", [](const Entry& e) { return QVariant(e.key); }},
            {"kind", [](const Entry& e) { return QVariant(e.other ? *e.other->kind : kRowKind); }},
            {"row", [](const Entry& e) { return e.other ? noRow() : QVariant::fromValue(e.row); }},
            {"archivedText", [](const Entry& e) { return e.other ? QVariant(e.other->archivedText) : noText(); }},
            {"archivedExpanded", [](const Entry& e) { return QVariant(e.other && e.other->archivedExpanded); }},
            {"empty", [](const Entry& e) {
                 return e.other && e.other->kind == &kEmptyKind ? QVariant::fromValue(e.other->empty) : noEmpty();
             }},
        },
        this);
    // Texts are made in the language of the rebuild; the page rebuilds in the new one.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &ConversationRows::invalidated);
}

// Defined here because the unique_ptr to Private needs the complete type to delete it.
ConversationRows::~ConversationRows() = default;

models::IdListModel* ConversationRows::model() const { return _d->model.get(); }

void ConversationRows::update(const ConversationRowsInput& input) {
    const ConversationRowSources& s = *_d->sources;
    const bool readOnly = input.settings.readOnly;
    // Stands in when the input has no folders, so the code below reads folders without null
    // checks; static because `folders` refers to it.
    static const ConversationFolders noFolders;
    const ConversationFolders& folders = input.folders ? *input.folders : noFolders;

    RowContext next;
    next.english = localization::UiLanguage::instance().english();
    next.readOnly = readOnly;
    next.splitView = input.splitView;
    next.avatarDiskCache = s.avatarDiskCacheEnabled && s.avatarDiskCacheEnabled();
    next.apiServices = s.apiServices && s.apiServices();
    next.clearGroupAvailable = s.clearGroupAvailable && s.clearGroupAvailable();
    // One selected conversation changes the mode of every row, so entering or leaving selection
    // makes a new context and with it rebuilds all rows.
    next.selectionMode = !input.selectedIds.isEmpty();
    next.folders = folders.folders();
    next.messageTime = s.messageTime;
    const bool contextKept = _d->context && _d->context->sameAs(next);
    // Replaced only on a real change. Rows compare the context by address, so a fresh object with
    // equal content would make every row look changed.
    if (!contextKept) _d->context = std::make_shared<const RowContext>(std::move(next));
    const std::shared_ptr<const RowContext>& context = _d->context;

    std::vector<Entry> entries;
    if (!input.index || !input.display || input.display->empty) {
        Entry empty;
        empty.key = kEmptyKey;
        auto other = std::make_shared<OtherEntry>();
        other->kind = &kEmptyKind;
        // The folder matters here only by being active or not: the text for a folder does not name
        // it.
        other->empty = conversationEmptyView(input.settings, folders.activeFolderId().has_value());
        empty.other = std::move(other);
        entries.push_back(std::move(empty));
        _d->model->setItems(std::move(entries));
        // No rows are on screen now, so the next update must not take the single-row path, which
        // works from what was shown.
        _d->shown.reset();
        return;
    }

    const ConversationListIndex& index = *input.index;
    const ConversationListDisplay& display = *input.display;

    // Presence is not shown in read-only mode, nor from the local history before the session is
    // confirmed.
    const std::optional<QString> userId = s.currentUserId ? s.currentUserId() : std::nullopt;
    // From the local history, presence waits for a confirmed session; a missing `authenticated`
    // function counts as not confirmed. With presence off, the empty map below makes every row
    // show none.
    const bool presenceShown = !readOnly && !(input.usesLocalHistory && !(s.authenticated && s.authenticated()));
    const QHash<QString, RemotePresence> presence = presenceShown && s.presence ? s.presence() : QHash<QString, RemotePresence>{};
    const std::optional<QString> scopeUserId = s.avatarScopeUserId ? s.avatarScopeUserId() : std::nullopt;
    const std::optional<ConversationRowCall> call =
        input.splitView && !readOnly && s.currentCall ? s.currentCall() : std::nullopt;
    const bool drafts = !readOnly && s.draft;

    // A row usually keeps its place: its key is taken over rather than made again, and while the
    // presence map is the one of the last rebuild, so is its presence.
    const std::vector<Entry>& previous = _d->model->items();
    // A pointer comparison instead of one over all entries. The model side holds its own copy of
    // the hash, so a writer would have to detach first; shared data therefore means unchanged
    // content.
    const bool presenceKept = presence.isSharedWith(_d->presence) && userId == _d->presenceUserId;
    auto previousRow = [&](const QString& id, std::size_t at) -> const ConversationRowData* {
        // Only the same place is tried. A header, an empty state or another conversation there
        // means no previous row.
        if (at >= previous.size() || previous[at].other) return nullptr;
        const ConversationRowData& row = previous[at].row.data();
        return row.id == id ? &row : nullptr;
    };
    // A row that did not change is taken over whole; the rows that changed moved the others by
    // at most one place each (and the archived header by one more).
    const bool keepsUnchanged = input.onlyChanged && contextKept && presenceKept;
    // With 3 changed rows this is 5: a row is looked for at its own place and up to 5 places to
    // either side.
    const std::ptrdiff_t shift = keepsUnchanged ? std::ptrdiff_t(input.onlyChanged->size()) + 2 : 0;
    auto unchangedEntry = [&](int position, const QString& id, std::size_t at) -> const Entry* {
        // `onlyChanged` holds positions in the new index, and the binary search needs them in
        // ascending order.
        if (!keepsUnchanged || std::binary_search(input.onlyChanged->begin(), input.onlyChanged->end(), position))
            return nullptr;
        const auto matches = [&](std::ptrdiff_t row) {
            return row >= 0 && row < std::ptrdiff_t(previous.size()) && !previous[std::size_t(row)].other &&
                   previous[std::size_t(row)].row.data().id == id;
        };
        const auto here = std::ptrdiff_t(at);
        // Looks outwards from the expected place, since most rows have moved little or not at all.
        // A miss costs only the reuse: the row is then made anew.
        for (std::ptrdiff_t distance = 0; distance <= shift; ++distance) {
            if (matches(here - distance)) return &previous[std::size_t(here - distance)];
            if (distance > 0 && matches(here + distance)) return &previous[std::size_t(here + distance)];
        }
        return nullptr;
    };
    auto keyFor = [&](const QString& id, std::size_t at) {
        if (at < previous.size()) {
            const QString& held = previous[at].key;
            // Equal length, ending and beginning together mean the same key, checked without
            // building a string. Returning the held key shares its data, which also makes the
            // later comparison quick.
            if (held.size() == kTilePrefix.size() + id.size() && held.endsWith(id) && held.startsWith(kTilePrefix))
                return held;
        }
        return kTilePrefix + id;
    };

    // `at`: where the row is looked for among the previous ones.
    auto rowAt = [&](int position, std::size_t at) {
        const ConversationSummary& summary = index.summaryAt(position);
        // The copied entry points to the same row data, so it compares equal by address and keeps
        // the texts already made.
        if (const Entry* kept = unchangedEntry(position, summary.id(), at)) return *kept;
        auto data = std::make_shared<ConversationRowData>(summary);
        data->displayName = index.entry(position).name;
        if (drafts) data->draft = s.draft(summary.id());
        if (summary.isGroup()) {
            // A group has its own picture and gets neither presence nor a call line; the branch
            // below is for direct conversations alone.
            data->avatarUrl = summary.avatarUrl().value_or(QString());
        } else {
            // The avatar's member is found with the user of the avatar scope, the presence member
            // with the session's user. The two can differ, and without a scope the row has no
            // picture address.
            if (const Contact* member = otherMember(summary, scopeUserId)) data->avatarUrl = member->avatarUrl.value_or(QString());
            const Contact* member = presence.isEmpty() ? nullptr : otherMember(summary, userId);
            if (member) data->presenceMemberId = member->id;
            const ConversationRowData* before = presenceKept ? previousRow(summary.id(), at) : nullptr;
            // The same member in an unchanged map has the same presence, so the lookup and the
            // date conversion are skipped. Two empty ids match as well and carry over "none".
            if (before && before->presenceMemberId == data->presenceMemberId) {
                data->presence = before->presence;
                data->lastSeenAt = before->lastSeenAt;
            } else {
                if (member) {
                    const auto found = presence.constFind(member->id);
                    if (found != presence.cend()) {
                        if (found->status == RemotePresenceStatus::online) {
                            data->presence = PresenceKind::online;
                        } else if (found->status == RemotePresenceStatus::offline && found->lastSeen) {
                            // Offline without a last-seen instant falls through and stays "none",
                            // as does a member missing from the map.
                            data->presence = PresenceKind::lastSeen;
                            data->lastSeenAt = found->lastSeen->toDateTime();
                        }
                    }
                }
            }
            if (call) data->callVideo = conversationInCallVideo(call, userId, summary, input.splitView, readOnly);
        }
        data->checked = !input.selectedIds.isEmpty() && input.selectedIds.contains(summary.id());
        data->active = input.activeConversationId && *input.activeConversationId == summary.id();
        data->pending = !input.pendingActionIds.isEmpty() && input.pendingActionIds.contains(summary.id());
        // The flags are made in the order of the context's folders, because makeTexts() pairs them
        // by index. A conversation without an entry gets false for each folder.
        if (!context->folders.isEmpty()) {
            const auto found = folders.memberships().constFind(summary.id());
            for (const Folder& folder : context->folders)
                data->memberships.append(found != folders.memberships().cend() && found->contains(folder.id));
        }
        // Set on every new row: the accessors and makeTexts() read it without a check.
        data->context = context;
        Entry entry;
        entry.key = keyFor(summary.id(), at);
        entry.row = ConversationRowView(std::move(data));
        return entry;
    };

    const auto remember = [&] {
        // Runs after the model has taken the rows, so that the next update compares with what is
        // really on screen. The context needs no step here; it was stored above.
        _d->shown = Private::Shown{display.rows, display.archived, display.showsArchivedSection, display.archivedExpanded};
        _d->presence = presence;
        _d->presenceUserId = userId;
    };
    // One row that moved or changed while every other stays as it was, in the same sections:
    // the row is made again and moved, and nothing else is looked at.
    const std::optional<Private::Shown>& shown = _d->shown;
    // Equal section sizes and header states mean that no row was added or removed and that the
    // header's count is still right. `onlyChangedBefore` holds the position in the old index and
    // `onlyChanged` the one in the new index.
    if (keepsUnchanged && input.onlyChangedBefore && input.onlyChanged->size() == 1 &&
        input.onlyChangedBefore->size() == 1 && shown && shown->rows.size() == display.rows.size() &&
        shown->archived.size() == display.archived.size() && shown->archivedSection == display.showsArchivedSection &&
        shown->archivedExpanded == display.archivedExpanded) {
        const int position = input.onlyChanged->front();
        // Archived rows are in the model only while the section is shown and open; otherwise a
        // position among them gives -1 and the full pass follows.
        const int from = modelRowOf(shown->rows, shown->archived, shown->archivedSection && shown->archivedExpanded,
                                    input.onlyChangedBefore->front());
        const int to = modelRowOf(display.rows, display.archived,
                                  display.showsArchivedSection && display.archivedExpanded, position);
        const QString& id = index.summaryAt(position).id();
        // Confirms that the model row found by position really holds this conversation before it
        // is moved.
        if (from >= 0 && to >= 0 && previousRow(id, std::size_t(from))) {
            // Made before the move, as it reads the previous rows at `from`. If the conversation
            // at position 3 of {0, 1, 2, 3} goes to the top, `from` is 3 and `to` is 0: the row
            // moves to 0 with its old content and is then replaced there.
            Entry changed = rowAt(position, std::size_t(from));
            _d->model->moveItem(from, to);
            _d->model->replaceItem(to, std::move(changed));
            remember();
            return;
        }
        // The row came into view or left it: the whole list is gone over below.
    }

    entries.reserve(display.rows.size() + display.archived.size() + 1);
    // entries.size() is the place the new row will get, which is where its predecessor is looked
    // for first.
    for (const int position : display.rows) entries.push_back(rowAt(position, entries.size()));
    if (display.showsArchivedSection) {
        Entry header;
        header.key = kArchivedKey;
        auto other = std::make_shared<OtherEntry>();
        // The count covers all archived rows of the display, also while the section is closed and
        // none of them is in the model.
        other->archivedText = translate(QStringLiteral("Arquivadas (%1)")).arg(display.archived.size());
        other->archivedExpanded = display.archivedExpanded;
        header.other = std::move(other);
        entries.push_back(std::move(header));
        if (display.archivedExpanded) {
            // The header is already in `entries`, so the places passed on count it, just as
            // modelRowOf() does.
            for (const int position : display.archived) entries.push_back(rowAt(position, entries.size()));
        }
    }
    _d->model->setItems(std::move(entries));
    remember();
}

}  // namespace trivalo::conversations
