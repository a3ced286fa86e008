/*
 * Drives the audio-output control of a call by turning the output controller's state, the UI
 * language and the panel's geometry into values and rows for QML. Changes of state, language and
 * placement lead to rebuild(), which recomputes them and signals what differs. Rectangles measured
 * by the view pass through the placement functions and are kept as the panel's size, origin and
 * offset from the trigger. While the menu is open, a rebuild asks for one more placement check
 * after the frame, until the position settles. Selections go to the controller, and their effect
 * comes back through its state.
 */
#include "features/calls/presentation/audio_output_menu/windows_audio_output_control_model.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "features/calls/presentation/audio_output_menu/audio_output_menu_placement.h"
#include "features/calls/presentation/call_audio_output_controller.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"

#include <QDebug>
#include <QLineF>

#include <cmath>
#include <exception>
#include <utility>

namespace trivalo::calls {
namespace {

using Choice = WindowsAudioOutputChoice;
using quorvel::WindowsAudioOutputStateKind;

// A movement smaller than this changes nothing on screen; stopping there ends the re-placement
// that every rebuild asks for.
constexpr double kPlacementTolerance = 0.1;

// QRectF::isValid() needs a width and a height above zero, so a default or collapsed rectangle
// counts as absent.
std::optional<QRectF> present(const QRectF& rect) {
    if (!rect.isValid()) return std::nullopt;
    return rect;
}

// These strings are the values of the "kind" role, so anything in QML that compares them depends
// on this spelling.
QString kindName(Choice::Kind kind) {
    switch (kind) {
        case Choice::Kind::systemDefault: return QStringLiteral("default");
        case Choice::Kind::communicationsDefault: return QStringLiteral("communicationsDefault");
        case Choice::Kind::explicitOutput: return QStringLiteral("explicit");
    }
    return {};
}

// The controller keeps every failure in its state; the view has nothing to add.
void dropOutcome(async::Future<void> future) { future.then({}, [](std::exception_ptr) {}); }

}  // namespace

WindowsAudioOutputControllerFactory::WindowsAudioOutputControllerFactory(Create create, QObject* parent)
    : QObject(parent), _create(std::move(create)) {}

WindowsAudioOutputControllerFactory::~WindowsAudioOutputControllerFactory() = default;

// The options stay in the closure and are passed on at each create(), so one factory can serve
// several calls in turn with the same settings.
WindowsAudioOutputControllerFactory* WindowsAudioOutputControllerFactory::withOptions(
    WindowsAudioOutputControllerOptions options, QObject* parent) {
    return new WindowsAudioOutputControllerFactory(
        [options = std::move(options)] { return std::make_unique<WindowsAudioOutputController>(options); }, parent);
}

// An empty function falls back to a controller with default options. An exception from either
// branch passes through to the caller; start() catches those derived from std::exception.
std::unique_ptr<WindowsAudioOutputController> WindowsAudioOutputControllerFactory::create() const {
    return _create ? _create() : std::make_unique<WindowsAudioOutputController>();
}

WindowsAudioOutputControlModel::WindowsAudioOutputControlModel(QObject* parent)
    : QObject(parent),
      _texts(windowsAudioOutputMenuTexts(localization::UiLanguage::instance().english())),
      _choices(std::make_unique<models::IdListModelOf<Choice>>(
          [](const Choice& choice) { return choice.id; },
          std::vector<models::IdListModelOf<Choice>::Role>{
              {"rowId", [](const Choice& c) { return QVariant(c.id); }},
              {"kind", [](const Choice& c) { return QVariant(kindName(c.kind)); }},
              {"label", [](const Choice& c) { return QVariant(c.label); }},
              {"deviceId", [](const Choice& c) { return QVariant(c.deviceId); }},
              {"glyph", [](const Choice& c) { return QVariant(c.glyph); }},
              {"selected", [](const Choice& c) { return QVariant(c.selected); }},
              {"dividerBefore", [](const Choice& c) { return QVariant(c.dividerBefore); }},
          })) {
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this, [this] {
        const auto texts = windowsAudioOutputMenuTexts(localization::UiLanguage::instance().english());
        if (!(texts == _texts)) {
            _texts = texts;
            emit textsChanged();
        }
        // Needed even when the fixed texts are equal, because the row labels and the status are
        // worded in the language too. _texts is replaced first, since rebuild() takes the button's
        // name and the enlarge hint from it.
        rebuild();
    });
    // Gives the view a status and the two default rows before componentComplete() starts a
    // controller.
    rebuild();
}

