/*
 * Runs the conversation list page: it picks the provider container to read, makes the list state,
 * actions and rows for it, and turns their data and the page's own search, filter, sort and folder
 * choices into what QML shows. Data comes in through rebuild(), which reads the sources, lays the
 * items out into _layout, hands the rows their input and ends in publish(). Calls from the view
 * mostly change one value, work out the display part of the layout again and publish. build()
 * swaps the whole set of parts when the container or the read-only mode changes. Services and home
 * must be set before start(), which connects the session and builds for the first time.
 */
#include "features/conversations/presentation/list/conversation_list_page_model.h"

#include "core/async/completer.h"
#include "core/diagnostics/first_content_frame.h"
#include "core/config/app_environment_providers.h"
#include "core/localization/app_strings.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_language.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/archive_preferences_providers.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/conversation_initials.h"
#include "features/conversations/presentation/localized_message_preview.h"
#include "features/conversations/presentation/new_conversation_pages.h"
#include "features/profile/application/current_profile_controller.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {

namespace {

// The factory that pages created by QML take their services from, with the address of whoever
// installed it. The owner is only compared, never dereferenced.
struct Shared {
    const void* owner = nullptr;
    std::function<ConversationListPageModel::Services()> factory;
};

// The static is made on first use, so an installer that runs early does not depend on the order in
// which other globals are initialized.
Shared& shared() {
    static Shared services;
    return services;
}

bool english() { return localization::UiLanguage::instance().english(); }

// The macro only marks the text for extraction and leaves it as it is. It is translated on each
// listSources read, so the name follows a language change.
const char* const ownConversationName = QT_TRANSLATE_NOOP("ConversationList", "Você");

// One table serves both directions: filterFromKey() for keys coming from the view and filter() for
// the key the view reads. A filter without an entry could not be chosen and would read back as
// "all".
struct FilterKey {
    ConversationFilter filter;
    const char* key;
};
constexpr FilterKey filterKeys[] = {
    {ConversationFilter::all, "all"},         {ConversationFilter::unread, "unread"},
    {ConversationFilter::pinned, "pinned"},   {ConversationFilter::muted, "muted"},
    {ConversationFilter::favorites, "favorites"}, {ConversationFilter::archived, "archived"},
    {ConversationFilter::groups, "groups"},
};

// Works like the filter table, for sortFromKey() and sort(). A sort without an entry would read
// back as "recentActivity".
struct SortKey {
    ConversationSort sort;
    const char* key;
};
constexpr SortKey sortKeys[] = {
    {ConversationSort::recentActivity, "recentActivity"},
    {ConversationSort::name, "name"},
    {ConversationSort::unread, "unread"},
};

// The comparison is exact and case-sensitive: "unread" gives ConversationFilter::unread, while
// "Unread" gives nullopt, which chooseFilter() ignores.
std::optional<ConversationFilter> filterFromKey(const QString& key) {
    for (const FilterKey& entry : filterKeys) {
        if (key == QLatin1String(entry.key)) return entry.filter;
    }
    return std::nullopt;
}

std::optional<ConversationSort> sortFromKey(const QString& key) {
    for (const SortKey& entry : sortKeys) {
        if (key == QLatin1String(entry.key)) return entry.sort;
    }
    return std::nullopt;
}

// Keeps the subscriptions of one container for as long as the page follows it.
struct Following {
    std::vector<state::Subscription> subscriptions;
};

// Each provider is tried on its own, so one that throws leaves the others followed. The old and
// new values are dropped: the callback only says that something changed, and the page then reads
// for itself.
template <typename P, typename F>
void listenTo(Following& following, state::ProviderContainer& container, const P& provider, F changed) {
    try {
        following.subscriptions.push_back(container.listen(
            provider, [changed](const auto&, const auto&) { changed(); }));
    } catch (const std::exception& e) {
        // A provider of a scope that is not open here: nothing of it to follow.
        qDebug() << "conversation list page: not following" << e.what();
    }
}

// The pointer is a parameter, so the coroutine frame holds its own copy across the suspension. The
// controller it points to must still outlive the reload.
QCoro::Task<void> loadMoreOf(LocalHistoryController* controller) {
    auto task = controller->reload(true);
    co_await task;
}

}  // namespace

// ---- services -----------------------------------------------------------------------------------------

