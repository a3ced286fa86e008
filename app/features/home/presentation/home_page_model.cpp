/*
 * Holds the state of the home: the selected tab, the open conversation and its chat, the bar's
 * measurements and the unread total. Effects outside the model go through Services, whose
 * functions are tested before use, and appServices builds them over the provider container.
 * Setters and actions change their fields first, call rebuildTabs when captions, selection or
 * widths depend on the change, and end in publish, which refreshes the list before announcing the
 * change. The conversation counted as on screen is reported apart from that, through
 * publishActive, either at once or after the next frame.
 */
#include "features/home/presentation/home_page_model.h"

#include "core/async/scheduler.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/attachments/received_media_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "features/home/presentation/home_providers.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace trivalo::home {
namespace {

using conversations::ConversationSummary;

// The factory behind the default constructor. owner is only compared, never dereferenced, so it
// serves as a mark of who installed the factory.
struct Shared {
    const void* owner = nullptr;
    std::function<HomePageModel::Services()> factory;
};

Shared& shared() {
    static Shared services;
    return services;
}

const QString signInToOpen = QStringLiteral("Conecte-se para abrir esta área.");

bool english() { return localization::UiLanguage::instance().english(); }

// The parameter english hides the function of the same name here, so the language object is asked
// directly.
QString ptEn(const QString& portuguese, const QString& english) {
    // The home's own pair, not the table's: the language decides.
    return localization::UiLanguage::instance().english() ? english : portuguese;
}

// The inverse of keyWord, found by trying each tab. A tab missing from this list could not be
// selected by its key.
std::optional<TrivaloHomeTab> tabFromKey(const QString& key) {
    for (TrivaloHomeTab tab : {TrivaloHomeTab::conversations, TrivaloHomeTab::calls, TrivaloHomeTab::updates,
                               TrivaloHomeTab::communities, TrivaloHomeTab::settings, TrivaloHomeTab::assistant}) {
        if (keyWord(tab) == key) return tab;
    }
    return std::nullopt;
}

}  // namespace