WindowsAudioOutputControlModel::~WindowsAudioOutputControlModel() { disposeController(); }

models::IdListModel* WindowsAudioOutputControlModel::choices() const { return _choices.get(); }

// Before the first start only the id is stored, so setting it during component creation does not
// create a controller early. Later, a different id replaces the controller and resets the menu.
void WindowsAudioOutputControlModel::setCallId(const QString& callId) {
    if (callId == _callId) return;
    _callId = callId;
    emit callIdChanged();
    if (!_started) return;
    // Another call is another control: nothing of the previous call's menu or controller stays.
    disposeController();
    // Must be false again, or start() below would return at once. The placement cleared further
    // down is published by the rebuild() at the end of start().
    _started = false;
    setMenuOpen(false);
    setDragStart(std::nullopt, std::nullopt);
    setSpaceUnavailable(false);
    _reconcileScheduled = false;
    _panelSize.reset();
    _panelOrigin.reset();
    _alignmentOffset = {};
    start();
}

// A factory set after the start leaves the running controller alone; it is used the next time a
// new call id leads to start().
void WindowsAudioOutputControlModel::setControllerFactory(WindowsAudioOutputControllerFactory* factory) {
    if (factory == _factory) return;
    _factory = factory;
    emit controllerFactoryChanged();
}

void WindowsAudioOutputControlModel::componentComplete() { start(); }

void WindowsAudioOutputControlModel::start() {
    if (_started) return;
    _started = true;
    try {
        _controller = _factory ? _factory->create() : std::make_unique<WindowsAudioOutputController>();
    } catch (const std::exception& error) {
        // Off Windows the controller refuses to exist; the control then stays in its first load.
        qWarning() << "calls: no audio output controller:" << error.what();
        _controller.reset();
    }
    if (_controller) {
        // Connected before initialize(), so that a state change made during that call already
        // reaches rebuild().
        connect(_controller.get(), &state::ControllerBase::stateChanged, this, &WindowsAudioOutputControlModel::rebuild);
        dropOutcome(_controller->initialize());
    }
    rebuild();
}

// The connection is cut before dispose(), so a state change during disposal cannot run rebuild()
// on a model that is being reset or destroyed. A second call does nothing.
void WindowsAudioOutputControlModel::disposeController() {
    if (!_controller) return;
    disconnect(_controller.get(), nullptr, this, nullptr);
    _controller->dispose();
    _controller.reset();
}