ConversationListPageModel::Services ConversationListPageModel::appServices(state::ProviderContainer& process,
                                                                           QPointer<navigation::Messenger> messenger) {
    // The callbacks below capture the process container as a raw pointer, so it must outlive these
    // services and each page that uses them.
    Services services;
    state::ProviderContainer* root = &process;
    services.process = root;
    services.messenger = messenger;
    // Looked up once here. start() connects to its opened and closing signals, and listContainer()
    // asks it for the container that is open at the moment.
    services.session = process.read(auth::sessionScopeProvider).get();

    services.makeState = [root](state::ProviderContainer* container, bool signedOut,
                                ConversationListHooks hooks) -> std::unique_ptr<ConversationListState> {
        // No container gives no state, which build() accepts: bodyState() then stays at "reading".
        if (container == nullptr) return nullptr;
        // The server's archive settings exist only in a signed-in session with the API services.
        if (!signedOut && container != root && !hooks.archiveSettings) {
            // An archiveSettings hook that is already set is kept. Nullopt covers both a provider
            // that cannot be read and preferences() having nothing to give, so the list state has
            // a single answer for "not known".
            hooks.archiveSettings = [container]() -> std::optional<ConversationListState::GroupArchiveSettings> {
                try {
                    const ArchivePreferencesState state = container->read(archivePreferencesProvider);
                    if (const ArchivePreferences* known = state.preferences()) {
                        return ConversationListState::GroupArchiveSettings{known->archivedGroups, known->pinnedGroups};
                    }
                } catch (const std::exception&) {
                }
                return std::nullopt;
            };
            // The catch turns the call into a no-op where the preferences cannot be read, instead
            // of throwing into the code that asked for the refresh.
            hooks.invalidateArchiveSettings = [container] {
                try {
                    container->read(archivePreferencesProvider.controller).refresh();
                } catch (const std::exception&) {
                }
            };
        }
        return makeConversationListState(*container, signedOut, std::move(hooks));
    };
    services.makeActions = [](ConversationListState& state, ConversationScreenContext context,
                              ConversationListActionHooks hooks) {
        return makeConversationListActions(state, std::move(context), std::move(hooks));
    };
    services.makeRows = [](state::ProviderContainer* container) -> std::unique_ptr<ConversationRows> {
        return container ? makeConversationRows(*container) : nullptr;
    };
    // The reads go back to the container each time they are called, so the page gets current
    // values and no snapshot. They hold the container as a raw pointer, which is why build() has
    // to replace _reads before a session's container closes.
    services.makeReads = [root](state::ProviderContainer* container) {
        ConversationListPageReads reads;
        // Empty functions are allowed: the page tests each one before calling it and falls back to
        // default values.
        if (container == nullptr) return reads;
        state::ProviderContainer* c = container;
        reads.listSources = [c] {
            ConversationListSources sources;
            sources.currentUserId = c->read(auth::sessionAuthStateProvider).userId();
            sources.selfName = localization::translate(QString::fromUtf8(ownConversationName));
            sources.preview = [](const ChatMessage& message) { return LocalizedMessagePreview::previewIn(message); };
            // Drafts are optional. If the provider throws, only sources.draft stays unset; the
            // user id, own name and preview above are kept.
            std::shared_ptr<ConversationDrafts> drafts;
            try {
                drafts = c->read(conversationDraftsProvider);
            } catch (const std::exception&) {
            }
            // The lambda shares ownership of the drafts, so they live as long as a copy of these
            // sources does, such as the one in _listSources.
            if (drafts) sources.draft = [drafts](const QString& id) { return drafts->textFor(id); };
            return sources;
        };
        // With local history off the controller is not read at all, and the page works from a
        // default view state.
        reads.history = [c] {
            return c->read(auth::localHistoryEnabledProvider) ? c->read(localHistoryControllerProvider)
                                                               : LocalHistoryViewState{};
        };
        // Starts the load and does not wait for it. Result and exception are both dropped here;
        // what the page shows of progress or a problem comes from _history, which rebuild() reads.
        reads.loadMoreHistory = [c] {
            if (!c->read(auth::localHistoryEnabledProvider)) return;
            async::toFuture(loadMoreOf(&c->read(localHistoryControllerProvider.controller)))
                .then([] {}, [](std::exception_ptr) {});
        };
        // The profile is read from the process container whichever container the list uses.
        // Without one, present stays false and profileTooltip() gives its fixed text.
        reads.profile = [root] {
            const profile::CurrentProfileState state = root->read(profile::currentProfileControllerProvider);
            ConversationListProfile shown;
            if (!state.profile) return shown;
            shown.present = true;
            shown.displayName = state.profile->displayName;
            shown.avatarUrl = state.profile->avatarUrl.value_or(QString());
            shown.avatarRevision = state.avatarRevision;
            return shown;
        };
        // The result depends on the provider and on the current language, so a language change
        // needs this read again; onLanguageChanged() gets it through rebuild().
        reads.assistantBrand = [c] {
            return localization::localizedAssistantBrand(c->read(localization::assistantBrandProvider), english());
        };
        // The type is erased, but shared_ptr<void> remembers how to delete a Following. Resetting
        // the page's _following therefore destroys the subscriptions without the page knowing the
        // type.
        reads.follow = [c, root](std::function<void()> changed) -> std::shared_ptr<void> {
            auto following = std::make_shared<Following>();
            listenTo(*following, *root, profile::currentProfileControllerProvider, changed);
            listenTo(*following, *c, localization::assistantBrandProvider, changed);
            // The container is compared first, so the process container is never asked for this
            // setting, and the archive preferences are followed only in a session that uses the
            // API services.
            if (c != root && c->read(config::useApiServicesProvider)) {
                listenTo(*following, *c, archivePreferencesProvider, changed);
            }
            return following;
        };
        return reads;
    };
    services.openNewConversation = [] {
        // shared() may give null when no such pages exist; the request then does nothing.
        if (NewConversationPages* pages = NewConversationPages::shared()) pages->open();
    };
    return services;
}

// The last caller wins. A page that has completed keeps the services it got in
// componentComplete(), so a new factory only affects pages completed later.
void ConversationListPageModel::setSharedServices(const void* owner, std::function<Services()> factory) {
    shared().owner = owner;
    shared().factory = std::move(factory);
}

// Only the current owner can clear. If A installs a factory and B then installs another, a late
// clear from A changes nothing and B's factory stays.
void ConversationListPageModel::clearSharedServices(const void* owner) {
    if (shared().owner == owner) shared() = {};
}

// ---- construction -------------------------------------------------------------------------------------

ConversationListPageModel::ConversationListPageModel(QObject* parent) : QObject(parent) {
    // The first function gives a chip its identity, the role list says what QML can read from it.
    // The model itself stays for the life of the page; updateFolders() replaces its contents.
    _folderChips = std::make_unique<models::IdListModelOf<ConversationFolderChip>>(
        [](const ConversationFolderChip& chip) { return chip.id; },
        std::vector<models::IdListModelOf<ConversationFolderChip>::Role>{
            {"id", [](const ConversationFolderChip& chip) { return QVariant(chip.id); }},
            {"name", [](const ConversationFolderChip& chip) { return QVariant(chip.name); }},
            {"active", [](const ConversationFolderChip& chip) { return QVariant(chip.active); }}},
        this);
    _batchItems = std::make_unique<models::IdListModelOf<ConversationBatchMenuItem>>(
        [](const ConversationBatchMenuItem& item) { return item.key; },
        std::vector<models::IdListModelOf<ConversationBatchMenuItem>::Role>{
            {"key", [](const ConversationBatchMenuItem& item) { return QVariant(item.key); }},
            {"label", [](const ConversationBatchMenuItem& item) { return QVariant(item.label); }},
            {"value", [](const ConversationBatchMenuItem& item) { return QVariant(item.value); }},
            {"enabled", [](const ConversationBatchMenuItem& item) { return QVariant(item.enabled); }}},
        this);
    // With the page as context object the connection ends when the page is destroyed, although the
    // language object is shared by the whole process.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            [this] { onLanguageChanged(); });
    // Computes the chrome before any list exists, so getters such as toolbarHeight() have derived
    // values from the first read.
    refreshChrome();
    _changes.start();
}

ConversationListPageModel::ConversationListPageModel(Services services, ConversationListHome* home, QObject* parent)
    : ConversationListPageModel(parent) {
    // The order matters: start() connects to the session in these services and builds from them.
    // The home is set while _started is still false, so setHome() only publishes, and the single
    // build() that follows already knows the home's read-only flag.
    _services = std::move(services);
    setHome(home);
    start();
}

ConversationListPageModel::~ConversationListPageModel() {
    // With the flag off, a home signal that arrives during teardown ends in publish() and cannot
    // start another build, and publish() asks the state for no unread report.
    _started = false;
    teardown();
}

// QML calls this before it sets the initial properties and componentComplete() after them. Setters
// that run in between find _started false, so they build nothing.
void ConversationListPageModel::classBegin() { _complete = false; }

void ConversationListPageModel::componentComplete() {
    _complete = true;
    // Without an installed factory the page starts on the services it has. If those make no state,
    // it still works, shows "reading" and lists nothing.
    if (shared().factory) _services = shared().factory();
    start();
}

// Both the C++ constructor and componentComplete() lead here. The guard keeps a second call from
// connecting the session's signals twice.
void ConversationListPageModel::start() {
    if (_started) return;
    _started = true;
    if (auth::SessionScope* session = _services.session.data()) {
        // The container passed with the signal is ignored and listContainer() decides, because a
        // read-only home stays on the process container even when a session opens.
        connect(session, &auth::SessionScope::opened, this, [this](state::ProviderContainer*) {
            if (listContainer() != _container) build();
        });
        // Whatever lives in the session's container must let go of it before it closes.
        connect(session, &auth::SessionScope::closing, this, [this] {
            // While this is set, listContainer() answers with the process container although the
            // session still has its own, so build() moves the page off it in time. It is cleared
            // afterwards so that a session opened later is used again.
            _sessionClosing = true;
            if (listContainer() != _container) build();
            _sessionClosing = false;
        });
    }
    build();
}

