/*
 * Holds the state of the location editor: the chosen point, the consent question, and the running
 * device fix, send, live start and nearby lookup. Each longer action is a coroutine that checks
 * its preconditions, asks for consent where needed, sets its flag, publishes, awaits a callback
 * from Sources and then checks again before it touches the state. Self is a weak reference, since
 * the model can be destroyed during an await. Generation counters let a device fix or a lookup
 * notice that it was overtaken. refresh() and dispose() end whatever is still open when the
 * session or the page goes away.
 */
#include "features/conversations/presentation/location/editor/chat_location_editor_page_model.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/platform/channel_exceptions.h"

#include <QUuid>

#include <exception>

namespace trivalo::conversations {

namespace {

using localization::ptEn;
using localization::translate;

bool english() { return localization::UiLanguage::instance().english(); }

// Texts the interface shows in Portuguese in both languages are used as they are, not translated:
// the review's title, the two point labels, the device consent, the end question and the
// position and live-start failures.
namespace texts {
const QString title = QStringLiteral("Localização");
const QString reviewTitle = QStringLiteral("Revisar localização");
const QString selectedPoint = QStringLiteral("Ponto selecionado");
const QString devicePosition = QStringLiteral("Posição do aparelho");
const QString sendCurrent = QStringLiteral("Enviar minha localização atual");
const QString sendSelected = QStringLiteral("Enviar ponto selecionado");
const QString locating = QStringLiteral("Buscando posição…");
const QString shareExact = QStringLiteral("Compartilhe seu local exato agora");
const QString startLive = QStringLiteral("Compartilhar localização em tempo real");
const QString stopLive = QStringLiteral("Encerrar compartilhamento");
const QString liveHint = QStringLiteral("Atualize sua posição por um período");
const QString livePaused = QStringLiteral("Atualizações pausadas");
const QString liveRunning = QStringLiteral("Compartilhamento em andamento");

// Handed to ask() without translate(), unlike the nearby question, whose three texts are
// translated first.
const QString deviceConsentTitle = QStringLiteral("Usar a posição do aparelho?");
const QString deviceConsentText = QStringLiteral(
    "O aplicativo solicitará sua posição e mostrará a área no mapa do OpenStreetMap. Você pode revisar o ponto "
    "antes de enviar.");
const QString deviceConsentConfirm = QStringLiteral("Usar posição atual");
const QString denied = QStringLiteral("Permissão de localização negada. Toque no mapa ou digite as coordenadas.");
const QString disabled = QStringLiteral("Localização desativada no aparelho. Toque no mapa ou digite as coordenadas.");
const QString timeout = QStringLiteral("A posição demorou a responder. Tente de novo ou digite as coordenadas.");
const QString unavailable = QStringLiteral("Posição atual indisponível. Toque no mapa ou digite as coordenadas.");

const QString sendFailed = QStringLiteral("Não foi possível enviar o ponto. Confira a conexão e tente novamente.");

const QString liveNeedsServer =
    QStringLiteral("Entre na sua conta e conecte-se ao servidor para compartilhar em tempo real.");
const QString liveConfirm = QStringLiteral("Iniciar compartilhamento");
const QString liveDenied = QStringLiteral("Permissão de localização negada. Você pode enviar um ponto escolhido no mapa.");
const QString liveFailed =
    QStringLiteral("Não foi possível iniciar o compartilhamento. Confira a localização do aparelho e a conexão.");

const QString stopTitle = QStringLiteral("Parar de enviar?");
const QString stopText = QStringLiteral("Os participantes deixarão de ver sua posição.");
const QString stopConfirm = QStringLiteral("Encerrar");
const QString stopFailed =
    QStringLiteral("Envio de posições interrompido. Reconecte para confirmar o encerramento.");

const QString nearbyNoPoint =
    QStringLiteral("Toque no mapa, use sua posição ou digite as coordenadas para escolher a área.");
const QString nearbyNeedsServer = QStringLiteral("Conecte-se à sua conta para consultar os locais próximos.");
const QString nearbyConsentTitle = QStringLiteral("Consultar locais próximos?");
const QString nearbyConsentText =
    QStringLiteral("A API consulta o Photon (dados OpenStreetMap) usando um ponto aproximado desta área.");
const QString nearbyConsentConfirm = QStringLiteral("Buscar locais");
const QString nearbyFailed =
    QStringLiteral("Não foi possível consultar os locais. Confira sua conexão e tente novamente.");
const QString noPlaceNamed = QStringLiteral("Nenhum local com esse nome.");
const QString noPlaceHere = QStringLiteral("Nenhum local encontrado nesta área.");
const QString querying = QStringLiteral("Consultando…");
const QString searchPlaces = QStringLiteral("Buscar locais próximos");
const QString refreshPlaces = QStringLiteral("Atualizar locais");
}  // namespace texts

// The duration chips' texts.
QString durationLabel(int minutes) {
    // 60 is served by the default branch; chooseDuration() lets through no value other than 15, 60
    // and 480.
    switch (minutes) {
    case 15:
        return translate(QStringLiteral("15 minutos"));
    case 480:
        return translate(QStringLiteral("8 horas"));
    default:
        return translate(QStringLiteral("1 hora"));
    }
}

// The three lengths a live share can be set to, in minutes: a quarter of an hour, one hour and
// eight hours.
bool isDuration(int minutes) { return minutes == 15 || minutes == 60 || minutes == 480; }

// Maps a platform error code to the text shown. A code not listed here, including the
// "unavailable" that runLocate fills in for failures without a code, gets the general text.
QString deviceFixFailure(const QString& code) {
    if (code == QLatin1String("denied")) return texts::denied;
    if (code == QLatin1String("disabled")) return texts::disabled;
    if (code == QLatin1String("timeout")) return texts::timeout;
    return texts::unavailable;
}

// The code of a failed platform call, "" for any other failure.
QString codeOf(std::exception_ptr error) {
    // Rethrowing is the way to look inside an exception_ptr; the second handler keeps other
    // exception types from leaving this function.
    try {
        std::rethrow_exception(error);
    } catch (const platform::PlatformException& e) {
        return e.code();
    } catch (...) {
    }
    return {};
}

// Runs a task whose outcome nobody waits for. The empty error handler swallows a failure, so a
// cancel request that fails has no effect on the page.
void ignore(QCoro::Task<void> task) {
    async::toFuture(std::move(task)).then([] {}, [](std::exception_ptr) {});
}

}  // namespace

ChatLocationEditorPageModel::ChatLocationEditorPageModel(Sources sources, QObject* parent)
    : QObject(parent), _sources(std::move(sources)) {
    using Rows = models::IdListModelOf<NearbyPlaceRow>;
    // Builds a role reader from a pointer to a QString member, so the three roles below differ
    // only in the field they name.
    auto text = [](QString NearbyPlaceRow::*field) {
        return [field](const NearbyPlaceRow& r) { return QVariant(r.*field); };
    };
    _placeRows = std::make_unique<Rows>([](const NearbyPlaceRow& r) { return r.key; },
                                        std::vector<Rows::Role>{{"placeKey", text(&NearbyPlaceRow::key)},
                                                                {"name", text(&NearbyPlaceRow::name)},
                                                                {"distance", text(&NearbyPlaceRow::distance)}});
    // The distances are written in the interface language.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] { showPlaces(); });
    _changes.start();
}

// The page normally disposes the model when its route completes; this covers a model destroyed
// without that, and a second call returns at once.
ChatLocationEditorPageModel::~ChatLocationEditorPageModel() { dispose(); }

models::IdListModel* ChatLocationEditorPageModel::places() const { return _placeRows.get(); }
const std::vector<NearbyPlaceRow>& ChatLocationEditorPageModel::placeRows() const { return _placeRows->items(); }

// True while the page may still act for its chat. The chat's own predicate has to be present and
// agree; a page opened without a session needs nothing more, while one with a session also needs
// the same identity to be signed in now. The coroutines call this again after their awaits because
// any of it can change in between.
bool ChatLocationEditorPageModel::current() const {
    if (_disposed || _ended || !_sources.input.isCurrent || !_sources.input.isCurrent()) return false;
    if (!_sources.session) return true;
    return _sources.currentSession && _sources.currentSession() == _sources.session;
}

// Unlike current(), this ignores the chat's predicate and looks at the session alone. _ended is
// checked first, so once refresh() has set it the page stays ended even if the same identity signs
// in again.
bool ChatLocationEditorPageModel::sessionEnded() const {
    if (_ended) return true;
    if (!_sources.session) return false;
    return !_sources.currentSession || _sources.currentSession() != _sources.session;
}

// Looked up anew on each call from the sender's state, keyed by conversation, so the page keeps no
// copy that could go stale. No sender and no entry both read as not sharing.
std::optional<LiveLocationShare> ChatLocationEditorPageModel::share() const {
    // Without the server there is no sender to ask: the row always offers a start.
    if (!_sources.session || !_sources.sharing || sessionEnded()) return std::nullopt;
    LiveLocationSharing* sender = _sources.sharing();
    if (!sender) return std::nullopt;
    const auto found = sender->state().constFind(_sources.input.conversationId);
    if (found == sender->state().constEnd()) return std::nullopt;
    return *found;
}

// Sources may supply the ids; without that callback a random UUID is used.
QString ChatLocationEditorPageModel::newClientId() const {
    return _sources.newClientId ? _sources.newClientId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void ChatLocationEditorPageModel::publish() { _changes.publish(); }

// ---- texts -------------------------------------------------------------------------------------

QString ChatLocationEditorPageModel::title() const {
    // The review's title has no English form.
    return reviewing() && !sessionEnded() ? texts::reviewTitle : translate(texts::title);
}

QString ChatLocationEditorPageModel::message() const { return _message.isEmpty() ? QString() : translate(_message); }

QString ChatLocationEditorPageModel::nearbyMessage() const {
    return _nearbyMessage.isEmpty() ? QString() : translate(_nearbyMessage);
}

// A place's name wins over the two general labels, and without a point there is no label. For a
// point picked on the map _placeName is empty, so _fromDevice decides.
QString ChatLocationEditorPageModel::mapLabel() const {
    if (_placeName) return *_placeName;
    if (!_point) return {};
    return _fromDevice ? texts::devicePosition : texts::selectedPoint;
}

// With no point chosen yet, or one that came from the device, the row offers the current position,
// which matches choosePoint() starting a device fix in exactly these cases.
QString ChatLocationEditorPageModel::pointTitle() const {
    return translate(!_point || _fromDevice ? texts::sendCurrent : texts::sendSelected);
}

QString ChatLocationEditorPageModel::pointSubtitle() const {
    if (_locating) return translate(texts::locating);
    if (!_point || _fromDevice) return translate(texts::shareExact);
    return _point->label();
}

QString ChatLocationEditorPageModel::liveTitle() const {
    return translate(sharing() ? texts::stopLive : texts::startLive);
}

QString ChatLocationEditorPageModel::liveSubtitle() const {
    const std::optional<LiveLocationShare> running = share();
    // No running share gives the hint; otherwise an issue takes precedence over the paused and
    // running texts.
    if (!running) return translate(texts::liveHint);
    // The sender's problem texts are shown as they are.
    if (running->issue) return *running->issue;
    return translate(running->paused ? texts::livePaused : texts::liveRunning);
}

QString ChatLocationEditorPageModel::reviewTitle() const {
    return _placeName ? *_placeName : texts::selectedPoint;
}

QString ChatLocationEditorPageModel::reviewTarget() const {
    return ptEn(QStringLiteral("Enviar para "), QStringLiteral("Send to ")) + _sources.input.conversationTitle;
}

// Stays empty until a lookup has delivered a result, so "nothing found" is not shown before anyone
// has searched. After that, the filter decides between no place here and no place with that name.
QString ChatLocationEditorPageModel::nearbyEmptyText() const {
    if (!_places || !_placeRows->items().empty()) return {};
    return translate(_filterText.trimmed().isEmpty() ? texts::noPlaceHere : texts::noPlaceNamed);
}

QString ChatLocationEditorPageModel::nearbyButtonText() const {
    if (_querying) return translate(texts::querying);
    return translate(_places ? texts::refreshPlaces : texts::searchPlaces);
}

// ---- selection ----------------------------------------------------------------------------------

void ChatLocationEditorPageModel::cancelDeviceFix() {
    // Raised even when no fix is running, so any result still on its way fails the generation
    // check in runLocate. With generation 4 in flight, this makes it 5 and the late position is
    // dropped.
    ++_locateGeneration;
    if (!_locating) return;
    _locating = false;
    if (_sources.location.cancel) ignore(_sources.location.cancel(nullptr));
}

// Forgets everything tied to the previous point. The raised generation makes a running lookup
// invalid, and since runNearby then returns without touching _querying, the flag has to be cleared
// here.
void ChatLocationEditorPageModel::resetNearby() {
    _places.reset();
    _nearbyMessage.clear();
    _querying = false;
    _filterText.clear();
    ++_nearbyGeneration;
    showPlaces();
}

// The one place where a point becomes the selection, whether tapped, typed, picked from the list
// or read from the device. A running fix is cancelled first so that it cannot overwrite this
// choice later.
void ChatLocationEditorPageModel::select(const ChatMapPoint& point, bool gps, std::optional<QString> name, bool review) {
    cancelDeviceFix();
    // Another place is another message: its send and its nearby places start afresh.
    if (!_point || _point->content() != point.content()) {
        // Clearing the id only when the content differs means choosing the same point again keeps
        // it, and a repeated send is still the same message.
        _pointClientId.reset();
        resetNearby();
    }
    _point = point;
    _placeName = std::move(name);
    _fromDevice = gps;
    _review = review;
    _message.clear();
    ++_mapRevision;
    publish();
}

// A tap on the map selects the point but stays on the map, whereas chooseTyped() and choosePlace()
// go straight to the review. Content that does not parse as a point is ignored.
void ChatLocationEditorPageModel::pick(const QString& pointContent) {
    if (!mapPickable() || !current()) return;
    if (const std::optional<ChatMapPoint> point = ChatMapPoint::fromMessage(pointContent)) {
        select(*point, false, std::nullopt, false);
    }
}

void ChatLocationEditorPageModel::chooseTyped(const QString& pointContent) {
    if (busy() || !current()) return;
    if (const std::optional<ChatMapPoint> point = ChatMapPoint::fromMessage(pointContent)) {
        select(*point, false, std::nullopt, true);
    }
}

void ChatLocationEditorPageModel::choosePlace(const QString& key) {
    if (busy() || !current() || !_places) return;
    // The key carries the index into the unfiltered _places, as written by showPlaces():
    // "nearby-place-3" gives 3. A missing prefix, a non-number, a negative value or an index past
    // the end is ignored.
    const QString prefix = QStringLiteral("nearby-place-");
    if (!key.startsWith(prefix)) return;
    bool ok = false;
    const int at = key.mid(prefix.size()).toInt(&ok);
    if (!ok || at < 0 || std::size_t(at) >= _places->size()) return;
    // Copied, not referenced: select() can call resetNearby(), which destroys _places while the
    // point is still being used.
    const NearbyPlace place = (*_places)[std::size_t(at)];
    select(place.point, false, place.name, true);
}

// Leaves the review but keeps the point, its name and its client id, so the person returns to the
// map with the selection intact.
void ChatLocationEditorPageModel::changePoint() {
    if (_sending) return;
    _review = false;
    _message.clear();
    publish();
}

void ChatLocationEditorPageModel::cancel() {
    if (_sending || _disposed) return;
    if (_sources.close) _sources.close();
}

void ChatLocationEditorPageModel::back() {
    if (canLeave() && !_disposed && _sources.leave) _sources.leave();
}

// ---- consent -----------------------------------------------------------------------------------

QCoro::Task<bool> ChatLocationEditorPageModel::ask(Self self, QString title, QString text, QString confirm) {
    // One question at a time: a second one while the first is open counts as refused.
    if (!self || self->_disposed || self->_consent) co_return false;
    self->_consent.emplace(Consent{std::move(title), std::move(text), std::move(confirm), {}});
    // The future is taken out before publishing because answerConsent() clears _consent; the
    // coroutine then waits on its own handle rather than on the member.
    const async::Future<bool> answered = self->_consent->answer.future();
    self->publish();
    const bool yes = co_await answered;
    // A yes counts only if the model still exists; callers rely on this and use self straight
    // after a true result.
    co_return yes && !self.isNull();
}

void ChatLocationEditorPageModel::answerConsent(bool yes) {
    if (!_consent) return;
    // The completer is copied out and the slot emptied before the answer is given, so whoever
    // resumes finds no open question and can ask the next one.
    async::Completer<bool> answer = _consent->answer;
    _consent.reset();
    publish();
    answer.complete(yes);
}

// ---- device fix --------------------------------------------------------------------------------

void ChatLocationEditorPageModel::locate() {
    if (canLocate()) runLocate(Self(this), false);
}

void ChatLocationEditorPageModel::choosePoint() {
    if (!canLocate() || !current()) return;
    // A point chosen by hand goes to the review as it is; without a point, or with one from the
    // device, the position is read afresh and the review opens once it arrives.
    if (!_point || _fromDevice) {
        runLocate(Self(this), true);
        return;
    }
    _review = true;
    publish();
}

QCoro::Task<void> ChatLocationEditorPageModel::runLocate(Self self, bool review) {
    if (!self->canLocate() || !self->current()) co_return;
    const bool yes = co_await ask(self, texts::deviceConsentTitle, texts::deviceConsentText, texts::deviceConsentConfirm);
    // The question may have stayed open for a long time, so both conditions from before it are
    // tested again.
    if (!yes || !self->current() || !self->canLocate()) co_return;
    // Identifies this attempt. cancelDeviceFix() or a later attempt raises the counter, and the
    // comparison after the await then fails.
    const std::uint64_t generation = ++self->_locateGeneration;
    self->_locating = true;
    self->_message.clear();
    self->publish();

    std::optional<ChatMapPoint> point;
    QString failure;
    try {
        if (!self->_sources.location.currentPosition) throw platform::PlatformException(QStringLiteral("unavailable"));
        auto asking = self->_sources.location.currentPosition(nullptr, true);
        const platform::ChatPosition position = co_await asking;
        point = ChatMapPoint::fromCoordinates(position.latitude, position.longitude);
        // The platform can answer with coordinates that do not make a point; that is reported like
        // a position that could not be had.
        if (!point) failure = QStringLiteral("unavailable");
    } catch (...) {
        failure = codeOf(std::current_exception());
        if (failure.isEmpty()) failure = QStringLiteral("unavailable");
    }
    if (!self) co_return;
    const bool mine = !self->_disposed && generation == self->_locateGeneration;
    if (mine && self->current()) {
        if (point) {
            // Cleared before select(), which calls cancelDeviceFix(): with the flag still set,
            // that would send the platform a cancel for a fix that has already finished.
            self->_locating = false;
            self->select(*point, true, std::nullopt, review);
        } else {
            self->_message = deviceFixFailure(failure);
        }
    }
    // Covers the failed fix and the chat that moved on. If the generation has changed, the flag
    // belongs to a later attempt or was already cleared, so it is left alone.
    if (!self->_disposed && generation == self->_locateGeneration) self->_locating = false;
    self->publish();
}

// ---- point send --------------------------------------------------------------------------------

void ChatLocationEditorPageModel::send() { runSend(Self(this)); }

QCoro::Task<void> ChatLocationEditorPageModel::runSend(Self self) {
    if (!self->_point || self->busy() || !self->current()) co_return;
    self->_sending = true;
    self->_message.clear();
    // The point and its place name are fixed here, so what is sent does not depend on later
    // changes to the selection.
    const ChatMapPoint point = self->_point->withPlaceName(self->_placeName);
    // Kept until the point changes, so the chat can recognise a retry of the same message.
    if (!self->_pointClientId) self->_pointClientId = self->newClientId();
    const QString clientId = *self->_pointClientId;
    self->publish();
    // Stays false when there is no sendPoint callback as well, so that case ends in the failure
    // text too.
    bool sent = false;
    try {
        if (self->_sources.input.sendPoint) {
            auto sending = self->_sources.input.sendPoint(point, clientId);
            co_await sending;
            sent = true;
        }
    } catch (...) {
        // Every failure reads the same: the point was neither queued nor sent.
    }
    if (!self || self->_disposed) co_return;
    if (sent) {
        // Stays sending: the page is on its way out.
        if (self->_sources.close) self->_sources.close();
        co_return;
    }
    self->_sending = false;
    self->_message = texts::sendFailed;
    self->publish();
}

// ---- live share --------------------------------------------------------------------------------

void ChatLocationEditorPageModel::toggleLive() {
    if (busy() || !current()) return;
    if (sharing()) {
        runStop(Self(this));
    } else {
        runLiveStart(Self(this));
    }
}

void ChatLocationEditorPageModel::chooseDuration(int minutes) {
    // Choosing the current duration again changes nothing, which preserves the client id and the
    // abandon action of a failed start for a retry.
    if (busy() || !isDuration(minutes) || minutes == _durationMinutes) return;
    // Another duration is another start: the pending one is abandoned (and cleaned up on the
    // server where it may already exist).
    if (_cancelLiveStart) _cancelLiveStart();
    _cancelLiveStart = {};
    // A start for the new length must not be taken for the old one, so runLiveStart creates a
    // fresh id.
    _liveClientId.reset();
    _durationMinutes = minutes;
    publish();
}

QCoro::Task<void> ChatLocationEditorPageModel::runLiveStart(Self self) {
    if (self->busy() || !self->current()) co_return;
    if (!self->_sources.session) {
        self->_message = texts::liveNeedsServer;
        self->publish();
        co_return;
    }
    // Already in the interface language. The question is put together from it and the conversation
    // title, so each language has its own full sentence instead of going through translate().
    const QString label = durationLabel(self->_durationMinutes);
    const QString target = self->_sources.input.conversationTitle;
    const bool en = english();
    const QString title = en ? QStringLiteral("Share for ") + label + QStringLiteral("?")
                             : QStringLiteral("Compartilhar por ") + label + QStringLiteral("?");
    const QString text =
        en ? QStringLiteral("Participants in ") + target +
                 QStringLiteral(" can follow your location. Your position updates while the app is in the foreground. "
                                "When you leave the app, your last location remains visible until you stop sharing "
                                "or the time runs out.")
           : QStringLiteral("Os participantes de ") + target +
                 QStringLiteral(" poderão acompanhar sua posição. O aplicativo atualiza o ponto enquanto o app está em "
                                "primeiro plano. Ao sair do app, a última posição permanece disponível até o "
                                "encerramento ou o fim do período.");
    const bool yes = co_await ask(self, title, text, translate(texts::liveConfirm));
    if (!yes || !self->current() || self->busy()) co_return;

    // From here on, a position still being fetched for a point must not arrive and change the
    // selection.
    self->cancelDeviceFix();
    self->_startingLive = true;
    self->_message.clear();
    const QPointer<LiveLocationSharing> sender(self->_sources.sharing ? self->_sources.sharing() : nullptr);
    const QString conversationId = self->_sources.input.conversationId;
    // Captures the sender weakly and the id by value but not the model, so dispose() can still run
    // it while the page is being torn down.
    self->_cancelLiveStart = [sender, conversationId] {
        if (sender) sender->cancelStart(conversationId);
    };
    // Kept after a failure: trying again with the same duration passes the same id to the sender.
    if (!self->_liveClientId) self->_liveClientId = self->newClientId();
    const QString clientId = *self->_liveClientId;
    const int minutes = self->_durationMinutes;
    self->publish();

    std::optional<ChatMessage> started;
    QString failure;
    try {
        // Without a sender the start fails with "cancelled"; as only "denied" has its own text,
        // the person sees the general one.
        if (!sender) throw platform::PlatformException(QStringLiteral("cancelled"));
        auto starting = sender->start(clientId, conversationId, minutes);
        started = co_await starting;
    } catch (...) {
        failure = codeOf(std::current_exception());
    }
    // Nothing to abandon here: dispose() has already run the cancel action for a start that was
    // unfinished.
    if (!self || self->_disposed) co_return;
    if (started) {
        // Dropped before the page closes; otherwise dispose() would cancel the share that has just
        // started.
        self->_cancelLiveStart = {};
        if (self->current()) {
            if (self->_sources.input.liveShare) self->_sources.input.liveShare(*started);
            if (self->_sources.close) self->_sources.close();
            co_return;
        }
        // The chat moved on: the share runs (the row shows it), the page only stops waiting.
        self->_startingLive = false;
        self->publish();
        co_return;
    }
    // The client id and the abandon action stay: the same duration resumes the same start.
    self->_startingLive = false;
    self->_message = failure == QLatin1String("denied") ? texts::liveDenied : texts::liveFailed;
    self->publish();
}

QCoro::Task<void> ChatLocationEditorPageModel::runStop(Self self) {
    const bool yes =
        co_await ask(self, texts::stopTitle, texts::stopText, translate(texts::stopConfirm));
    if (!yes || !self->current()) co_return;
    // Held weakly across the await, because the sender belongs to a session that can close in the
    // meantime.
    const QPointer<LiveLocationSharing> sender(self->_sources.sharing ? self->_sources.sharing() : nullptr);
    if (!sender) co_return;
    bool failed = false;
    try {
        auto stopping = sender->stop(self->_sources.input.conversationId);
        co_await stopping;
    } catch (...) {
        failed = true;
    }
    if (!self || self->_disposed) co_return;
    // Success needs no message: the row reads the share from the sender's state when the page is
    // published.
    if (failed) self->_message = texts::stopFailed;
    self->publish();
}

// ---- nearby places -----------------------------------------------------------------------------

void ChatLocationEditorPageModel::lookupNearby() { runNearby(Self(this)); }

QCoro::Task<void> ChatLocationEditorPageModel::runNearby(Self self) {
    if (self->busy() || self->_querying || !self->current()) co_return;
    if (!self->_point) {
        self->_nearbyMessage = texts::nearbyNoPoint;
        self->publish();
        co_return;
    }
    if (!self->_sources.session || !self->_sources.nearby) {
        self->_nearbyMessage = texts::nearbyNeedsServer;
        self->publish();
        co_return;
    }
    // The consent covers this area only. The copy is compared after the question, and if another
    // point was chosen meanwhile the lookup is not made.
    const ChatMapPoint point = *self->_point;
    const bool yes = co_await ask(self, translate(texts::nearbyConsentTitle), translate(texts::nearbyConsentText),
                                  translate(texts::nearbyConsentConfirm));
    if (!yes || !self->current() || self->_querying) co_return;
    if (!self->_point || self->_point->content() != point.content()) co_return;
    const std::uint64_t generation = ++self->_nearbyGeneration;
    // A lookup holds only for its own point, within the page's own session.
    const network::IsCurrent valid = [self, generation, content = point.content()] {
        return self && self->current() && self->_nearbyGeneration == generation && self->_point &&
               self->_point->content() == content;
    };
    self->_querying = true;
    self->_nearbyMessage.clear();
    self->publish();

    std::optional<std::vector<NearbyPlace>> found;
    try {
        auto asking = self->_sources.nearby(point, valid);
        found = co_await asking;
    } catch (...) {
    }
    // An overtaken lookup leaves the state alone: resetNearby() has already cleared _querying for
    // a changed point, and a newer lookup may have set it again.
    if (!valid()) co_return;
    if (found) {
        self->_places = std::move(*found);
    } else {
        // Earlier places are not removed, so after a failed update the previous list remains next
        // to the message.
        self->_nearbyMessage = texts::nearbyFailed;
    }
    self->_querying = false;
    self->showPlaces();
    self->publish();
}

void ChatLocationEditorPageModel::toggleSearch() {
    if (busy() || reviewing()) return;
    _searchOpen = !_searchOpen;
    // Opening and closing both start from an empty filter, so the list shows all places found
    // again.
    _filterText.clear();
    showPlaces();
    publish();
    // Deferred to a frame callback so the signal comes after the state published above, not in the
    // middle of the change.
    if (_searchOpen) async::scheduleFrameCallback(this, [this] { emit nearbyHeadingRequested(); });
}

void ChatLocationEditorPageModel::setFilter(const QString& text) {
    if (text == _filterText) return;
    _filterText = text;
    showPlaces();
    publish();
}

// Rebuilds the rows from _places, the filter and the language, and has to run after any of them
// changes. The match ignores case and surrounding spaces: with Padaria, Café Sol and Mercado, the
// filter " café " leaves one row.
void ChatLocationEditorPageModel::showPlaces() {
    std::vector<NearbyPlaceRow> rows;
    if (_places) {
        const QString wanted = _filterText.trimmed().toLower();
        const bool en = english();
        for (std::size_t i = 0; i < _places->size(); ++i) {
            const NearbyPlace& place = (*_places)[i];
            if (!wanted.isEmpty() && !place.name.toLower().contains(wanted)) continue;
            // Keyed by the position in _places, not in the filtered list. In the example above the
            // single row is "nearby-place-1", and choosePlace() still finds Café Sol with it.
            rows.push_back({QStringLiteral("nearby-place-") + QString::number(i), place.name,
                            nearbyDistanceText(place.meters, en)});
        }
    }
    _placeRows->setItems(std::move(rows));
}

// ---- session and closing -----------------------------------------------------------------------

void ChatLocationEditorPageModel::refresh() {
    if (_disposed) return;
    // Runs once, at the moment the session is found to have ended: the device fix stops and an
    // open question is answered with no, so its coroutine finishes instead of waiting on.
    if (!_ended && sessionEnded()) {
        _ended = true;
        cancelDeviceFix();
        answerConsent(false);
    }
    publish();
}

void ChatLocationEditorPageModel::dispose() {
    if (_disposed) return;
    cancelDeviceFix();
    // Set before the question below is answered, so a coroutine resumed by that answer already
    // sees a disposed model and starts nothing.
    _disposed = true;
    // An unfinished or failed live start is abandoned with the page.
    if (_cancelLiveStart) {
        // Moved out and cleared before it is called, so the start is abandoned no more than once.
        const std::function<void()> abandon = std::move(_cancelLiveStart);
        _cancelLiveStart = {};
        abandon();
    }
    answerConsent(false);
}

}  // namespace trivalo::conversations