// Recomputes status, rows and placement from scratch. Without a controller a default state stands
// in, and both enabled flags are false. The status and the placement are compared with their old
// values first, so an unchanged one sends no signal.
void WindowsAudioOutputControlModel::rebuild() {
    const bool english = localization::UiLanguage::instance().english();
    const WindowsAudioOutputControllerState state = _controller ? _controller->state() : WindowsAudioOutputControllerState{};

    WindowsAudioOutputMenuStatus status;
    status.initialLoading = state.initialLoading;
    // The first load has its own flag, so a refresh that runs during it is not shown as a second
    // kind of progress.
    status.showsRefreshProgress = state.refreshInFlight && !state.initialLoading;
    status.mutationInFlight = state.mutationInFlight;
    // A running refresh leaves the choices usable, while a running mutation blocks both the
    // choices and another refresh.
    status.choicesEnabled = _controller && !state.initialLoading && !state.mutationInFlight;
    status.refreshEnabled = _controller && !state.initialLoading && !state.refreshInFlight && !state.mutationInFlight;
    status.hasQueryFailure = bool(state.queryFailure);
    status.hasEnumerationFailure = bool(state.enumerationFailure);
    status.hasMutationFailure = bool(state.mutationFailure);
    status.hasOutputs = !state.enumeratedOutputs.empty();
    status.currentOutputText = detail::authoritativeDescription(state, english);
    // With the menu closed and the system default confirmed, the English name reads "Open audio
    // output selection. System default".
    status.tileAccessibleName = (_menuOpen ? (english ? QStringLiteral("Close") : QStringLiteral("Fechar"))
                                           : (english ? QStringLiteral("Open") : QStringLiteral("Abrir"))) +
                                (english ? QStringLiteral(" audio output selection. ")
                                         : QString::fromUtf8(" seleção de saída de áudio. ")) +
                                status.currentOutputText;
    status.tileTooltip = _spaceUnavailable ? _texts.enlargeHint : status.currentOutputText;
    status.buttonAccessibleName = _menuOpen ? _texts.closePicker : _texts.openPicker;
    if (!(status == _status)) {
        _status = status;
        emit statusChanged();
    }

    // Only the confirmed state marks a row as selected, so a choice that is still in flight does
    // not move the mark.
    const auto confirmedIs = [&state](WindowsAudioOutputStateKind kind) {
        return state.authoritativeState && state.authoritativeState->kind() == kind;
    };
    const auto row = [](QString id, Choice::Kind kind, QString label, CallGlyphKind::Kind glyph, bool selected) {
        Choice choice;
        choice.id = std::move(id);
        choice.kind = kind;
        choice.label = std::move(label);
        choice.glyph = glyph;
        choice.selected = selected;
        return choice;
    };
    std::vector<Choice> rows;
    rows.push_back(row(QStringLiteral("windows-audio-output-select-default"), Choice::Kind::systemDefault,
                       detail::systemDefaultOutputText(english), CallGlyphKind::Monitor,
                       confirmedIs(WindowsAudioOutputStateKind::defaultDevice)));
    rows.push_back(row(QStringLiteral("windows-audio-output-select-communications-default"),
                       Choice::Kind::communicationsDefault, detail::communicationsDefaultOutputText(english),
                       CallGlyphKind::Headset, confirmedIs(WindowsAudioOutputStateKind::communicationsDefault)));
    for (std::size_t at = 0; at < state.enumeratedOutputs.size(); ++at) {
        const quorvel::MediaDeviceInfo& output = state.enumeratedOutputs[at];
        // The row id comes from the position in the list, not from the device, so after a new
        // enumeration the same id may stand for another output. The kind is tested before the
        // device id is read, because the confirmed state may be absent.
        Choice choice = row(QStringLiteral("windows-audio-output-select-explicit-") + QString::number(at),
                            Choice::Kind::explicitOutput, detail::outputLabel(output, int(at), english),
                            CallGlyphKind::Speaker,
                            confirmedIs(WindowsAudioOutputStateKind::explicitDevice) &&
                                state.authoritativeState->deviceId() == output.deviceId);
        choice.deviceId = output.deviceId;
        // The divider separates the two default rows from the first listed output.
        choice.dividerBefore = at == 0;
        rows.push_back(std::move(choice));
    }
    _choices->setItems(std::move(rows));

    // Until a placement exists, the size comes from the last viewport: 968 x 568 gives a width of
    // 320 and a height of 568, and a viewport 168 wide gives 168. Negative sizes become 0.
    setPlacement([this] {
        WindowsAudioOutputPanelPlacement placement;
        placement.placed = _panelSize.has_value();
        placement.origin = _panelOrigin.value_or(QPointF());
        placement.alignmentOffset = _alignmentOffset;
        if (_panelSize) {
            placement.width = _panelSize->width();
            placement.maxHeight = _panelSize->height();
        } else {
            // The window's own room, before any placement (the viewport is already 16 px inside).
            placement.width = std::clamp(_lastViewport.width(), 0.0, kAudioOutputMaximumPanelWidth);
            placement.maxHeight = std::max(0.0, _lastViewport.height());
        }
        return placement;
    }());
    // New rows or texts can change the panel's height, so an open menu has its place checked
    // again.
    requestReconcile();
}

// ---- the menu