// Gives the session's container only if the home is not read-only, the session exists, has a
// container and is not closing. In every other case the answer is the process container.
state::ProviderContainer* ConversationListPageModel::listContainer() const {
    // Signed out, the home shows the retained history of the process.
    auth::SessionScope* session = _services.session.data();
    if (readOnly() || _sessionClosing || session == nullptr || session->container() == nullptr) return _services.process;
    return session->container();
}

// Sets the old parts aside and silences them, clears the page's folder data, makes new parts for
// the container that applies now, rebuilds, and only then destroys the old ones. A part that
// cannot be made stays null, and the methods that use it check for that.
void ConversationListPageModel::build() {
    // The old parts go once the new ones are published, so the view never binds to nothing; they
    // still go now, before their container may close.
    std::unique_ptr<ConversationListState> oldState = std::move(_state);
    std::unique_ptr<ConversationListActions> oldActions = std::move(_actions);
    std::unique_ptr<ConversationRows> oldRows = std::move(_rows);
    // Goes first, so that no provider change can call back into the page while its parts are being
    // swapped.
    _following.reset();
    // The actions work on the state by reference, so they are unmounted before that state is
    // disposed.
    if (oldActions) oldActions->setMounted(false);
    if (oldState) {
        // Disconnected before dispose(): a change announced while disposing would otherwise reach
        // onStateChanged() and rebuild the page with _state already moved away.
        disconnect(oldState.get(), nullptr, this, nullptr);
        oldState->dispose();
    }
    if (oldRows) disconnect(oldRows.get(), nullptr, this, nullptr);

    // A new container is a new overlay scope: the page's own arrangement goes with the old one.
    _folders.clear();
    // Search text, filter and sort are not reset here; they carry over to the new container.
    _archivedExpanded = false;
    // An open dialog holds the old state's scope generation, which cannot be compared with the
    // generation of a new state.
    _folderDialog.reset();

    _container = listContainer();
    // Remembered with the container so that onHomeInputs() can tell a change that needs new parts
    // from one that only touches the rows.
    _builtReadOnly = readOnly();
    _reads = _services.makeReads ? _services.makeReads(_container) : ConversationListPageReads{};
    // Read before the state is made, because ordering() below builds the order from _listSources
    // and the state receives it in its hooks.
    _listSources = _reads.listSources ? _reads.listSources() : ConversationListSources{};

    // A copy: the ordering and callback set below belong to this build only, and the next build
    // starts again from the hooks the services came with.
    ConversationListHooks hooks = _services.listHooks;
    hooks.ordering = ordering();
    // The callbacks may be held by objects the page does not control. The pointer turns null when
    // the page is destroyed, and they then do nothing.
    QPointer<ConversationListPageModel> self(this);
    hooks.onUnreadCountChanged = [self](ConversationListState::UnreadTotal total) {
        if (self) self->reportUnread(total);
    };
    if (_services.makeState) {
        try {
            // If this throws, _state stays null and the build goes on, so the page is still
            // published, in its "reading" body.
            _state = _services.makeState(_container, _builtReadOnly, std::move(hooks));
        } catch (const std::exception& e) {
            qWarning() << "conversation list page: the list could not be made:" << e.what();
        }
    }
    if (_state) {
        connect(_state.get(), &ConversationListState::changed, this, [this] { onStateChanged(); });
        connect(_state.get(), &ConversationListState::overlayScopeReset, this, [this] { onScopeReset(); });
        // Actions are made only where a state exists, since they take it by reference. Wherever
        // _actions is set, _state is set too.
        if (_services.makeActions) {
            ConversationScreenContext context{_services.process, QPointer<QObject>(this), _services.messenger, {}, {}};
            ConversationListActionHooks actionHooks{_services.openGroupDetails};
            _actions = _services.makeActions(*_state, std::move(context), std::move(actionHooks));
            if (_actions) _actions->setMounted(true);
        }
    }
    if (_services.makeRows) {
        try {
            _rows = _services.makeRows(_container);
        } catch (const std::exception& e) {
            qWarning() << "conversation list page: the rows could not be made:" << e.what();
        }
    }
    // The rows ask for a full rebuild here, not the relayout that a change of the state gets.
    if (_rows) connect(_rows.get(), &ConversationRows::invalidated, this, [this] { rebuild(); });
    if (_reads.follow) {
        _following = _reads.follow([self] {
            if (!self) return;
            // Archive settings change the rows; profile and brand only what the bar shows.
            if (self->_state) {
                // With a state the refresh goes through it, as it holds the rows. Without one
                // nothing would announce a change, so the page rebuilds itself.
                self->_state->refresh();
            } else {
                self->rebuild();
            }
        });
    }
    rebuild();

    // The actions go before the state, because they were made with a reference to it.
    oldActions.reset();
    oldRows.reset();
    oldState.reset();
}

// Takes the parts down in the same order as build(), but makes and publishes nothing, since the
// page itself is going away.
void ConversationListPageModel::teardown() {
    _following.reset();
    if (_actions) _actions->setMounted(false);
    if (_state) {
        disconnect(_state.get(), nullptr, this, nullptr);
        _state->dispose();
    }
    if (_rows) disconnect(_rows.get(), nullptr, this, nullptr);
    _actions.reset();
    _rows.reset();
    _state.reset();
}

// ---- inputs -------------------------------------------------------------------------------------------

void ConversationListPageModel::setHome(ConversationListHome* home) {
    if (home == _home) return;
    // Drops only the connections from the old home to this page; other receivers of that home keep
    // theirs.
    if (_home) disconnect(_home, nullptr, this, nullptr);
    _home = home;
    if (_home) {
        // The five signals share one signature, so one loop can connect them. They also share one
        // handler, which reads the home's current values and so need not know which of them
        // changed.
        for (auto signal : {&ConversationListHome::splitViewChanged, &ConversationListHome::activeConversationIdChanged,
                            &ConversationListHome::readOnlyChanged, &ConversationListHome::assistantSelectedChanged,
                            &ConversationListHome::showStatusStripChanged}) {
            connect(_home, signal, this, [this] { onHomeInputs(); });
        }
    }
    if (_started) {
        onHomeInputs();
    } else {
        publish();
    }
}

void ConversationListPageModel::onHomeInputs() {
    if (!_started) return publish();
    // The read-only flag is tested besides the container because it can flip while the container
    // stays the same: with no session open both modes use the process container, yet the state was
    // made for one of them.
    if (readOnly() != _builtReadOnly || listContainer() != _container) return build();
    // Split view, highlighted row, assistant and status strip do not change which conversations
    // are listed, so index and display stay and only chrome and rows are renewed.
    refreshChrome();
    updateRows();
    publish();
}

// Stores the value and leaves the rest to publish(), which derives the chrome again from
// familyKind(), the combination of this flag and the panorama one.
void ConversationListPageModel::setUsesRoundedStyle(bool rounded) {
    if (rounded == _usesRoundedStyle) return;
    _usesRoundedStyle = rounded;
    publish();
}

