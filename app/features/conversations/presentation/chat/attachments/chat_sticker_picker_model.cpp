/*
 * Runs one showing of the sticker sheet, from loading the list to handing over a single result.
 * Loading, reading a sticker and the sticker maker are coroutines holding only a guarded pointer
 * to the model, so after each wait they check that it still exists before touching its state.
 * Methods change plain fields and then publish through `_changes`; phase and texts are computed
 * when read. Choosing and closing both end in `finish`, which completes the result once.
 */
#include "features/conversations/presentation/chat/attachments/chat_sticker_picker_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/presentation/chat/attachments/chat_attachment_texts.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace trivalo::conversations {

namespace {
// Read at each call, so hint and button texts follow the current language, while cell labels keep
// the one in force when the list was loaded.
bool english() { return localization::UiLanguage::instance().english(); }
}  // namespace

ChatStickerPickerModel::ChatStickerPickerModel(std::shared_ptr<StickerFavorites> store, QString conversationTitle,
                                               Sources sources, QObject* parent)
    : QObject(parent), _store(std::move(store)), _title(std::move(conversationTitle)), _src(std::move(sources)) {
    _cells = std::make_unique<models::IdListModelOf<ChatStickerCell>>(
        [](const ChatStickerCell& cell) { return cell.id; },
        std::vector<models::IdListModelOf<ChatStickerCell>::Role>{
            {"stickerId", [](const ChatStickerCell& c) { return QVariant(c.id); }},
            {"file", [](const ChatStickerCell& c) { return QVariant(c.file); }},
            {"label", [](const ChatStickerCell& c) { return QVariant(c.label); }}});
    // Comes after `_cells` is built because `phase()` reads the list.
    _changes.start();
}

ChatStickerPickerModel::~ChatStickerPickerModel() {
    // A sheet destroyed while still open answers with no sticker, so whoever awaits the result is
    // not left waiting.
    if (!_result.isCompleted()) _result.complete(std::nullopt);
}

// A 500 high screen gives 320; from 562.5 upwards the cap of 360 applies.
double ChatStickerPickerModel::sheetHeightFor(double screenHeight) { return std::min(screenHeight * 0.64, 360.0); }

bool ChatStickerPickerModel::current() const {
    if (_closed) return false;
    const std::shared_ptr<StickerFavorites> now = _src.currentStore ? _src.currentStore() : nullptr;
    // Stores are compared by address: another store object counts as a change of account, even
    // with equal contents.
    if (!now || now.get() != _store.get()) return false;
    return !_src.routeIsCurrent || _src.routeIsCurrent();
}

// The account check comes first, so it overrides a running or failed load. Unlike `current()`,
// this ignores the route: a covered sheet keeps its phase though choosing does nothing.
ChatStickerPickerModel::Phase ChatStickerPickerModel::phase() const {
    const std::shared_ptr<StickerFavorites> now = _src.currentStore ? _src.currentStore() : nullptr;
    if (!now || now.get() != _store.get()) return Phase::AccountChanged;
    if (_loading) return Phase::Loading;
    if (_failed) return Phase::Failed;
    return _cells->items().empty() ? Phase::Empty : Phase::Ready;
}

models::IdListModel* ChatStickerPickerModel::stickers() const { return _cells.get(); }
const std::vector<ChatStickerCell>& ChatStickerPickerModel::cells() const { return _cells->items(); }

// `_error` holds the untranslated text, which is translated at each read.
QString ChatStickerPickerModel::errorText() const { return _error ? localization::translate(*_error) : QString(); }

QString ChatStickerPickerModel::hintText() const {
    return english() ? QStringLiteral("Tap to send to ") + _title + QStringLiteral(".")
                     : QStringLiteral("Toque para enviar para ") + _title + QStringLiteral(".");
}

QString ChatStickerPickerModel::createText() const {
    const QString name = _src.assistantName ? _src.assistantName() : QString();
    return (english() ? QStringLiteral("Create with ") : QStringLiteral("Criar com ")) + name;
}

// A changed store or session writes no field here, so the new phase is announced only when
// something calls this.
void ChatStickerPickerModel::refresh() { _changes.publish(); }