void WindowsAudioOutputControlModel::toggleMenu(QRectF trigger, QRectF controls, QRectF viewport) {
    if (_menuOpen) {
        closeMenu();
        return;
    }
    if (!trigger.isValid()) return;
    _lastViewport = viewport;
    // Controls without a valid rectangle give no bounds, although the placement function would
    // accept their absence. The menu then stays closed and the tile shows the enlarge hint.
    const std::optional<QRectF> bounds = present(controls)
                                             ? windowsAudioOutputMenuBounds(trigger, present(controls), viewport)
                                             : std::nullopt;
    if (bounds) {
        _panelSize = bounds->size();
        _panelOrigin = bounds->topLeft();
        _alignmentOffset = bounds->topLeft() - trigger.topLeft();
    } else {
        _panelSize.reset();
        _panelOrigin.reset();
        _alignmentOffset = {};
    }
    // Both flags are set before either signal goes out, so a handler never sees the menu open and
    // the space unavailable together. The setters are bypassed because each would signal and
    // rebuild between the two changes.
    const bool wasUnavailable = _spaceUnavailable;
    _spaceUnavailable = !bounds;
    _menuOpen = bounds.has_value();
    if (wasUnavailable != _spaceUnavailable) emit spaceUnavailableChanged();
    if (_menuOpen) emit menuOpenChanged();
    rebuild();
}

void WindowsAudioOutputControlModel::closeMenu() {
    // Drops the drag's start points as well; otherwise updateDrag() could move the next opened
    // menu from the old ones.
    setDragStart(std::nullopt, std::nullopt);
    setMenuOpen(false);
}

void WindowsAudioOutputControlModel::setMenuOpen(bool open) {
    if (open == _menuOpen) return;
    _menuOpen = open;
    emit menuOpenChanged();
    rebuild();
}

void WindowsAudioOutputControlModel::setSpaceUnavailable(bool unavailable) {
    if (unavailable == _spaceUnavailable) return;
    _spaceUnavailable = unavailable;
    emit spaceUnavailableChanged();
    rebuild();
}

void WindowsAudioOutputControlModel::setPlacement(const WindowsAudioOutputPanelPlacement& placement) {
    if (placement == _placement) return;
    _placement = placement;
    emit placementChanged();
}

// Both points are set or cleared together. The signal goes out only when dragging begins or ends,
// not when the points are merely replaced.
void WindowsAudioOutputControlModel::setDragStart(std::optional<QPointF> pointer, std::optional<QPointF> panel) {
    const bool wasDragging = dragging();
    _dragPointerStart = pointer;
    _dragPanelStart = panel;
    if (wasDragging != dragging()) emit draggingChanged();
}

// ---- moving the panel

void WindowsAudioOutputControlModel::moveMenuBy(double dx, double dy, QRectF panel, QRectF trigger, QRectF controls,
                                                QRectF viewport) {
    if (!panel.isValid()) return;
    // Starts from the stored origin when there is one, so several key presses before the next
    // layout add up instead of each starting from the old measured position.
    moveMenuTo(_panelOrigin.value_or(panel.topLeft()) + QPointF(dx, dy), panel, trigger, controls, viewport);
}

bool WindowsAudioOutputControlModel::isDragKey(int key) const {
    return _menuOpen && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down);
}

bool WindowsAudioOutputControlModel::handleDragKey(int key, QRectF panel, QRectF trigger, QRectF controls,
                                                   QRectF viewport) {
    // Returning true means that the key was an arrow for an open menu, not that the panel moved:
    // at the edge of a band it may stay where it is.
    if (!isDragKey(key)) return false;
    const double step = kAudioOutputKeyStep;
    QPointF offset;
    switch (key) {
        case Qt::Key_Left: offset = {-step, 0}; break;
        case Qt::Key_Right: offset = {step, 0}; break;
        case Qt::Key_Up: offset = {0, -step}; break;
        case Qt::Key_Down: offset = {0, step}; break;
        default: return false;
    }
    moveMenuBy(offset.x(), offset.y(), panel, trigger, controls, viewport);
    return true;
}

void WindowsAudioOutputControlModel::startDrag(QPointF pointer, QRectF panel) {
    if (!_menuOpen || !panel.isValid()) return;
    setDragStart(pointer, panel.topLeft());
}