void ConversationListPageModel::setUsesPanoramaLayout(bool panorama) {
    if (panorama == _usesPanoramaLayout) return;
    _usesPanoramaLayout = panorama;
    publish();
}

void ConversationListPageModel::setTextScale(double scale) {
    // The test is written as !(scale > 0) so that it also rejects NaN, for which every ordered
    // comparison is false: 0, -1 and NaN are ignored, 1.5 is taken.
    if (scale == _textScale || !(scale > 0)) return;
    _textScale = scale;
    publish();
}

// Together with the text scale the height decides whether the assistant header is pinned, which
// refreshChrome() works out on each publish.
void ConversationListPageModel::setViewportHeight(double height) {
    if (height == _viewportHeight) return;
    _viewportHeight = height;
    publish();
}

// Used by visibleCountText() to decide whether the count fits.
void ConversationListPageModel::setHeaderWidth(double width) {
    if (width == _headerWidth) return;
    _headerWidth = width;
    publish();
}

void ConversationListPageModel::setTitleWidth(double width) {
    if (width == _titleWidth) return;
    _titleWidth = width;
    publish();
}

// ---- building -----------------------------------------------------------------------------------------

void ConversationListPageModel::onStateChanged() {
    // Above zero while the page itself changes the selection, in pruneHiddenSelection() and
    // rowSelectionToggled(). The rows are updated on those paths anyway, so a rebuild here would
    // repeat the work in the middle of it.
    if (_ownChanges > 0) return;
    rebuild(true);
}

void ConversationListPageModel::onScopeReset() {
    // Folders belong to the overlay scope; the state has dropped its own part already.
    _folders.clear();
    _archivedExpanded = false;
}

void ConversationListPageModel::onLanguageChanged() {
    // The own conversation's name is in the language: the index is made again, and only the
    // order by name moves with it (a new order also settles a load still running).
    _listSources = _reads.listSources ? _reads.listSources() : ConversationListSources{};
    // _listSources is renewed above first, because ordering() compares with the names found in it.
    if (_state && _sort == ConversationSort::name) _state->setOrdering(ordering());
    rebuild();
}

// The values that decide which rows are shown. Full layout, display and rows all take them from
// here, and updateRows() compares them with the last ones to see whether unchanged rows can stay.
ConversationListSettings ConversationListPageModel::settings() const {
    return ConversationListSettings{_filter, _searchText, _archivedExpanded, readOnly()};
}

ConversationListRequest ConversationListPageModel::request() const {
    ConversationListRequest request;
    request.sort = _sort;
    request.settings = settings();
    request.family = familyKind();
    request.selectionMode = selectionMode();
    request.searchOpen = _searchOpen;
    request.wideLayout = splitView();
    request.textScale = _textScale;
    request.viewportExtent = _viewportHeight;
    return request;
}

// Takes the sources at hand, so _listSources must be current before this is called.
ConversationListState::Ordering ConversationListPageModel::ordering() const {
    return ConversationOrder(_sort, _listSources);
}

// Reads all sources, lays the list out and publishes. With rowsOnly set and the same user id and
// own name, relayoutConversationList() updates the existing layout and reports what changed;
// otherwise the whole layout is made again.
void ConversationListPageModel::rebuild(bool rowsOnly) {
    // A change the rebuild itself causes (the overlay scope read with the rows) is taken in the
    // same pass, not by a nested one.
    if (_rebuilding) {
        // Makes the running pass read once more. If items() announces a change while it is being
        // read, the nested call returns here, and the outer loop then repeats its reads with the
        // new data.
        _rebuildAgain = true;
        return;
    }
    _rebuilding = true;
    // Kept because _items is overwritten below and the relayout compares old with new. QList
    // shares its data, so the copy does not copy the summaries.
    const QList<ConversationSummary> previous = _items;
    const ConversationListSources previousSources = _listSources;
    do {
        _rebuildAgain = false;
        // The members are assigned one after another. If the history read throws, _listSources is
        // already new while _history, _profile, _brand and _items keep their earlier values.
        try {
            _listSources = _reads.listSources ? _reads.listSources() : ConversationListSources{};
            _history = _reads.history ? _reads.history() : LocalHistoryViewState{};
            // In read-only mode the profile is not read, even if the process container has one.
            _profile = _reads.profile && !readOnly() ? _reads.profile() : ConversationListProfile{};
            _brand = _reads.assistantBrand ? _reads.assistantBrand() : localization::AssistantBrand::defaultBrand();
            _items = _state ? _state->items() : QList<ConversationSummary>{};
        } catch (const std::exception& e) {
            // A read of a scope that has just closed: the page shows what it knew, and the
            // session's change makes it again.
            qWarning() << "conversation list page: the list could not be read:" << e.what();
        }
    } while (_rebuildAgain);
    // Cleared before the layout work: from here on the loop no longer looks at _rebuildAgain, so a
    // change that arrives now has to run a rebuild of its own.
    _rebuilding = false;
    // The index's texts were made with the earlier names; other names make them again.
    std::optional<ConversationListChange> changed;
    if (rowsOnly && _listSources.currentUserId == previousSources.currentUserId &&
        _listSources.selfName == previousSources.selfName) {
        // previous must be the list that _layout was made from, since the layout is updated from
        // the difference. Without a state there is no rowsChange() to pass along.
        changed = relayoutConversationList(_layout, previous, _items, _listSources, request(), _folders,
                                           _state ? _state->rowsChange(previous, _items) : std::nullopt);
    } else {
        _layout = layoutConversationList(_items, _listSources, request(), _folders);
    }
    // The pointer leads to a local and is valid only during this call. Null means that no limited
    // set of changes is known, so the rows take everything as possibly changed.
    updateRows(changed ? &*changed : nullptr);
    publish();
}

// Works out only which rows show, from the index already made; no source is read. It leaves the
// selection alone, so folding the archived section does not deselect what it hides.
void ConversationListPageModel::redisplay() {
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    updateRows();
    publish();
}

// Hands the rows everything they draw from. onlyChanged may be null; if given, it is used only
// when nothing else that the rows depend on has changed since the last update.
void ConversationListPageModel::updateRows(const ConversationListChange* onlyChanged) {
    ConversationRowsInput input;
    // Index, display and folders go by pointer to members of the page, which outlive the call.
    // Settings, active id and selected ids are stored as values, so that the next update can
    // compare with them.
    input.index = &_layout.index;
    input.display = &_layout.display;
    input.folders = &_folders;
    input.settings = settings();
    input.splitView = splitView();
    input.activeConversationId = _home ? _home->activeConversation() : std::nullopt;
    input.selectedIds = _state ? _state->selectedIds() : QSet<QString>{};
    input.pendingActionIds = _state ? _state->pendingActionIds() : QSet<QString>{};
    input.usesLocalHistory = usesLocalHistory();
    // What every row reads must be as the last update had it for the unchanged rows to stay.
    const bool sameAround = _rowsInput.settings == input.settings && _rowsInput.splitView == input.splitView &&
                            _rowsInput.activeConversationId == input.activeConversationId &&
                            _rowsInput.selectedIds == input.selectedIds &&
                            _rowsInput.pendingActionIds == input.pendingActionIds &&
                            _rowsInput.usesLocalHistory == input.usesLocalHistory;
    // If one row changed but the selection also differs from the last update, sameAround is false
    // and both pointers stay null, so the update is not limited to that row.
    input.onlyChanged = sameAround && onlyChanged ? &onlyChanged->after : nullptr;
    input.onlyChangedBefore = sameAround && onlyChanged ? &onlyChanged->before : nullptr;
    // Stored before the rows are updated, and also without any rows, so the next comparison is
    // against the latest input.
    _rowsInput = std::move(input);
    if (_rows) _rows->update(_rowsInput);
    // Both pointers lead into a change that belongs to rebuild() and ends with it. They are
    // cleared so that the stored input does not keep them beyond that.
    _rowsInput.onlyChanged = nullptr;
    _rowsInput.onlyChangedBefore = nullptr;
}