// The functions keep a plain pointer to the container, which must therefore outlive every model
// using them. The messenger and the navigator are held weakly and tested at each call, as they may
// go first.
HomePageModel::Services HomePageModel::appServices(state::ProviderContainer& container,
                                                   QPointer<navigation::Messenger> messenger,
                                                   QPointer<navigation::Navigator> navigator) {
    Services services;
    state::ProviderContainer* scope = &container;
    services.showNotice = [messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
    services.activeConversationId = [scope]() -> conversations::ActiveConversationId* {
        return &scope->read(conversations::activeConversationIdProvider.controller);
    };
    services.makeChat = [scope, messenger, navigator](const conversations::Conversation& conversation,
                                                      bool signedOut) -> std::unique_ptr<QObject> {
        auto page = conversations::makeHistoryConversationPage(
            *scope, conversation, signedOut,
            [messenger](const QString& text) {
                if (messenger) messenger->showSnackBar(text);
            },
            nullptr, navigator);
        // A page pushed over the home (settings, a profile) hides the chat beside the list.
        if (navigator) {
            if (const std::optional<navigation::Route> route = navigator->current()) page->setRoute(navigator, *route);
        }
        return page;
    };
    services.assistantName = [scope] {
        return localization::localizedAssistantBrand(scope->read(localization::assistantBrandProvider), english())
            .assistantName;
    };
    // Read once, when the services are built, unlike the values the functions fetch at each call.
    services.listPage = scope->read(homeConversationListPageProvider);
    services.followLocalHistory =
        [scope](std::function<void(std::optional<conversations::LocalHistoryViewState>)> deliver) -> std::shared_ptr<void> {
        // Tested once, when following begins. A null result means that no view will be delivered.
        if (!scope->read(auth::localHistoryEnabledProvider)) return nullptr;
        // The history shown belongs to the session shown: a view of someone else never reaches the home.
        return std::make_shared<state::Subscription>(scope->listen(
            conversations::localHistoryControllerProvider,
            [scope, deliver](const std::optional<conversations::LocalHistoryViewState>&,
                             const conversations::LocalHistoryViewState& view) {
                const std::optional<auth::AuthenticatedSessionIdentity> session =
                    scope->read(auth::sessionAuthStateProvider).sessionIdentity();
                // Without a session any view that has an identity passes. With one, the identity
                // must name that session, and otherwise an empty view is delivered, which resets
                // the unread total but leaves an open chat alone.
                const bool belongs = view.identity && (!session || view.identity->names(*session));
                deliver(belongs ? std::optional(view) : std::nullopt);
            },
            true));
    };
    // The result is a token: the feed lives as long as somebody holds the pointer, and
    // shared_ptr<void> still destroys it as its real type.
    services.holdLiveReceivedMedia = [scope]() -> std::shared_ptr<void> {
        return std::make_shared<conversations::LiveReceivedMediaFeed>(*scope);
    };
    return services;
}

void HomePageModel::setSharedServices(const void* owner, std::function<Services()> factory) {
    shared().owner = owner;
    shared().factory = std::move(factory);
}

void HomePageModel::clearSharedServices(const void* owner) {
    // Only the current owner can clear. If A installs a factory, then B does, a late clear by A
    // leaves B's in place.
    if (shared().owner == owner) shared() = {};
}

// With no factory installed the model starts with empty services: it still handles tabs and
// layout, but has no chats, notices or history.
HomePageModel::HomePageModel(QObject* parent)
    : HomePageModel(shared().factory ? shared().factory() : Services{}, false, parent) {}

HomePageModel::HomePageModel(Services services, bool signedOut, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _signedOut(signedOut),
      _tabs(std::make_unique<models::IdListModelOf<HomeTabItem>>(
          [](const HomeTabItem& item) { return item.key; },
          std::vector<models::IdListModelOf<HomeTabItem>::Role>{
              {"key", [](const HomeTabItem& item) { return QVariant(item.key); }},
              {"label", [](const HomeTabItem& item) { return QVariant(item.label); }},
              {"selected", [](const HomeTabItem& item) { return QVariant(item.selected); }},
              {"barWidth", [](const HomeTabItem& item) { return QVariant(item.barWidth); }},
              {"compactCaption", [](const HomeTabItem& item) { return QVariant(item.compactCaption); }},
          },
          this)) {
    // Captions change width with the language, so the tabs are measured again before the new texts
    // are announced.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] {
        rebuildTabs();
        emit textsChanged();
        emit assistantNameChanged();
    });
    _listHome = new conversations::ConversationListHome(this);
    connect(_listHome, &conversations::ConversationListHome::conversationOpenRequested, this,
            [this](const ConversationSummary& summary) { open(summary); });
    connect(_listHome, &conversations::ConversationListHome::assistantRequested, this, [this] { openAssistant(); });
    connect(_listHome, &conversations::ConversationListHome::unreadReported, this,
            [this](bool complete, qint64 count) {
                // The list counts in 64 bits and the total in int. A negative count becomes 0 and
                // 3000000000 becomes 2147483647 instead of wrapping.
                receiveUnreadCount(complete, int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max())));
            });
    rebuildTabs();
    updateListHome();
    _changes.start();
    // setLocalHistoryView publishes through _listHome and _changes, so following begins only once
    // both are ready.
    if (_services.followLocalHistory) {
        _historyFollowing = _services.followLocalHistory(
            [self = QPointer(this)](std::optional<conversations::LocalHistoryViewState> view) {
                if (self) self->setLocalHistoryView(std::move(view));
            });
    }
    updateLiveReceivedMedia();
}

// Brings the feed in line with the state and can be called at any time: the token is taken only if
// missing, so repeated calls keep the same feed, and it is dropped on sign-out or when the home is
// hidden. Whatever changes one of those two conditions must call this.
void HomePageModel::updateLiveReceivedMedia() {
    const bool wanted = !_signedOut && !_hidden && _services.holdLiveReceivedMedia;
    if (!wanted) {
        _liveReceivedMedia.reset();
    } else if (!_liveReceivedMedia) {
        _liveReceivedMedia = _services.holdLiveReceivedMedia();
    }
}