void ChatStickerPickerModel::reload() {
    if (_closed) return;
    _error.reset();
    _loading = true;
    _failed = false;
    _changes.publish();
    // Each load carries its own number. If a second reload starts during the first, load 1 finds
    // the counter at 2 and leaves list and flags to load 2.
    async::toFuture(load(Self(this), ++_loadGeneration)).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> ChatStickerPickerModel::load(Self self, std::uint64_t generation) {
    // This copy keeps the store alive through the wait, even if the model is destroyed meanwhile.
    std::shared_ptr<StickerFavorites> store = self->_store;
    QList<SavedSticker> saved;
    bool failed = false;
    try {
        auto listing = store->list();
        saved = co_await listing;
    } catch (const std::exception& error) {
        qWarning() << "stickers: the favourites did not load:" << error.what();
        failed = true;
    }
    // A later reload owns the list; a closed sheet keeps nothing.
    if (!self || self->_closed || generation != self->_loadGeneration) co_return;
    self->_loading = false;
    self->_failed = failed;
    // After a failure the old cells stay in the list, but the phase reads Failed rather than
    // Ready.
    if (!failed) {
        std::vector<ChatStickerCell> cells;
        int n = 0;
        for (const SavedSticker& sticker : saved) {
            ++n;
            const QString label = (english() ? QStringLiteral("Send sticker ") : QStringLiteral("Enviar figurinha ")) +
                                  QString::number(n);
            // A missing file draws the broken-image mark rather than asking the view to load it.
            const QUrl file = QFileInfo(sticker.file).isFile() ? QUrl::fromLocalFile(sticker.file) : QUrl();
            // A sticker without its file keeps its cell and number, so the third saved sticker is
            // labelled 3 whatever precedes it.
            cells.push_back({sticker.id, file, label});
        }
        self->_cells->setItems(std::move(cells));
    }
    self->_changes.publish();
}

void ChatStickerPickerModel::choose(const QString& id) {
    // While one sticker is being read, or the maker is open, further taps are dropped.
    if (_busy || !current()) return;
    _busy = true;
    _error.reset();
    _changes.publish();
    async::toFuture(read(Self(this), id)).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> ChatStickerPickerModel::read(Self self, QString id) {
    std::shared_ptr<StickerFavorites> store = self->_store;
    std::optional<PhotoSticker> sticker;
    try {
        auto reading = store->read(id);
        sticker = co_await reading;
    } catch (const std::exception& error) {
        qWarning() << "stickers: a favourite did not open:" << error.what();
    }
    if (!self) co_return;
    // Checked again because account or route may have changed during the read; the sticker is then
    // dropped with no error shown.
    if (self->current()) {
        if (sticker) {
            self->_busy = false;
            self->finish(std::move(sticker));
            co_return;
        }
        // Reached both when the read threw and when it returned no sticker; the sheet stays open
        // for another try.
        self->_error = attachment_texts::stickerOpenFailed;
    }
    if (!self->_closed) {
        self->_busy = false;
        self->_changes.publish();
    }
}

void ChatStickerPickerModel::create() {
    if (_busy || !current()) return;
    _busy = true;
    _changes.publish();
    async::toFuture(runCreate(Self(this))).then([] {}, [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning() << "stickers: the sticker maker failed:" << e.what();
        } catch (...) {
        }
    });
}

QCoro::Task<void> ChatStickerPickerModel::runCreate(Self self) {
    std::exception_ptr failure;
    try {
        if (self->_src.openStickerMaker) {
            auto maker = self->_src.openStickerMaker();
            co_await maker;
        }
        // The reload runs on its own: `_busy` is cleared below without waiting for the new list.
        if (self && self->current()) self->reload();
    } catch (...) {
        // Held back so that `_busy` is released first, then rethrown for `create()` to log.
        failure = std::current_exception();
    }
    if (self && !self->_closed) {
        self->_busy = false;
        self->_changes.publish();
    }
    if (failure) std::rethrow_exception(failure);
}

void ChatStickerPickerModel::close() { finish(std::nullopt); }

void ChatStickerPickerModel::finish(std::optional<PhotoSticker> sticker) {
    if (_closed) return;
    // Set before the result completes, so a `close()` called in response returns at once.
    _closed = true;
    if (!_result.isCompleted()) _result.complete(std::move(sticker));
    _changes.publish();
    emit closed();
}

}  // namespace trivalo::conversations