// Derives the chrome from the current inputs every time. As publish() calls it, a setter needs
// only to store its value and publish.
void ConversationListPageModel::refreshChrome() {
    ConversationListChromeInputs inputs;
    inputs.family = familyKind();
    inputs.selectionMode = selectionMode();
    inputs.searchOpen = _searchOpen;
    inputs.searchText = _searchText;
    inputs.wideLayout = splitView();
    inputs.textScale = _textScale;
    _layout.chrome = conversationListChrome(inputs);
    _layout.assistantHeaderPinned = conversations::assistantHeaderPinned(_viewportHeight, _textScale);
}

// The last step of a change. Chrome, folder chips and batch menu are brought up to date first, so
// that whatever reacts to _changes.publish() reads values that belong together.
void ConversationListPageModel::publish() {
    refreshChrome();
    updateFolders();
    updateBatchMenu();
    _changes.publish();
    // Every build of the page tells the home its unread total once the frame is done.
    if (_state && _started) _state->reportUnreadCountAfterFrame();
    auto& report = diagnostics::FirstContentFrameReport::instance();
    // The flag is tested first, so the comparison of shown rows with the model's row count costs
    // nothing while the report is off. It also needs a home, a started page and existing rows.
    if (report.isEnabled() && _home && _started && _rows &&
        diagnostics::conversationListContentReady(rowsShown(), _rows->model()->rowCount())) {
        report.contentReady(QStringLiteral("home"));
    }
}

void ConversationListPageModel::updateFolders() {
    std::vector<ConversationFolderChip> chips;
    const std::optional<QString>& active = _folders.activeFolderId();
    // active is an optional: when it is empty it equals no id, so no chip is marked.
    for (const Folder& folder : _folders.folders()) chips.push_back({folder.id, folder.name, active == folder.id});
    _folderChips->setItems(std::move(chips));
}

// Made on every publish, because the items depend on the folders, on the language and, through
// canDeleteSelection(), on the selection.
void ConversationListPageModel::updateBatchMenu() {
    const QList<ConversationBatchMenuItem> items =
        conversationBatchMenu(_folders.folders(), canDeleteSelection(), english());
    _batchItems->setItems(std::vector<ConversationBatchMenuItem>(items.begin(), items.end()));
}

// Drops selected conversations that the new display no longer shows. With a, b and c selected and
// a search that leaves only a and c, the selection becomes a and c. It must run after
// _layout.display is worked out and before updateRows(), which reads the selection.
void ConversationListPageModel::pruneHiddenSelection() {
    if (!_state || !_state->selectionMode()) return;
    QSet<QString> selected = _state->selectedIds();
    // Edits the local copy and tells whether anything was removed; if not, the state is left
    // untouched.
    if (!discardHiddenSelections(selected, _layout.index, _layout.display)) return;
    // Keeps a change announced by retainSelection() from starting a rebuild inside the caller's
    // own update.
    ++_ownChanges;
    _state->retainSelection(selected);
    --_ownChanges;
}

QSet<QString> ConversationListPageModel::visibleIds() const {
    return visibleConversationIds(_layout.index, _layout.display);
}

// Returns a copy, so the summary stays usable when a following call replaces _items, as can happen
// in openConversation().
std::optional<ConversationSummary> ConversationListPageModel::itemById(const QString& conversationId) const {
    for (const ConversationSummary& summary : _items) {
        if (summary.id() == conversationId) return summary;
    }
    return std::nullopt;
}

// Ids from the view may name a folder that has gone since; selectFolder() and rowFolderToggled()
// ask here before acting on one.
bool ConversationListPageModel::hasFolder(const QString& folderId) const {
    const QList<Folder>& folders = _folders.folders();
    return std::any_of(folders.begin(), folders.end(), [&](const Folder& folder) { return folder.id == folderId; });
}

// Read-only mode refuses before anything else. A check supplied with the services then replaces
// the one of the actions, and with neither the answer is no.
bool ConversationListPageModel::authenticatedActionAllowed() {
    if (readOnly()) return false;
    if (_services.authenticatedActionAllowed) return _services.authenticatedActionAllowed();
    return _actions && _actions->authenticatedActionAllowed();
}

void ConversationListPageModel::reportUnread(ConversationListState::UnreadTotal total) {
    if (_home) _home->reportUnread(total.complete, total.count);
}

// ---- read by the view ---------------------------------------------------------------------------------

ConversationListFamily ConversationListPageModel::familyKind() const {
    return conversationListFamily(_usesRoundedStyle, _usesPanoramaLayout);
}

QString ConversationListPageModel::family() const {
    switch (familyKind()) {
    case ConversationListFamily::plain: return QStringLiteral("plain");
    case ConversationListFamily::rounded: return QStringLiteral("rounded");
    // Leaves through the final return, so a value without a case of its own still gets a name.
    case ConversationListFamily::panorama: break;
    }
    return QStringLiteral("panorama");
}

// Without a home the page counts as neither read-only nor split.
bool ConversationListPageModel::readOnly() const { return _home && _home->readOnly(); }
bool ConversationListPageModel::splitView() const { return _home && _home->splitView(); }
// Without a state the answer is true, so bodyState() and saveFolderName() have to check for a
// missing state themselves.
bool ConversationListPageModel::usesLocalHistory() const { return !_state || _state->usesLocalHistory(); }

double ConversationListPageModel::toolbarHeight() const { return _layout.chrome.toolbarHeight; }
bool ConversationListPageModel::titleAsColumn() const { return _layout.chrome.titleAsColumn; }
// The limit grows with the text: 114 at scale 1.0 and 171 at scale 1.5. The brand mark below needs
// more room, so a title width of 120 at scale 1.0 shows the caption but not the mark.
bool ConversationListPageModel::titleCaptionShown() const { return _titleWidth >= 114 * _textScale; }
bool ConversationListPageModel::brandMarkShown() const { return _titleWidth >= 135 * _textScale; }
bool ConversationListPageModel::showsNewConversationMenu() const { return _layout.chrome.showsNewConversationMenu; }
bool ConversationListPageModel::showsProfileButton() const { return _layout.chrome.showsProfileButton; }
bool ConversationListPageModel::showsSearchToggle() const { return _layout.chrome.showsSearchToggle; }