HomePageModel::~HomePageModel() {
    // Released first, so that no history view is delivered while the rest is torn down.
    _historyFollowing.reset();
    _liveReceivedMedia.reset();
    // The conversation leaves the screen with the home: once the frame is drawn, withdraw it if
    // nobody has put another one in its place meanwhile.
    if (_open && _activeController) {
        // The callback runs after this object is gone. It therefore captures the controller and a
        // copy of the id, and is scheduled on the controller instead of on the model.
        conversations::ActiveConversationId* controller = _activeController;
        const QString id = _open->id();
        async::scheduleFrameCallback(controller, [controller, id] {
            if (controller->state() == id) controller->set(std::nullopt);
        });
    }
}

models::IdListModel* HomePageModel::tabs() const { return _tabs.get(); }
const std::vector<HomeTabItem>& HomePageModel::tabItems() const { return _tabs->items(); }

TrivaloHomeTab HomePageModel::shownTab() const {
    // While the assistant is selected, the conversations are still the page reported as shown.
    return _selected == TrivaloHomeTab::assistant ? TrivaloHomeTab::conversations : _selected;
}

QString HomePageModel::barMode() const {
    switch (_bar.mode) {
    case BarLayout::Mode::equal: return QStringLiteral("equal");
    case BarLayout::Mode::natural: return QStringLiteral("natural");
    case BarLayout::Mode::squeezed: return QStringLiteral("squeezed");
    case BarLayout::Mode::grown: return QStringLiteral("grown");
    case BarLayout::Mode::scrollable: return QStringLiteral("scrollable");
    case BarLayout::Mode::grid: return QStringLiteral("grid");
    }
    return {};
}

QString HomePageModel::assistantName() const {
    // A missing service, an empty name and one of blanks alone all fall back to the default brand,
    // so the tab has a caption in each case.
    QString name = _services.assistantName ? _services.assistantName().trimmed() : QString();
    if (name.isEmpty()) name = localization::AssistantBrand::defaultBrand().assistantName;
    return name;
}

double HomePageModel::listPaneWidth() const {
    // A narrow window gives the list its full width, or 0 while the width is still NaN. In a wide
    // one the rail is taken off before the pane's share is worked out.
    if (!wide()) return std::isnan(_width) ? 0 : _width;
    return conversationPaneWidth(_width - navigationRailWidth);
}

bool HomePageModel::showStatusStrip() const {
    // In a wide window an open chat doesn't remove the strip, and the assistant keeps it too. In a
    // narrow one an open chat does remove it.
    if (wide()) return _selected == TrivaloHomeTab::conversations || _selected == TrivaloHomeTab::assistant;
    return _selected == TrivaloHomeTab::conversations && !_open;
}

QString HomePageModel::listActiveConversationId() const {
    // _open may still hold a conversation while the assistant is open. The list then marks none,
    // and the conversation is there to come back to.
    if (assistantOpen() || !_open) return {};
    return _open->id();
}

QString HomePageModel::placeholderTitle() const { return ptEn(QStringLiteral("Suas conversas"), QStringLiteral("Your chats")); }

QString HomePageModel::placeholderMessage() const {
    return ptEn(QStringLiteral("Selecione uma conversa para ver as mensagens."),
                QStringLiteral("Select a chat to see its messages."));
}

void HomePageModel::setSignedOut(bool signedOut) {
    if (_signedOut == signedOut) return;
    _signedOut = signedOut;
    // The assistant needs a session.
    if (_signedOut && _selected == TrivaloHomeTab::assistant) _selected = TrivaloHomeTab::conversations;
    // Follows the correction of _selected: the signed-out order has no assistant, so rebuilding
    // earlier would leave no tab marked as selected.
    rebuildTabs();
    publish();
    if (_complete) publishActiveAfterFrame();
    updateLiveReceivedMedia();
}

