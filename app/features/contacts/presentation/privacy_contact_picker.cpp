/*
 * Lets the user choose contacts for a privacy rule and hands the chosen ids back to the caller.
 * Loaded pages gather in `_loaded`; `publishRows` copies them with their check marks into `_rows`,
 * which the filter narrows by name for the view. The choice is held twice, as a list for its order
 * and as a set for lookup, and `setSelected` keeps the two in step. `pickPrivacyContacts` ties the
 * model to a route and waits until the page is done.
 */
#include "features/contacts/presentation/privacy_contact_picker.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/presentation/contact_page_route.h"
#include "features/contacts/presentation/picker_texts.h"

#include <QVariant>

namespace trivalo::contacts {
namespace {

// The run lives on by itself; its failures end inside it.
void start(QCoro::Task<void> run) { async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr) {}); }

}  // namespace

PickerFilter::PickerFilter(const models::IdListModelOf<PickerRow>& rows, QObject* parent)
    : QSortFilterProxyModel(parent), _rows(rows) {
    // The proxy takes a non-const source, though this class itself only reads the rows.
    setSourceModel(const_cast<models::IdListModelOf<PickerRow>*>(&rows));
    connect(this, &QAbstractItemModel::rowsInserted, this, &PickerFilter::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &PickerFilter::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &PickerFilter::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &PickerFilter::countChanged);
}

void PickerFilter::setQuery(const QString& query) {
    if (query == _query) return;
    _query = query;
    // Rows that start or stop matching are reported as inserted or removed, which in turn
    // announces the new count.
    invalidateRowsFilter();
}

bool PickerFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (_query.isEmpty()) return true;
    const std::vector<PickerRow>& rows = _rows.items();
    // `sourceRow` indexes the same vector the source model shows. A name "Ana Paula" is folded to
    // "ana paula", so the query "paula" keeps it.
    return sourceRow >= 0 && sourceRow < int(rows.size()) && rows[sourceRow].folded.contains(_query);
}

PrivacyContactPickerModel::PrivacyContactPickerModel(QString title, QStringList chosen, PickerSteps steps,
                                                     QObject* parent)
    : QObject(parent), _title(std::move(title)), _steps(std::move(steps)) {
    _rows = std::make_unique<models::IdListModelOf<PickerRow>>(
        [](const PickerRow& row) { return row.id; },
        std::vector<models::IdListModelOf<PickerRow>::Role>{
            {"contactId", [](const PickerRow& row) { return QVariant(row.id); }},
            {"name", [](const PickerRow& row) { return QVariant(row.name); }},
            {"chosen", [](const PickerRow& row) { return QVariant(row.checked); }},
        });
    _filter = std::make_unique<PickerFilter>(*_rows);
    // `showsNoMatch` depends on the filtered row count, so a change there has to be published too.
    connect(_filter.get(), &PickerFilter::countChanged, this, [this] { _changes.publish(); });
    // Given ids keep their order and are never trimmed, even past the cap.
    for (const QString& id : chosen) {
        // A repeated id counts once: "a", "b", "a" gives the list "a", "b", which agrees with the
        // set.
        if (_chosen.contains(id)) continue;
        _chosen.insert(id);
        _selected.append(id);
    }
    _changes.start();
}

PrivacyContactPickerModel::~PrivacyContactPickerModel() = default;

bool PrivacyContactPickerModel::showsNoMatch() const {
    // An empty list says nothing while a load runs or after one failed, since matching contacts
    // may still be on pages not yet read.
    return !_loading && !_failed && _filter->rowCount() == 0;
}

void PrivacyContactPickerModel::sessionMayHaveChanged() {
    // Before the first load has read a directory there is nothing to compare, so the session does
    // not count as ended. Afterwards a missing directory, one no longer current, or a different
    // one from the session each ends it.
    _sessionEnded = _directoryRead && (!_directory || !_directory->isCurrent() ||
                                       (_steps.currentDirectory && _steps.currentDirectory() != _directory));
    _changes.publish();
}

void PrivacyContactPickerModel::shown() {
    // The first load starts once, however often the view calls this. `_loading` is true from
    // construction, so a `retry` before this call does nothing.
    if (_started) return;
    _started = true;
    start(load());
}

void PrivacyContactPickerModel::setQuery(const QString& text) {
    // Folded the same way as the names in `take`, so "  ANA " searches for "ana".
    _filter->setQuery(text.trimmed().toLower());
    _changes.publish();
}

void PrivacyContactPickerModel::select(const QString& id, bool chosen) {
    // Asking for the state an id already has changes nothing, which also keeps it from entering
    // the list twice.
    if (chosen == _chosen.contains(id)) return;
    // The cap stops additions only. With 510 given ids the user can still remove some, but must go
    // down to 499 before another can be added.
    if (chosen && _selected.size() >= maxSelected) {
        if (_steps.messenger) _steps.messenger->showSnackBar(localization::translate(picker_texts::chooseUpTo500));
        return;
    }
    QStringList next = _selected;
    if (chosen) {
        next.append(id);
    } else {
        next.removeOne(id);
    }
    setSelected(std::move(next));
}

// This also drops given ids that no loaded row shows.
void PrivacyContactPickerModel::clear() { setSelected({}); }

void PrivacyContactPickerModel::setSelected(QStringList next) {
    _selected = std::move(next);
    _chosen = QSet<QString>(_selected.begin(), _selected.end());
    publishRows();
    _changes.publish();
}

void PrivacyContactPickerModel::retry() {
    if (_loading) return;
    start(load());
}

void PrivacyContactPickerModel::apply() {
    // Nothing is handed back while a load runs or after one failed.
    if (!canApply() || !_steps.close) return;
    _steps.close(_selected);
}