QString ConversationListPageModel::searchToggleTooltip() const {
    return localization::translate(_searchOpen ? QStringLiteral("Fechar busca") : QStringLiteral("Buscar conversa"));
}

// The chrome keeps the source text; translating on each read lets it follow the language.
QString ConversationListPageModel::sortMenuTooltip() const {
    return localization::translate(_layout.chrome.sortMenuTooltip);
}

bool ConversationListPageModel::sortMenuUsesMoreIcon() const { return _layout.chrome.sortMenuUsesMoreIcon; }
bool ConversationListPageModel::sortMenuHasPanoramaItems() const { return _layout.chrome.sortMenuHasPanoramaItems; }

bool ConversationListPageModel::showsHistoryRefresh() const {
    // With an issue and nothing listed the body offers its own retry.
    return usesLocalHistory() && !(_history.issue && _items.isEmpty());
}

QString ConversationListPageModel::filtersToggleLabel() const {
    return localization::translate(_filtersOpen ? QStringLiteral("Ocultar filtros e pastas")
                                                : QStringLiteral("Filtros e pastas"));
}

QString ConversationListPageModel::sort() const {
    for (const SortKey& entry : sortKeys) {
        if (entry.sort == _sort) return QLatin1String(entry.key);
    }
    return QStringLiteral("recentActivity");
}

bool ConversationListPageModel::hasProfile() const { return _profile.present; }
QString ConversationListPageModel::profileAvatarUrl() const { return _profile.avatarUrl; }
qint64 ConversationListPageModel::profileAvatarRevision() const { return _profile.avatarRevision; }
// The member function hides the free function of the same name, so the namespace has to be written
// out. The same goes for unreadChipLabel() and assistantHeaderHeight().
QString ConversationListPageModel::profileInitials() const { return conversations::profileInitials(_profile.displayName); }

QString ConversationListPageModel::profileTooltip() const {
    // The fallback is a fixed text, in every language.
    return _profile.present ? _profile.displayName : QStringLiteral("Meu Perfil");
}

bool ConversationListPageModel::showsStatusStrip() const {
    return _home && _home->showStatusStrip() && !selectionMode();
}

bool ConversationListPageModel::searchFieldShown() const { return _layout.chrome.showsSearchField; }
double ConversationListPageModel::searchFieldRadius() const { return _layout.chrome.searchFieldRadius; }
bool ConversationListPageModel::showsPanoramaFilters() const { return _layout.chrome.showsPanoramaFilters; }

QString ConversationListPageModel::unreadChipLabel() const {
    return conversations::unreadChipLabel(_layout.display.unreadRowCount, english());
}

bool ConversationListPageModel::showsListHeader() const { return _layout.chrome.showsListHeader; }
int ConversationListPageModel::visibleCount() const { return _layout.display.visibleCount; }

// Gives an empty text when the count does not fit the header width at the current text scale.
QString ConversationListPageModel::visibleCountText() const {
    const int count = _layout.display.visibleCount;
    return visibleConversationCountShown(count, _headerWidth, _textScale) ? visibleConversationCountText(count)
                                                                           : QString();
}

QString ConversationListPageModel::filter() const {
    for (const FilterKey& entry : filterKeys) {
        if (entry.filter == _filter) return QLatin1String(entry.key);
    }
    return QStringLiteral("all");
}

// Search text does not count as narrowing here; only a filter other than "all" or an active folder
// does.
bool ConversationListPageModel::listNarrowed() const { return _filter != ConversationFilter::all || folderActive(); }

models::IdListModel* ConversationListPageModel::folders() const { return _folderChips.get(); }
bool ConversationListPageModel::folderActive() const { return _folders.activeFolderId().has_value(); }
// An empty id stands for no active folder, the same value that selectFolder() takes to leave one.
QString ConversationListPageModel::activeFolderId() const { return _folders.activeFolderId().value_or(QString()); }

// A dialog that carries a folder renames it; one without creates a new folder.
QString ConversationListPageModel::folderDialogTitle() const {
    if (!_folderDialog) return {};
    return localization::translate(_folderDialog->folder ? QStringLiteral("Renomear pasta")
                                                         : QStringLiteral("Criar pasta"));
}

QString ConversationListPageModel::folderDialogName() const { return _folderDialog ? _folderDialog->name : QString(); }

bool ConversationListPageModel::selectionMode() const { return _state && _state->selectionMode(); }
int ConversationListPageModel::selectedCount() const { return _state ? int(_state->selectedIds().size()) : 0; }

QString ConversationListPageModel::selectionTitle() const {
    // The page's own pair: the language decides, not the text table.
    return QString::number(selectedCount()) + (english() ? QStringLiteral(" selected") : QStringLiteral(" selecionadas"));
}

// The tests run from cheap to costly and stop at the first that fails. True also guarantees that
// _actions and _state exist, since selectionMode() needs a state; deleteSelection() relies on
// that.
bool ConversationListPageModel::canDeleteSelection() const {
    return _actions && !readOnly() && selectionMode() && _actions->canDeleteSelection(_layout.index);
}

models::IdListModel* ConversationListPageModel::batchMenu() const { return _batchItems.get(); }

bool ConversationListPageModel::assistantShortcutShown() const { return !readOnly() && !selectionMode(); }
bool ConversationListPageModel::assistantPinned() const { return _layout.assistantHeaderPinned; }

double ConversationListPageModel::assistantHeaderHeight() const {
    return conversations::assistantHeaderHeight(_textScale);
}

bool ConversationListPageModel::assistantSelected() const { return _home && _home->assistantSelected(); }
QString ConversationListPageModel::assistantName() const { return _brand.assistantName; }

// The word order differs between the languages, so the text is put together here: an app name of X
// gives "X AI" or "IA do X".
QString ConversationListPageModel::assistantSubtitle() const {
    return english() ? _brand.appName + QStringLiteral(" AI") : QStringLiteral("IA do ") + _brand.appName;
}

// Names the body the view shows. A list from the server goes by the phase of the state, local
// history by _history. The other body getters, rowsShown(), statusTitle() and statusSubtitle(),
// start from this name, so a new one has to be handled there as well.
QString ConversationListPageModel::bodyState() const {
    if (!_state) return QStringLiteral("reading");
    if (!usesLocalHistory()) {
        switch (_state->phase()) {
        // Reported even when rows are known; rowsShown() then keeps them under the status row.
        case ConversationListState::Phase::failed: return QStringLiteral("failed");
        case ConversationListState::Phase::waiting:
            // A reload over known rows keeps them without a status row.
            return _items.isEmpty() ? QStringLiteral("loading") : QStringLiteral("rows");
        case ConversationListState::Phase::ready: break;
        }
        return QStringLiteral("rows");
    }
    const bool readable = _state->canReadHistory(_history);
    const bool issue = _history.issue.has_value();
    // An issue takes over the body only if there is nothing to show. With readable history and 12
    // items it falls through to "rows" on the next line.
    if (issue && (!readable || _items.isEmpty())) return QStringLiteral("history-error");
    // Readable but empty history counts as "rows" only once no reading is under way, so that the
    // empty view does not flash up during the first load.
    if (readable && (!_items.isEmpty() || (!_history.reading && !issue))) return QStringLiteral("rows");
    return QStringLiteral("reading");
}