void HomePageModel::setHidden(bool hidden) {
    if (_hidden == hidden) return;
    _hidden = hidden;
    // The total is forgotten on hiding, and the next report sets it again.
    if (_hidden) _unread = {};
    publish();
    updateLiveReceivedMedia();
}

void HomePageModel::setWidth(double width) {
    // NaN never equals itself, so without the second test setting NaN twice would rebuild and
    // publish for nothing.
    if (_width == width || (std::isnan(_width) && std::isnan(width))) return;
    _width = width;
    rebuildTabs();
    publish();
}

void HomePageModel::setLayoutId(const QString& id) {
    // An unknown id falls back to panoramaDark instead of being refused.
    const theme::TrivaloUiLayout layout = theme::uiLayoutFromWire(id).value_or(theme::TrivaloUiLayout::panoramaDark);
    if (layout == _layout) return;
    _layout = layout;
    rebuildTabs();
    publish();
}

void HomePageModel::setFontFamily(const QString& family) {
    if (_fontFamily == family) return;
    _fontFamily = family;
    rebuildTabs();
    publish();
}

void HomePageModel::setTextScale(double scale) {
    if (_textScale == scale) return;
    _textScale = scale;
    rebuildTabs();
    publish();
}

void HomePageModel::setLocalHistoryView(std::optional<conversations::LocalHistoryViewState> view) {
    const std::optional<auth::StoredAuthenticatedSession> identity = view ? view->identity : std::nullopt;
    // Another account's unread total must not linger, so a change of identity resets it. The
    // comparison has to come before _viewIdentity is overwritten.
    if (!_hidden && identity != _viewIdentity) _unread = {};
    _viewIdentity = identity;
    // Looks for the open conversation in the new view. If it is there, its summary is refreshed.
    // If it is missing while the history is still being read, that proves nothing and the chat
    // stays; only a view that has finished reading closes it.
    if (_open && view) {
        std::optional<ConversationSummary> fresher;
        for (const ConversationSummary& summary : view->conversations) {
            if (summary.id() == _open->id()) {
                fresher = summary;
                break;
            }
        }
        if (fresher) {
            // Assigned directly rather than through setOpen: the id is the same, so the chat
            // carries on.
            _open = std::move(fresher);
        } else if (!view->reading) {
            // The conversation left the history: its chat closes.
            setOpen(std::nullopt);
            publishActiveAfterFrame();
        }
    }
    publish();
}

void HomePageModel::selectTab(const QString& key) {
    if (const std::optional<TrivaloHomeTab> tab = tabFromKey(key)) selectTab(*tab);
}

void HomePageModel::selectTab(TrivaloHomeTab tab) {
    if (tab == _selected) return;
    // Signed out, these tabs answer with a notice and the selection stays where it was.
    if (_signedOut &&
        (tab == TrivaloHomeTab::calls || tab == TrivaloHomeTab::settings || tab == TrivaloHomeTab::assistant)) {
        notice(signInToOpen);
        return;
    }
    if (tab == TrivaloHomeTab::assistant) {
        // Only settings is remembered as such. Entering the assistant from calls and going back
        // leads to the conversations.
        _tabBeforeAssistant =
            _selected == TrivaloHomeTab::settings ? TrivaloHomeTab::settings : TrivaloHomeTab::conversations;
    }
    // Set before rebuildTabs and publish, since both read _selected.
    _selected = tab;
    if (tab == TrivaloHomeTab::calls) _callsOpened = true;
    if (tab == TrivaloHomeTab::settings) _settingsOpened = true;
    rebuildTabs();
    publish();
    // Leaving the conversations withdraws the open one (its messages count as unread again);
    // coming back shows it again.
    if (!_signedOut) {
        publishActive(tab == TrivaloHomeTab::conversations && _open ? std::optional(_open->id()) : std::nullopt);
    }
}

