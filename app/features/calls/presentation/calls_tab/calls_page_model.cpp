/*
 * Turns the call history, conversations, block statuses and session delivered by a sources object
 * into the rows, texts and view name of the calls page. Every change of the sources or of the
 * interface language runs update, which takes a fresh snapshot of the inputs, rebuilds the rows
 * and then emits changed. User actions are checked against that snapshot and handed back to the
 * sources. Work that must wait for the next turn of the event loop goes through schedule, whose
 * timers belong to the model.
 */
#include "features/calls/presentation/calls_tab/calls_page_model.h"

#include "core/async/clock.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/ui_language.h"
#include "features/calls/presentation/controls/call_duration_presentation.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace trivalo::calls {

using localization::ptEn;
using localization::translate;

namespace {

// Closer than this to the end of the list, the next page is asked for.
constexpr double kNearEndExtent = 240.0;

// Returns a reference to the pointer so that the setter can assign through it. The slot does not
// own the container; whoever sets it has to keep the container alive while it is in use here.
state::ProviderContainer*& sharedContainerSlot() {
    static state::ProviderContainer* container = nullptr;
    return container;
}

// What QML's instances see without an app scope: nobody signed in, nothing to ask for.
class SignedOutSources final : public CallsPageSources {
public:
    using CallsPageSources::CallsPageSources;
    CallsPageInputs inputs() const override { return {}; }
    void loadInitial() override {}
    void refresh() override {}
    void loadMore() override {}
    void startCall(const QString&, DirectCallKind) override {}
};

// The slot is read once, when a model is constructed. A model built while it is empty keeps its
// signed-out sources even if a container is set later, so the container has to be set first.
std::unique_ptr<CallsPageSources> defaultSources() {
    if (state::ProviderContainer* container = sharedContainerSlot()) return makeCallsPageSources(*container);
    return std::make_unique<SignedOutSources>();
}

QString kindText(DirectCallKind kind) {
    return kind == DirectCallKind::video ? ptEn(QStringLiteral("Chamada de vídeo"), QStringLiteral("Video call"))
                                         : ptEn(QStringLiteral("Chamada de voz"), QStringLiteral("Voice call"));
}

// The calendar's short date and time of day in the interface language, in local time.
QString plainTime(const QDateTime& instant, bool english) {
    const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : QLocale(QLocale::Portuguese, QLocale::Brazil);
    // Converted before date and time are taken apart, because the day can change with the zone:
    // 23:30 UTC is 01:30 of the next day at UTC+2.
    const QDateTime local = instant.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

bool missedOrDeclined(CallHistoryTerminalStatus status) {
    return status == CallHistoryTerminalStatus::missed || status == CallHistoryTerminalStatus::declined;
}

}  // namespace

QString toName(CallHistoryGlyph glyph) {
    switch (glyph) {
    case CallHistoryGlyph::received:
        return QStringLiteral("received");
    case CallHistoryGlyph::made:
        return QStringLiteral("made");
    case CallHistoryGlyph::missed:
        return QStringLiteral("missed");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so the name is
    // then an empty string.
    return {};
}

QString toName(CallHistoryTone tone) {
    switch (tone) {
    case CallHistoryTone::normal:
        return QStringLiteral("normal");
    case CallHistoryTone::error:
        return QStringLiteral("error");
    case CallHistoryTone::success:
        return QStringLiteral("success");
    case CallHistoryTone::muted:
        return QStringLiteral("muted");
    case CallHistoryTone::primary:
        return QStringLiteral("primary");
    }
    return {};
}

// The direction decides the wording in just two cases. An ended call repeats the direction text,
// and a missed one reads "Missed call" when incoming but "Unanswered call" when outgoing. The
// missed flag is set for both directions, unlike the missed filter, which takes incoming calls
// only.
CallStatusPresentation CallStatusPresentation::from(const CallHistoryItem& item) {
    const bool incoming = item.direction == CallHistoryDirection::incoming;
    CallStatusPresentation p;
    p.directionText = incoming ? ptEn(QStringLiteral("Chamada recebida"), QStringLiteral("Incoming call"))
                               : ptEn(QStringLiteral("Chamada efetuada"), QStringLiteral("Outgoing call"));
    p.directionIcon = incoming ? CallHistoryGlyph::received : CallHistoryGlyph::made;
    p.missed = item.status == CallHistoryTerminalStatus::missed;
    switch (item.status) {
    case CallHistoryTerminalStatus::declined:
        p.statusText = ptEn(QStringLiteral("Chamada recusada"), QStringLiteral("Call declined"));
        break;
    case CallHistoryTerminalStatus::cancelled:
        p.statusText = ptEn(QStringLiteral("Chamada cancelada"), QStringLiteral("Call canceled"));
        break;
    case CallHistoryTerminalStatus::missed:
        p.statusText = incoming ? ptEn(QStringLiteral("Chamada perdida"), QStringLiteral("Missed call"))
                                : ptEn(QStringLiteral("Chamada não atendida"), QStringLiteral("Unanswered call"));
        break;
    case CallHistoryTerminalStatus::ended:
        p.statusText = p.directionText;
        break;
    }
    return p;
}

// Finds the name and picture for the other side of a call. The unlisted peer is the starting
// value, and a non-group conversation that holds both the current user and the peer overrides it.
// The inner break leaves only the member loop, so with several matching conversations the last one
// in the list wins. With no match and no unlisted peer the result is empty and the row falls back
// to a generic name.
std::optional<CallHistoryContact> callHistoryContact(const QString& peerUserId, const QString& currentUserId,
                                                     const QList<conversations::Conversation>& conversations,
                                                     const std::optional<conversations::Contact>& unlistedPeer) {
    std::optional<conversations::Contact> found = unlistedPeer;
    for (const conversations::Conversation& conversation : conversations) {
        if (conversation.type == conversations::ConversationType::group) continue;
        const auto holds = [&](const QString& id) {
            return std::any_of(conversation.members.begin(), conversation.members.end(),
                               [&](const conversations::Contact& member) { return member.id == id; });
        };
        // A conversation without the current user is passed over, even if the peer is among its
        // members.
        if (!holds(currentUserId)) continue;
        for (const conversations::Contact& member : conversation.members) {
            if (member.id == peerUserId) {
                found = member;
                break;
            }
        }
    }
    if (!found) return std::nullopt;
    return CallHistoryContact{.name = found->name, .avatarUrl = found->avatarUrl};
}

// An unknown block status does not disable calling back; only a known status other than available
// does. The other three conditions must all hold.
bool isCallBackEnabled(const CallBackConditions& conditions) {
    return conditions.usesApiServices && conditions.hasCallController && conditions.callIdle &&
           (!conditions.blockStatus || *conditions.blockStatus == conversations::DirectConnectionAvailability::available);
}

// With an extent of 1000, offset 760 leaves 240 and counts as near the end, while 759 leaves 241
// and does not. Scrolling past the end gives a negative rest, which is clamped to 0. A list too
// short to scroll, with extent 0, is near its end at once.
bool isNearHistoryEnd(double maxExtent, double offset) {
    return std::max(0.0, maxExtent - offset) <= kNearEndExtent;
}

// Asks for a next page only when a cursor for it exists and no refresh or earlier page request is
// running, so repeated scroll events do not pile up requests.
bool canLoadMoreHistory(const CallHistoryState& state) {
    return state.phase == CallHistoryLoadPhase::loaded && state.nextCursor && !state.isRefreshing &&
           !state.isLoadingMore;
}

// The filter keeps the order of the items. An outgoing call nobody answered also has status missed
// but is left out here.
QList<CallHistoryItem> shownHistoryItems(const QList<CallHistoryItem>& items, bool missedOnly) {
    if (!missedOnly) return items;
    QList<CallHistoryItem> shown;
    for (const CallHistoryItem& item : items) {
        if (item.direction == CallHistoryDirection::incoming && item.status == CallHistoryTerminalStatus::missed)
            shown.append(item);
    }
    return shown;
}

CallsPageTexts CallsPageTexts::current() {
    CallsPageTexts t;
    t.all = ptEn(QStringLiteral("Todas"), QStringLiteral("All"));
    t.missed = ptEn(QStringLiteral("Perdidas"), QStringLiteral("Missed"));
    t.refreshError = ptEn(QStringLiteral("Não foi possível atualizar as ligações."), QStringLiteral("Couldn't refresh calls."));
    t.loadMoreError =
        ptEn(QStringLiteral("Não foi possível carregar mais ligações."), QStringLiteral("Couldn't load more calls."));
    t.noMissed = translate(QStringLiteral("Nenhuma chamada perdida neste histórico."));
    t.loadMoreCalls = translate(QStringLiteral("Carregar mais chamadas"));
    t.avatarPlaceholder = translate(QStringLiteral("Contacto sem avatar"));
    t.initialError = translate(QStringLiteral("Não foi possível carregar as ligações."));
    t.initialErrorHint = translate(QStringLiteral("Tente novamente."));
    t.retry = translate(QStringLiteral("Tentar novamente"));
    t.emptyTitle = translate(QStringLiteral("Nenhuma ligação ainda"));
    t.emptyMessage = translate(QStringLiteral("As suas chamadas concluídas aparecerão aqui."));
    t.signedOut = translate(QStringLiteral("Conecte-se para abrir esta área."));
    t.refresh = translate(QStringLiteral("Atualizar"));
    return t;
}

// ---- the model ------------------------------------------------------------------------------

CallsPageModel::CallsPageModel(QObject* parent) : CallsPageModel(defaultSources(), callScreenClock(), parent) {}

CallsPageModel::CallsPageModel(std::unique_ptr<CallsPageSources> sources, async::Clock& clock, QObject* parent)
    : QObject(parent), _sources(std::move(sources)), _clock(clock) {
    // Created before the signals are connected and before the first update, which fills it. Rows
    // are identified by call id, and each role name below is what a delegate reads.
    _rows = new models::IdListModelOf<CallHistoryRowView>(
        [](const CallHistoryRowView& row) { return row.callId; },
        {
            {"callId", [](const CallHistoryRowView& r) { return QVariant(r.callId); }},
            {"title", [](const CallHistoryRowView& r) { return QVariant(r.title); }},
            {"name", [](const CallHistoryRowView& r) { return QVariant(r.name); }},
            {"avatarUrl", [](const CallHistoryRowView& r) { return QVariant(r.avatarUrl); }},
            {"statusText", [](const CallHistoryRowView& r) { return QVariant(r.statusText); }},
            {"directionText", [](const CallHistoryRowView& r) { return QVariant(r.directionText); }},
            {"directionIcon", [](const CallHistoryRowView& r) { return QVariant(r.directionIcon); }},
            {"kindText", [](const CallHistoryRowView& r) { return QVariant(r.kindText); }},
            {"kindIcon", [](const CallHistoryRowView& r) { return QVariant(r.kindIcon); }},
            {"missed", [](const CallHistoryRowView& r) { return QVariant(r.missed); }},
            {"plainTone", [](const CallHistoryRowView& r) { return QVariant(r.plainTone); }},
            {"statusIcon", [](const CallHistoryRowView& r) { return QVariant(r.statusIcon); }},
            {"statusTone", [](const CallHistoryRowView& r) { return QVariant(r.statusTone); }},
            {"plainTime", [](const CallHistoryRowView& r) { return QVariant(r.plainTime); }},
            {"panoramaTime", [](const CallHistoryRowView& r) { return QVariant(r.panoramaTime); }},
            {"recallIcon", [](const CallHistoryRowView& r) { return QVariant(r.recallIcon); }},
            {"recallTone", [](const CallHistoryRowView& r) { return QVariant(r.recallTone); }},
            {"recallTooltip", [](const CallHistoryRowView& r) { return QVariant(r.recallTooltip); }},
            {"recallEnabled", [](const CallHistoryRowView& r) { return QVariant(r.recallEnabled); }},
        },
        this);
    // The unique_ptr member still destroys the sources: members go before the QObject base deletes
    // its children, and a destroyed child takes itself off the parent's list, so it is deleted
    // once.
    _sources->setParent(this);
    connect(_sources.get(), &CallsPageSources::changed, this, &CallsPageModel::update);
    // Row labels and page texts are stored already translated, so a language change has to rebuild
    // them.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, &CallsPageModel::update);
    update();
}

CallsPageModel::~CallsPageModel() {
    // The timers go first: a step must not run on a model that is going away.
    _pending.clear();
    // Keeps a changed signal sent during the teardown of the sources from reaching update on a
    // half-destroyed model.
    if (_sources) _sources->disconnect(this);
}

void CallsPageModel::setSharedContainer(state::ProviderContainer* container) { sharedContainerSlot() = container; }

state::ProviderContainer* CallsPageModel::sharedContainer() { return sharedContainerSlot(); }

// The first load is asked for once per model and on a later loop turn, so the page can first show
// its loading view.
void CallsPageModel::componentComplete() {
    if (_started) return;
    _started = true;
    schedule([this] { loadInitial(); });
}

void CallsPageModel::schedule(std::function<void()> step) {
    // "After the next frame": the next turn of the loop, dropped with the model.
    std::erase_if(_pending, [](const std::unique_ptr<async::Timer>& timer) { return !timer->isActive(); });
    _pending.push_back(_clock.createTimer(std::chrono::milliseconds(0), std::move(step)));
}

// Being signed out outranks the load phase. Idle shows as loading, because it is the phase before
// the first load has begun.
QString CallsPageModel::view() const {
    if (!_inputs.signedIn) return QStringLiteral("signed-out");
    switch (_inputs.history.phase) {
    case CallHistoryLoadPhase::idle:
    case CallHistoryLoadPhase::loading:
        return QStringLiteral("loading");
    case CallHistoryLoadPhase::failed:
        return QStringLiteral("failed");
    case CallHistoryLoadPhase::loaded:
        return QStringLiteral("loaded");
    }
    return QStringLiteral("loading");
}

void CallsPageModel::setPanorama(bool panorama) {
    if (_panorama == panorama) return;
    _panorama = panorama;
    update();
}

QString CallsPageModel::title() const {
    return translate(_panorama ? QStringLiteral("Chamadas") : QStringLiteral("Ligações"));
}

bool CallsPageModel::showsEmpty() const { return !_missedOnly && _rows->count() == 0; }

bool CallsPageModel::showsNoMissed() const { return _missedOnly && _rows->count() == 0; }

// The filter sees only the items loaded so far, so an empty result says nothing about later pages.
// While a cursor exists, the button lets the user fetch the next page and look on.
bool CallsPageModel::showsLoadMoreButton() const {
    return showsNoMissed() && _inputs.history.nextCursor && !_inputs.history.isLoadingMore;
}

models::IdListModel* CallsPageModel::rows() const { return _rows; }

const std::vector<CallHistoryRowView>& CallsPageModel::rowViews() const { return _rows->items(); }

// Works on the items already held; choosing a filter rebuilds the rows but requests nothing from
// the sources.
void CallsPageModel::chooseFilter(bool missedOnly) {
    if (_missedOnly == missedOnly) return;
    _missedOnly = missedOnly;
    update();
}

// Like refresh and loadMore, relies on the sign-in flag of the last snapshot, so without a session
// no request reaches the sources.
void CallsPageModel::loadInitial() {
    if (_inputs.signedIn) _sources->loadInitial();
}

void CallsPageModel::refresh() {
    if (_inputs.signedIn) _sources->refresh();
}

void CallsPageModel::loadMore() {
    if (_inputs.signedIn) _sources->loadMore();
}

void CallsPageModel::scrolled(double maxExtent, double offset) {
    // A NaN or infinite extent or offset gives no usable distance to the end and is ignored.
    if (!std::isfinite(maxExtent) || !std::isfinite(offset)) return;
    if (isNearHistoryEnd(maxExtent, offset) && canLoadMoreHistory(_inputs.history)) loadMore();
}

// Takes the peer and the kind from the row as last built, so a video call is called back as video.
// An unknown id or a row with recall disabled does nothing.
void CallsPageModel::callBack(const QString& callId) {
    for (const CallHistoryRowView& row : _rows->items()) {
        if (row.callId != callId) continue;
        if (row.recallEnabled) _sources->startCall(row.peerUserId, row.kind);
        return;
    }
}

// Produces one view per shown item, with all text final. Language and clock format are read once
// up front, so the rows of one rebuild agree with each other.
std::vector<CallHistoryRowView> CallsPageModel::buildRows() const {
    const bool english = localization::UiLanguage::instance().english();
    const formatting::TrivaloDateTime dateTime(_clock);
    const bool use24Hours = formatting::systemUses24HourFormat();
    std::vector<CallHistoryRowView> rows;
    for (const CallHistoryItem& item : shownHistoryItems(_inputs.history.items, _missedOnly)) {
        const CallStatusPresentation status = CallStatusPresentation::from(item);
        std::optional<conversations::Contact> unlisted;
        // The lookup may be unset, in which case the conversations alone supply the contact.
        if (_inputs.unlistedDirectPeer) unlisted = _inputs.unlistedDirectPeer(item.peerUserId);
        const std::optional<CallHistoryContact> contact =
            callHistoryContact(item.peerUserId, _inputs.currentUserId, _inputs.conversations, unlisted);
        const QDateTime created = item.createdAt.toDateTime();
        const bool video = item.kind == DirectCallKind::video;

        CallHistoryRowView row;
        row.callId = item.callId;
        row.peerUserId = item.peerUserId;
        row.kind = item.kind;
        row.title = ptEn(QStringLiteral("Contacto"), QStringLiteral("Contact"));
        // An empty name is treated like a missing contact, so the recall tooltip below has a name
        // to end with.
        row.name = contact && !contact->name.isEmpty() ? contact->name
                                                        : ptEn(QStringLiteral("Contato"), QStringLiteral("Contact"));
        row.avatarUrl = contact ? contact->avatarUrl.value_or(QString()) : QString();
        row.statusText = status.statusText;
        row.directionText = status.directionText;
        row.directionIcon = toName(status.directionIcon);
        row.kindText = kindText(item.kind);
        row.kindIcon = video ? QStringLiteral("video") : QStringLiteral("phone");
        row.missed = status.missed;
        // The plain layout marks only missed calls as errors, whereas the status fields below mark
        // declined ones too. An outgoing declined call thus gets plain tone "normal", status icon
        // "missed" and status tone "error".
        row.plainTone = toName(status.missed ? CallHistoryTone::error : CallHistoryTone::normal);
        row.statusIcon = toName(missedOrDeclined(item.status) ? CallHistoryGlyph::missed : status.directionIcon);
        // Missed and declined give error, ended gives success, and what remains, a cancelled call,
        // is muted.
        row.statusTone = toName(missedOrDeclined(item.status)                          ? CallHistoryTone::error
                                : item.status == CallHistoryTerminalStatus::ended     ? CallHistoryTone::success
                                                                                       : CallHistoryTone::muted);
        row.plainTime = plainTime(created, english);
        row.panoramaTime = status.statusText + QStringLiteral(" · ") + dateTime.timestamp(created, english, use24Hours);
        row.recallIcon = row.kindIcon;
        row.recallTone = toName(missedOrDeclined(item.status) ? CallHistoryTone::error : CallHistoryTone::primary);
        row.recallTooltip = (video ? ptEn(QStringLiteral("Chamada de vídeo com "), QStringLiteral("Video call with "))
                                   : ptEn(QStringLiteral("Ligar para "), QStringLiteral("Call "))) +
                            row.name;
        CallBackConditions conditions{.usesApiServices = _inputs.usesApiServices,
                                      .hasCallController = _inputs.hasCallController,
                                      .callIdle = _inputs.callIdle,
                                      .blockStatus = std::nullopt};
        // A peer without an entry keeps an empty status, which isCallBackEnabled lets through.
        if (const auto found = _inputs.blockStatuses.find(item.peerUserId); found != _inputs.blockStatuses.end())
            conditions.blockStatus = found->second;
        row.recallEnabled = isCallBackEnabled(conditions);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The order matters: buildRows reads the inputs fetched on the first line, and listeners of
// changed must find inputs, texts and rows already in step.
void CallsPageModel::update() {
    _inputs = _sources->inputs();
    _texts = CallsPageTexts::current();
    _rows->setItems(buildRows());

    // A new session (or the end of one) starts its list from the top, unfiltered.
    const std::optional<auth::AuthenticatedSessionIdentity> session = _inputs.session;
    // With nothing recorded yet, the session is only noted, so the update in the constructor
    // schedules no reset. The initial load then comes from componentComplete.
    if (!_lastSession) {
        _lastSession = session;
    } else if (*_lastSession != session) {
        _lastSession = session;
        // Deferred so that the jump, the filter reset and the load run after this update has
        // emitted changed. The new session is recorded first, so another update before the step
        // runs does not schedule it twice.
        schedule([this] {
            emit jumpToTopRequested();
            chooseFilter(false);
            loadInitial();
        });
    }
    emit changed();
}

}  // namespace trivalo::calls