// With "failed" and 12 known items this is true, with "failed" and none it is false. "reading" and
// "history-error" show no rows.
bool ConversationListPageModel::rowsShown() const {
    const QString state = bodyState();
    if (state == QLatin1String("rows")) return true;
    // The rows already known stay under the status row.
    return (state == QLatin1String("failed") || state == QLatin1String("loading")) && !_items.isEmpty();
}

QString ConversationListPageModel::statusTitle() const {
    const QString state = bodyState();
    if (state == QLatin1String("failed")) return localization::translate(QStringLiteral("Não foi possível atualizar agora."));
    if (state == QLatin1String("loading")) return localization::translate(QStringLiteral("Atualizando conversas…"));
    if (state == QLatin1String("history-error")) {
        return localization::translate(QStringLiteral("Não foi possível abrir suas conversas."));
    }
    return {};
}

// Only "failed" and "loading" have a second line; "history-error" has a title alone. The text
// depends on whether there are items to keep showing.
QString ConversationListPageModel::statusSubtitle() const {
    const QString state = bodyState();
    if (state != QLatin1String("failed") && state != QLatin1String("loading")) return {};
    return localization::translate(_items.isEmpty()
                                       ? QStringLiteral("A lista aparecerá quando a conexão estiver disponível.")
                                       : QStringLiteral("Os dados disponíveis continuam aqui."));
}

// A next page token is what tells that more history exists; without one there is nothing to load.
bool ConversationListPageModel::showsLoadMore() const {
    return _state && usesLocalHistory() && _state->canReadHistory(_history) && _history.nextPageToken.has_value();
}

// During a load the entry stays visible but disabled. loadMore() asks the same question, so a
// second tap does not start another load.
bool ConversationListPageModel::loadMoreEnabled() const { return showsLoadMore() && !_history.reading; }
bool ConversationListPageModel::hasBottomSpacer() const { return _layout.chrome.hasBottomSpacer; }

// Gathers the facts of both kinds of list, the phase for one and the history fields for the other,
// with localHistory telling which is in use. The rule itself is in
// conversationComposeButtonShown(), and a family without the button is ruled out first.
bool ConversationListPageModel::composeButtonShown() const {
    if (!_layout.chrome.hasComposeButton) return false;
    ConversationComposeInputs inputs;
    inputs.visibleCount = _layout.display.visibleCount;
    inputs.searchText = _searchText;
    inputs.filter = _filter;
    inputs.folderActive = folderActive();
    inputs.localHistory = usesLocalHistory();
    inputs.hasItems = !_items.isEmpty();
    inputs.loadCompleted = _state && _state->phase() == ConversationListState::Phase::ready;
    inputs.historyReadable = _state && _state->canReadHistory(_history);
    inputs.historyReading = _history.reading;
    inputs.historyIssue = _history.issue.has_value();
    return conversationComposeButtonShown(inputs);
}

// Null until rows could be made. build() makes a new object, so the pointer changes with it; the
// previous one lives until the new one has been published.
ConversationRows* ConversationListPageModel::rows() const { return _rows.get(); }
GroupPreviewDialogModel* ConversationListPageModel::groupPreview() const {
    return _actions ? _actions->groupPreview() : nullptr;
}
DeleteDirectConversationsDialogModel* ConversationListPageModel::deleteDialog() const {
    return _actions ? _actions->deleteDialog() : nullptr;
}
ClearGroupHistoryDialogModel* ConversationListPageModel::clearDialog() const {
    return _actions ? _actions->clearDialog() : nullptr;
}

// ---- what the view calls ------------------------------------------------------------------------------

void ConversationListPageModel::setSearchText(const QString& text) {
    if (text == _searchText) return;
    _searchText = text;
    // The order counts: the display decides what is hidden, the selection is pruned by it, and the
    // rows are then updated with the pruned selection. Closing the search, choosing a filter and
    // choosing a folder follow the same steps.
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    pruneHiddenSelection();
    updateRows();
    publish();
}

void ConversationListPageModel::toggleSearch() {
    // Closing also clears the search text, so reopening starts with an empty field.
    if (_searchOpen) return closeSearch();
    _searchOpen = true;
    publish();
}

void ConversationListPageModel::closeSearch() {
    // setSearchText() does not open the search, so there can be text while _searchOpen is false.
    // Closing must then still clear it.
    if (!_searchOpen && _searchText.isEmpty()) return;
    _searchOpen = false;
    _searchText.clear();
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    pruneHiddenSelection();
    updateRows();
    publish();
}

void ConversationListPageModel::chooseFilter(const QString& filterKey, bool chosen) {
    const std::optional<ConversationFilter> filter = filterFromKey(filterKey);
    if (!filter) return;
    // A tap on the selected chip, however the view reports it, returns to all conversations.
    if (*filter == _filter) return selectFilter(ConversationFilter::all);
    // A chip reported as not chosen that is not the current filter changes nothing: with "unread"
    // active, "pinned" and false leaves "unread" in place.
    if (chosen) selectFilter(*filter);
}

void ConversationListPageModel::selectFilter(ConversationFilter filter) {
    if (filter == _filter) return;
    _filter = filter;
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    pruneHiddenSelection();
    updateRows();
    publish();
}

void ConversationListPageModel::selectSort(const QString& sortKey) {
    const std::optional<ConversationSort> sort = sortFromKey(sortKey);
    if (!sort || *sort == _sort) return;
    // Set before ordering() is called, which reads it.
    _sort = *sort;
    // The state reorders its rows and announces them, which lays the list out again.
    if (_state) {
        _state->setOrdering(ordering());
    } else {
        rebuild();
    }
}

void ConversationListPageModel::toggleFiltersPanel() {
    _filtersOpen = !_filtersOpen;
    publish();
}

// An empty id leaves the active folder. An unknown id is ignored and not treated as empty, so a
// stale chip cannot widen the list.
void ConversationListPageModel::selectFolder(const QString& folderId) {
    std::optional<QString> chosen;
    if (!folderId.isEmpty()) {
        if (!hasFolder(folderId)) return;
        chosen = folderId;
    }
    if (!_folders.select(chosen)) return;
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    pruneHiddenSelection();
    updateRows();
    publish();
}

void ConversationListPageModel::createFolder() {
    if (readOnly()) return;
    // The missing folder marks this as creation. The scope generation is kept so that
    // saveFolderName() can tell whether the scope has moved on while the dialog was open.
    _folderDialog = FolderDialog{std::nullopt, _state ? _state->overlayScopeGeneration() : 0, QString()};
    publish();
}

void ConversationListPageModel::renameActiveFolder() {
    if (readOnly() || !_folders.activeFolderId()) return;
    const QList<Folder>& folders = _folders.folders();
    const auto found = std::find_if(folders.begin(), folders.end(),
                                    [&](const Folder& folder) { return folder.id == *_folders.activeFolderId(); });
    if (found == folders.end()) return;
    // The dialog keeps its own copy of the folder, so its id and name stay available even if the
    // folder list changes before the name is saved.
    _folderDialog = FolderDialog{*found, _state ? _state->overlayScopeGeneration() : 0, found->name};
    publish();
}