void HomePageModel::open(const ConversationSummary& summary) {
    // A hidden home ignores the request altogether. A signed-out one opens the chat below, but
    // reports no active conversation.
    if (_hidden) return;
    _selected = TrivaloHomeTab::conversations;
    setOpen(summary);
    rebuildTabs();
    publish();
    if (!_signedOut) publishActive(summary.id());
}

void HomePageModel::openConversation(const QVariant& summary) {
    // A summary has no empty form, so it is read in place rather than converted.
    if (summary.metaType() != QMetaType::fromType<ConversationSummary>()) return;
    // The type test above is what makes this cast valid.
    open(*static_cast<const ConversationSummary*>(summary.constData()));
}

void HomePageModel::close() {
    // Copied before setOpen clears it, to be compared with the active id below.
    const std::optional<QString> shown = _open ? std::optional(_open->id()) : std::nullopt;
    setOpen(std::nullopt);
    publish();
    if (!shown) return;
    conversations::ActiveConversationId* controller =
        _services.activeConversationId ? _services.activeConversationId() : nullptr;
    // Another conversation put on screen meanwhile (a notice opened it) stays.
    if (controller && controller->state() == shown) publishActive(std::nullopt);
}

// Undoes one step per call, the chat before the tab, and returns true only when nothing is left to
// undo. With no chat open, going from settings to the assistant and then back three times gives
// settings, conversations and finally true.
bool HomePageModel::back() {
    if (chatOpen()) {
        close();
        return false;
    }
    if (_selected == TrivaloHomeTab::conversations) return true;
    selectTab(_selected == TrivaloHomeTab::assistant ? _tabBeforeAssistant : TrivaloHomeTab::conversations);
    return false;
}

void HomePageModel::receiveUnreadCount(bool complete, int count) {
    const UnreadTotal total{complete, count};
    // A repeated report with the same values causes no publish.
    if (total == _unread) return;
    _unread = total;
    publish();
}

void HomePageModel::leaveAssistant() {
    if (_selected == TrivaloHomeTab::assistant) selectTab(_tabBeforeAssistant);
}

void HomePageModel::openSettingsFromAssistant() { selectTab(TrivaloHomeTab::settings); }

void HomePageModel::publishActive(std::optional<QString> conversationId) {
    conversations::ActiveConversationId* controller =
        _services.activeConversationId ? _services.activeConversationId() : nullptr;
    if (controller == nullptr) return;
    // Remembered for the destructor, which withdraws the conversation without asking the services
    // again.
    _activeController = controller;
    // Setting only a different value spares the controller needless changes.
    if (controller->state() != conversationId) controller->set(std::move(conversationId));
}

void HomePageModel::publishActiveAfterFrame() {
    async::scheduleFrameCallback(this, [this] {
        // Evaluated when the frame callback runs, not when it is scheduled, so changes made in
        // between are taken into account and the latest state is what gets reported.
        const bool shown = !_signedOut && _selected == TrivaloHomeTab::conversations && _open;
        publishActive(shown ? std::optional(_open->id()) : std::nullopt);
    });
}

void HomePageModel::setOpen(std::optional<ConversationSummary> summary) {
    const QString before = _open ? _open->id() : QString();
    _open = std::move(summary);
    const QString after = _open ? _open->id() : QString();
    // The same id with a chat already made only refreshes the summary, and going from none to none
    // does nothing. The same id without a chat goes on, so that one is made.
    if (before == after && (_chat || !_open)) return;
    // Each conversation gets a chat of its own. The one it replaces goes once the view has let go
    // of it (a view still bound to it must not see it vanish mid-change).
    if (_chat) {
        // Releasing keeps the unique_ptr from deleting the chat at once. As a child of the model
        // it is still destroyed with it if the deferred deletion has not run by then.
        QObject* old = _chat.release();
        old->setParent(this);
        old->deleteLater();
    }
    // The chat receives the signed-out state as it is at this moment.
    if (_open && _services.makeChat) _chat = _services.makeChat(_open->toConversation(), _signedOut);
}