void WindowsAudioOutputControlModel::updateDrag(QPointF pointer, QRectF panel, QRectF trigger, QRectF controls,
                                                QRectF viewport) {
    if (!_dragPointerStart || !_dragPanelStart) return;
    // Measured from the start of the drag rather than from the last event, so clamping at a band's
    // edge builds up no error. With the pointer going from (100, 100) to (130, 90), a panel that
    // began at (300, 200) is wanted at (330, 190).
    moveMenuTo(*_dragPanelStart + (pointer - *_dragPointerStart), panel, trigger, controls, viewport);
}

void WindowsAudioOutputControlModel::endDrag() { setDragStart(std::nullopt, std::nullopt); }

void WindowsAudioOutputControlModel::requestReconcile() {
    // The flag joins all requests made before the next frame into one callback.
    if (!_menuOpen || _reconcileScheduled) return;
    _reconcileScheduled = true;
    // After the frame: the window, the controls and the panel have their new geometry by then.
    async::scheduleFrameCallback(this, [this] {
        // Cleared before the signal, so that a move made in response can ask for another check.
        // The menu may have closed since the request, hence the second test.
        _reconcileScheduled = false;
        if (_menuOpen && _panelOrigin) emit reconcileDue();
    });
}

// Asks for the origin the panel already has, so it moves only if the new geometry no longer allows
// that place.
void WindowsAudioOutputControlModel::reconcileAfterLayout(QRectF panel, QRectF trigger, QRectF controls,
                                                          QRectF viewport) {
    if (!_menuOpen || !_panelOrigin) return;
    moveMenuTo(*_panelOrigin, panel, trigger, controls, viewport);
}

void WindowsAudioOutputControlModel::moveMenuTo(QPointF desired, QRectF panel, QRectF trigger, QRectF controls,
                                                QRectF viewport) {
    if (!_menuOpen || !panel.isValid() || !trigger.isValid()) return;
    _lastViewport = viewport;
    const std::optional<QRectF> controlsRect = present(controls);
    // Without the controls' rectangle nothing can be kept clear of them, so the menu closes
    // instead of staying at a stale place. It also closes when no band holds the panel any more.
    if (!controlsRect) {
        closeMenu();
        return;
    }
    const std::optional<QRectF> bounds = windowsAudioOutputDragBounds(controlsRect, desired, panel.size(), viewport);
    if (!bounds) {
        closeMenu();
        return;
    }
    const QPointF alignment = bounds->topLeft() - trigger.topLeft();
    // Offsets that differ by (0.05, 0.05) are about 0.07 apart and count as equal; (0.08, 0.08) is
    // about 0.11 and does not. Returning without rebuild() is what ends the cycle of frame
    // callbacks.
    if (QLineF(alignment, _alignmentOffset).length() < kPlacementTolerance && _panelSize &&
        std::abs(_panelSize->width() - bounds->width()) < kPlacementTolerance &&
        std::abs(_panelSize->height() - bounds->height()) < kPlacementTolerance) {
        return;
    }
    _alignmentOffset = alignment;
    _panelOrigin = bounds->topLeft();
    _panelSize = bounds->size();
    rebuild();
}

QRectF WindowsAudioOutputControlModel::viewportFor(double windowWidth, double windowHeight) const {
    return windowsAudioOutputViewport(QSizeF(windowWidth, windowHeight));
}

// ---- refresh and selections

void WindowsAudioOutputControlModel::refresh() {
    // The flag is the one from the last rebuild(), so a call that arrives while the button is
    // disabled is ignored here as well.
    if (!_controller || !_status.refreshEnabled) return;
    dropOutcome(_controller->refresh());
}

void WindowsAudioOutputControlModel::choose(const QString& rowId) {
    if (!_controller || !_status.choicesEnabled) return;
    // The id is looked up in the current rows, and the device id is taken from the row found. An
    // id that matches no row does nothing.
    for (const Choice& choice : _choices->items()) {
        if (choice.id != rowId) continue;
        switch (choice.kind) {
            case Choice::Kind::systemDefault: dropOutcome(_controller->selectDefault()); break;
            case Choice::Kind::communicationsDefault: dropOutcome(_controller->selectCommunicationsDefault()); break;
            case Choice::Kind::explicitOutput: dropOutcome(_controller->selectExplicit(choice.deviceId)); break;
        }
        return;
    }
}

}  // namespace trivalo::calls