void PrivacyContactPickerModel::back() {
    // No list means the user went back, unlike an empty list, which is an applied choice of
    // nobody.
    if (_steps.close) _steps.close(std::nullopt);
}

QCoro::Task<void> PrivacyContactPickerModel::load() { return loadBody(this); }

QCoro::Task<void> PrivacyContactPickerModel::loadBody(QPointer<PrivacyContactPickerModel> self) {
    if (!self) co_return;
    // Read once and kept for later retries, so the held cursor is only sent to the directory it
    // came from.
    if (!self->_directoryRead) {
        self->_directoryRead = true;
        self->_directory = self->_steps.currentDirectory ? self->_steps.currentDirectory() : nullptr;
    }
    // This copy keeps the directory alive across the waits even if the model is deleted meanwhile.
    const std::shared_ptr<ContactDirectory> directory = self->_directory;
    self->_loading = true;
    self->_failed = false;
    self->sessionMayHaveChanged();

    bool failed = false;
    try {
        if (!directory) throw ContactStateError(contact_texts::sessionEnded);
        // The cursors asked for in this run: a server that hands one back again would otherwise
        // keep the load going for ever.
        QSet<QString> asked;
        for (;;) {
            // Empty on a first load, which asks for the first page. It is also empty after a
            // complete load, so a retry then reads the list from the start.
            const std::optional<QString> cursor = self->_cursor;
            if (cursor) asked.insert(*cursor);
            QCoro::Task<DirectoryPage> request = directory->list(cursor);
            DirectoryPage page = co_await std::move(request);
            if (!self) co_return;
            // An ended session leaves the loop without counting as a failure; the call after the
            // loop then marks the session as ended.
            if (!directory->isCurrent()) break;
            // Checked before the page is taken in. If "p2" led to "p3" and that page names "p2"
            // again, the load fails here and the cursor stays at "p3".
            if (page.nextCursor && asked.contains(*page.nextCursor)) {
                throw ContactStateError(picker_texts::repeatedCursor);
            }
            self->take(page.items);
            self->_cursor = page.nextCursor;
            self->publishRows();
            self->_changes.publish();
            if (!self->_cursor) break;
        }
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    // The cursor still names the page that failed, so a retry asks for it again.
    self->_failed = failed;
    self->_loading = false;
    self->sessionMayHaveChanged();
}

void PrivacyContactPickerModel::take(const QList<Contact>& contacts) {
    for (const Contact& contact : contacts) {
        PickerRow row{contact.id, contact.name, contact.name.toLower(), false};
        const auto found = _loadedAt.constFind(contact.id);
        // A contact met again replaces its row in place, so a reload or overlapping pages neither
        // duplicate nor move it.
        if (found != _loadedAt.constEnd()) {
            _loaded[*found] = std::move(row);
        } else {
            _loadedAt.insert(contact.id, int(_loaded.size()));
            _loaded.push_back(std::move(row));
        }
    }
}

void PrivacyContactPickerModel::publishRows() {
    std::vector<PickerRow> rows = _loaded;
    // Marks are set on the copy alone; the rows in `_loaded` keep `checked` false, and `_chosen`
    // stays the single source for it.
    for (PickerRow& row : rows) row.checked = _chosen.contains(row.id);
    _rows->setItems(std::move(rows));
}

namespace {

// Climbs to the outermost container, from which the session scope is read whatever nested
// container the caller passed.
state::ProviderContainer& processOf(state::ProviderContainer& container) {
    state::ProviderContainer* scope = &container;
    while (scope->parent()) scope = scope->parent();
    return *scope;
}

}  // namespace

QCoro::Task<std::optional<QStringList>> pickPrivacyContacts(state::ProviderContainer& container,
                                                            navigation::Navigator& navigator,
                                                            navigation::Messenger* messenger, QString title,
                                                            QStringList chosen) {
    const std::shared_ptr<auth::SessionScope> scope = processOf(container).read(auth::sessionScopeProvider);
    if (!scope) co_return std::nullopt;
    // The steps hold the session weakly, so an open picker does not keep a finished one alive;
    // once it is gone they give no directory.
    const std::weak_ptr<auth::SessionScope> session = scope;

    QPointer<navigation::Navigator> host(&navigator);
    // The route is known only once made; closing takes off whichever route it is.
    auto route = std::make_shared<navigation::Route>();
    // Stays empty unless `close` fills it, so a page that ends any other way counts as going back.
    auto result = std::make_shared<std::optional<QStringList>>();
    PickerSteps steps;
    steps.messenger = messenger;
    steps.currentDirectory = [session]() -> std::shared_ptr<ContactDirectory> {
        const std::shared_ptr<auth::SessionScope> open = session.lock();
        state::ProviderContainer* scopeContainer = open ? open->container() : nullptr;
        return scopeContainer ? scopeContainer->read(contactDirectoryProvider) : nullptr;
    };
    steps.close = [host, route, result](std::optional<QStringList> ids) {
        *result = std::move(ids);
        if (host && route->isValid()) takeAway(*host, *route);
    };
    auto model = std::make_unique<PrivacyContactPickerModel>(std::move(title), std::move(chosen), std::move(steps));
    PrivacyContactPickerModel* raw = model.get();
    followSessionScope(*scope, raw);
    *route = contactPageRoute(QStringLiteral("privacy-contact-picker"), "PrivacyContactPicker.qml", raw);
    QCoro::Task<void> shown = showContactPage(host, *route, std::move(model));
    co_await std::move(shown);
    co_return *result;
}

}  // namespace trivalo::contacts