void HomePageModel::notice(const QString& portuguese) {
    if (_services.showNotice) _services.showNotice(localization::translate(portuguese));
}

// Works out the captions, the widths and the bar from scratch out of the current fields, so those
// must be set beforehand. The row given to the bar functions follows from the window: 390 leaves
// 378, 900 is capped and leaves 588, and NaN leaves 0.
void HomePageModel::rebuildTabs() {
    const bool compact = theme::isPanoramaFamily(_layout);
    const NavigationMetrics metrics = navigationMetrics(_width);
    const std::vector<TrivaloHomeTab> order = homeTabOrder(_layout, !_signedOut);
    const QString assistant = assistantName();

    std::vector<HomeTabItem> items;
    std::vector<double> natural;
    double labelHeight = 0;
    // Natural widths are measured for a signed-in bar and for every panorama bar.
    const bool measure = compact || !_signedOut;
    QFont font(_fontFamily.isEmpty() ? QGuiApplication::font().family() : _fontFamily);
    // At a scale of 1.15, 13 becomes 14.95 and rounds to 15. The lower bound is there because Qt
    // accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, int(std::lround(metrics.labelFontSize * _textScale))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    for (TrivaloHomeTab tab : order) {
        HomeTabItem item;
        item.tab = tab;
        item.key = keyWord(tab);
        item.label = labelFor(tab, assistant, compact);
        item.selected = tab == _selected;
        // Kept by items that are not measured. That happens only in the signed-out classic bar,
        // where equalShares uses the number of items and ignores their widths.
        double width = 48;
        if (measure) {
            font.setWeight(QFont::Medium);
            // The metrics keep the font as it was on construction, so changing the weight
            // afterwards doesn't affect them.
            const QFontMetricsF medium(font);
            font.setWeight(QFont::Bold);
            const QFontMetricsF bold(font);
            width = naturalItemWidth(medium.horizontalAdvance(item.label), bold.horizontalAdvance(item.label));
            labelHeight = std::max(labelHeight, metrics.labelFontSize * _textScale * 1.2);
        }
        natural.push_back(width);
        items.push_back(std::move(item));
    }
    // The bar is at most 600 wide, with 6 at each side.
    const double available = std::max(0.0, std::min(std::isnan(_width) ? 0.0 : _width, 600.0) - 12);
    // Above this scale the bar functions drop squeezed and compact captions, and the classic bar
    // of a signed-in user scrolls.
    const bool unscaled = _textScale <= 1.2;
    _bar = compact ? panoramaBarLayout(available, natural, !_signedOut,
                                       !order.empty() && order.back() == TrivaloHomeTab::assistant, unscaled)
                   : classicBarLayout(available, natural, !_signedOut, unscaled);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Guards the index should the bar hold fewer widths than there are items.
        items[i].barWidth = i < _bar.widths.size() ? _bar.widths[i] : 48;
        items[i].compactCaption = _bar.compactCaptions;
    }
    // At scale 1 in a window of 400 or more, 29 + 20 + 7 + 15.6 = 71.6 is rounded up to 72 and
    // gives 73. Unmeasured items add no caption height.
    _barItemHeight = std::ceil(metrics.panoramaIconSize + 20 + 7 + labelHeight) + 1;
    _tabs->setItems(std::move(items));
}

void HomePageModel::publish() {
    // Comes before the announcement, so that whoever reacts to it finds the list already in step.
    updateListHome();
    _changes.publish();
}

// Each value is derived from the model's current state, so callers have to finish changing their
// fields first.
void HomePageModel::updateListHome() {
    _listHome->setSplitView(wide());
    _listHome->setActiveConversationId(listActiveConversationId());
    _listHome->setReadOnly(_signedOut);
    _listHome->setAssistantSelected(listAssistantSelected());
    _listHome->setShowStatusStrip(showStatusStrip());
}

}  // namespace trivalo::home
