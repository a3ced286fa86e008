/*
 * Runs one source dialog from its listing to its single result. The constructor starts list(),
 * which fills _listed and the rows; select() copies an entry out of _listed, and confirm() or
 * cancel() close the dialog through end(). Once _ended is set, further choices and endings are
 * ignored, though a late listing still fills the rows.
 */
#include "features/calls/presentation/screen_share/call_screen_source_dialog_model.h"

#include "features/calls/presentation/controls/call_glyph_kind.h"
#include "features/calls/presentation/screen_share/call_screen_panel_texts.h"

#include <QDebug>

namespace trivalo::calls {

namespace {

CallGlyphKind::Kind glyphOf(CallScreenSourceKind kind) {
    switch (kind) {
    case CallScreenSourceKind::display:
        return CallGlyphKind::Monitor;
    case CallScreenSourceKind::systemPicker:
        return CallGlyphKind::Devices;
    case CallScreenSourceKind::window:
    case CallScreenSourceKind::application:
        break;
    }
    return CallGlyphKind::Window;
}

}  // namespace

CallScreenSourceDialogModel::CallScreenSourceDialogModel(CallScreenPanelRuntime* runtime, QObject* parent)
    : QObject(parent) {
    _sources = new models::IdListModelOf<Row>(
        [](const Row& row) { return row.source.id; },
        {
            {"sourceId", [](const Row& row) { return QVariant(row.source.id); }},
            {"label", [](const Row& row) { return QVariant(row.source.label); }},
            {"kind", [](const Row& row) { return QVariant(int(row.source.kind)); }},
            {"glyph", [](const Row& row) { return QVariant(int(glyphOf(row.source.kind))); }},
            {"subtitle", [](const Row& row) { return QVariant(call_screen_texts::sourceSubtitle(row.source.kind)); }},
            {"selected", [](const Row& row) { return QVariant(row.selected); }},
        },
        this);
    _changes.start();
    // Started last: the task runs at once up to its first suspension, and with a null runtime it
    // reaches publish() inside this constructor, so the rows and _changes must be ready.
    list(QPointer<CallScreenSourceDialogModel>(this), QPointer<CallScreenPanelRuntime>(runtime));
}

CallScreenSourceDialogModel::~CallScreenSourceDialogModel() = default;

// Static, with guarded pointers copied into the coroutine's frame, because the model may be
// destroyed while the runtime lists. Nothing may touch the model before the check of self after
// the wait.
QCoro::Task<void> CallScreenSourceDialogModel::list(QPointer<CallScreenSourceDialogModel> self,
                                                    QPointer<CallScreenPanelRuntime> runtime) {
    // Stays empty when the runtime is gone or the listing throws, and both end as Failed; a
    // listing that returns no sources ends as Empty.
    std::optional<std::vector<CallScreenCaptureSelection>> listed;
    try {
        if (runtime) listed = co_await runtime->listSources();
    } catch (...) {
        qDebug().noquote() << "calls: listing the screen sources failed";
    }
    if (!self) co_return;
    if (!listed) {
        self->_listing = Failed;
    } else {
        self->_listed = *listed;
        self->showRows();
        self->_listing = listed->empty() ? Empty : Listed;
    }
    self->_changes.publish();
}

void CallScreenSourceDialogModel::setIncludeSystemAudio(bool include) {
    if (_ended) return;
    _includeSystemAudio = include;
    _changes.publish();
}

QString CallScreenSourceDialogModel::audioNote() const {
    return call_screen_texts::audioNote(_selected ? std::optional(_selected->kind) : std::nullopt);
}

void CallScreenSourceDialogModel::select(const QString& id) {
    if (_ended) return;
    // The first entry with the id wins, and an unknown id leaves the earlier selection in place.
    for (const CallScreenCaptureSelection& source : _listed) {
        if (source.id != id) continue;
        _selected = source;
        showRows();
        _changes.publish();
        return;
    }
}

void CallScreenSourceDialogModel::showRows() {
    std::vector<Row> rows;
    rows.reserve(_listed.size());
    for (const CallScreenCaptureSelection& source : _listed)
        rows.push_back({source, _selected && _selected->id == source.id});
    _sources->setItems(std::move(rows));
}

void CallScreenSourceDialogModel::confirm() {
    if (!canConfirm()) return;
    // A copy, so the dialog's audio choice replaces the flag the source was listed with while
    // _selected stays as it was.
    CallScreenCaptureSelection chosen = *_selected;
    chosen.includeSystemAudio = _includeSystemAudio;
    end(chosen);
}

void CallScreenSourceDialogModel::cancel() {
    if (!_ended) end(std::nullopt);
}

void CallScreenSourceDialogModel::end(std::optional<CallScreenCaptureSelection> selection) {
    // Set before anything is announced, so a handler that calls confirm() or cancel() again finds
    // the dialog ended and finished is emitted once.
    _ended = true;
    _changes.publish();
    emit finished(std::move(selection));
}

}  // namespace trivalo::calls