void ConversationListPageModel::deleteActiveFolder() {
    if (readOnly()) return;
    if (!_folders.removeActive()) return;
    // The active folder takes part in the display, so removing it changes which rows show.
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    pruneHiddenSelection();
    updateRows();
    publish();
}

// Every value other than "rename" deletes the active folder, so a new menu entry must be handled
// before the last line.
void ConversationListPageModel::folderMenuChosen(const QString& value) {
    if (readOnly() || !_folders.activeFolderId()) return;
    if (value == QLatin1String("rename")) return renameActiveFolder();
    deleteActiveFolder();
}

void ConversationListPageModel::saveFolderName(const QString& name) {
    if (!_folderDialog) return;
    // Copied before the reset, which destroys the original. Resetting first closes the dialog
    // whatever the outcome below.
    const FolderDialog dialog = *_folderDialog;
    _folderDialog.reset();
    const QString trimmed = name.trimmed();
    // With local history, a dialog opened at generation 3 and saved at generation 4 is discarded:
    // its folder belonged to the earlier scope. A missing state counts as moved too. Other lists
    // skip the comparison.
    const bool scopeMoved =
        usesLocalHistory() && (!_state || _state->overlayScopeGeneration() != dialog.scopeGeneration);
    // Still publishes, because the dialog has closed even though no name is saved.
    if (readOnly() || trimmed.isEmpty() || scopeMoved) return publish();
    if (dialog.folder) {
        // A name has no part in deciding which rows show, so the display stays and only rows and
        // chips are renewed.
        _folders.rename(dialog.folder->id, trimmed);
        updateRows();
        return publish();
    }
    // The new folder is active at once; the selection it hides stays selected.
    _folders.create(trimmed);
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    updateRows();
    publish();
}

void ConversationListPageModel::cancelFolderDialog() {
    if (!_folderDialog) return;
    _folderDialog.reset();
    publish();
}

void ConversationListPageModel::toggleArchivedSection() {
    _archivedExpanded = !_archivedExpanded;
    redisplay();
}

// In selection mode a tap selects or deselects and opens nothing.
void ConversationListPageModel::rowTapped(const QString& conversationId) {
    if (selectionMode()) return rowSelectionToggled(conversationId);
    openConversation(conversationId);
}

void ConversationListPageModel::rowLongPressed(const QString& conversationId) {
    if (readOnly() || !_state) return;
    const std::optional<ConversationSummary> summary = itemById(conversationId);
    if (!summary) return;
    // A group outside selection mode gets its preview. Once a selection is under way, groups are
    // toggled like any other row.
    if (summary->isGroup() && !selectionMode()) {
        if (_actions) _actions->showGroupPreview(conversationId);
        return;
    }
    rowSelectionToggled(conversationId);
}

void ConversationListPageModel::rowSelectionToggled(const QString& conversationId) {
    if (readOnly() || !_state) return;
    // The toggle changes marks on rows, not the items, so the rebuild its announcement would start
    // is held back and the rows are updated directly.
    ++_ownChanges;
    _state->toggleSelection(conversationId);
    --_ownChanges;
    updateRows();
    publish();
}

void ConversationListPageModel::rowAction(const QString& conversationId, const QString& value) {
    if (_actions) _actions->performRowAction(conversationId, value);
}

// Taking a conversation out of the active folder removes its row from the display, so the display
// is worked out again and a selection on that row is dropped.
void ConversationListPageModel::rowFolderToggled(const QString& conversationId, const QString& folderId) {
    if (readOnly() || !hasFolder(folderId)) return;
    _folders.toggleMembership(conversationId, folderId);
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    pruneHiddenSelection();
    updateRows();
    publish();
}

void ConversationListPageModel::emptyAction(const QString& action) {
    if (action == QLatin1String("clear-search")) {
        // The field empties; an open panorama search stays open.
        if (_searchText.isEmpty()) return;
        return setSearchText(QString());
    }
    // Leaves only the folder and keeps the filter, while "clear-filter" does the reverse. An
    // action with an unknown name does nothing.
    if (action == QLatin1String("show-all")) return selectFolder(QString());
    if (action == QLatin1String("clear-filter")) return selectFilter(ConversationFilter::all);
    if (action == QLatin1String("new-conversation")) return openNewConversation(false);
    if (action == QLatin1String("create-group")) return openNewConversation(true);
}

void ConversationListPageModel::clearSelection() {
    if (readOnly() || !selectionMode()) return;
    // selectionMode() is true only with a state, so the pointer is set here. _ownChanges is not
    // raised, so a change the state announces runs the usual rebuild.
    _state->clearSelection();
}

void ConversationListPageModel::deleteSelection() {
    if (!canDeleteSelection()) return;
    _actions->deleteConversations(_state->selectedIds());
}

void ConversationListPageModel::batchAction(const QString& value) {
    if (readOnly() || !_actions || !selectionMode()) return;
    // The visible ids are taken from the display as it stands before the action, which may itself
    // change the folders.
    _actions->applyBatch(value, visibleIds(), _layout.index, _folders);
    // A folder item changes memberships only, which the state does not announce.
    _layout.display = displayConversationList(_layout.index, settings(), _folders);
    updateRows();
    publish();
}

// Either opener may be unset, and the request then ends without effect.
void ConversationListPageModel::openNewConversation(bool group) {
    if (!authenticatedActionAllowed()) return;
    const std::function<void()>& open = group ? _services.openGroupCreation : _services.openNewConversation;
    if (open) open();
}

void ConversationListPageModel::openProfile() {
    if (!authenticatedActionAllowed()) return;
    if (_services.openProfile) _services.openProfile();
}

void ConversationListPageModel::openAssistant() {
    if (readOnly() || !_home) return;
    _home->openAssistant();
}

void ConversationListPageModel::retry() {
    if (_state) _state->retry();
}

void ConversationListPageModel::loadMore() {
    if (loadMoreEnabled() && _reads.loadMoreHistory) _reads.loadMoreHistory();
}

void ConversationListPageModel::openConversation(const QString& conversationId) {
    if (!_state) return;
    const std::optional<ConversationSummary> summary = itemById(conversationId);
    // Only a listed conversation opens: the history may have dropped it meanwhile.
    if (!summary) return;
    // The count is cleared only for a list that does not come from local history, and only if
    // there is something to clear.
    if (!usesLocalHistory() && summary->unreadCount() > 0) {
        // Read on screen at once; the server learns it from the chat.
        ConversationSummary::Changes read;
        read.unreadCount = 0;
        // A failure here is only logged: the conversation opens all the same and the count simply
        // stays.
        try {
            _state->applyLocalChange({conversationId, {}, read});
        } catch (const std::exception& e) {
            qWarning() << "conversation list page: the unread count could not be cleared:" << e.what();
        }
    }
    // The home receives the summary as it was when tapped. If it had 5 unread messages, it still
    // says 5 here although the list's count may already be 0.
    if (_home) _home->openConversation(*summary);
}

}  // namespace trivalo::conversations
