#pragma once

#include "core/models/id_list_model.h"
#include "features/calls/presentation/audio_output_menu/audio_output_menu_texts.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

// Declared only: the controller's header does not pass through moc (its platform names include
// one that moc's predefined macros replace).
class WindowsAudioOutputController;
struct WindowsAudioOutputControllerOptions;

// Makes the controller an audio-output control owns. The control's default (no factory) is the
// real controller with every default, over the engine; tests hand in one over fakes.
class WindowsAudioOutputControllerFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++")

public:
    using Create = std::function<std::unique_ptr<WindowsAudioOutputController>()>;
    explicit WindowsAudioOutputControllerFactory(Create create, QObject* parent = nullptr);
    ~WindowsAudioOutputControllerFactory() override;
    // A controller with these options (a fresh copy for each control).
    static WindowsAudioOutputControllerFactory* withOptions(WindowsAudioOutputControllerOptions options,
                                                            QObject* parent = nullptr);

    // May throw what the controller's constructor throws.
    std::unique_ptr<WindowsAudioOutputController> create() const;

private:
    Create _create;
};

// Where the panel stands. `placed` is false until an open found room; the width and maximum
// height are then the window's own (the panel is not shown without a placement anyway).
class WindowsAudioOutputPanelPlacement {
    Q_GADGET
    QML_VALUE_TYPE(windowsAudioOutputPanelPlacement)
    Q_PROPERTY(bool placed MEMBER placed CONSTANT)
    // The panel's top-left corner in window coordinates.
    Q_PROPERTY(QPointF origin MEMBER origin CONSTANT)
    // The origin minus the trigger's top-left corner.
    Q_PROPERTY(QPointF alignmentOffset MEMBER alignmentOffset CONSTANT)
    Q_PROPERTY(double width MEMBER width CONSTANT)
    Q_PROPERTY(double maxHeight MEMBER maxHeight CONSTANT)

public:
    bool placed = false;
    QPointF origin;
    QPointF alignmentOffset;
    double width = 0;
    double maxHeight = 0;

    friend bool operator==(const WindowsAudioOutputPanelPlacement&, const WindowsAudioOutputPanelPlacement&) = default;
};

// What the trigger and the panel show of the controller's state and of the menu.
class WindowsAudioOutputMenuStatus {
    Q_GADGET
    QML_VALUE_TYPE(windowsAudioOutputMenuStatus)
    Q_PROPERTY(bool initialLoading MEMBER initialLoading CONSTANT)
    // A refresh after the first load (the linear progress bar).
    Q_PROPERTY(bool showsRefreshProgress MEMBER showsRefreshProgress CONSTANT)
    Q_PROPERTY(bool mutationInFlight MEMBER mutationInFlight CONSTANT)
    Q_PROPERTY(bool choicesEnabled MEMBER choicesEnabled CONSTANT)
    Q_PROPERTY(bool refreshEnabled MEMBER refreshEnabled CONSTANT)
    Q_PROPERTY(bool hasQueryFailure MEMBER hasQueryFailure CONSTANT)
    Q_PROPERTY(bool hasEnumerationFailure MEMBER hasEnumerationFailure CONSTANT)
    Q_PROPERTY(bool hasMutationFailure MEMBER hasMutationFailure CONSTANT)
    // At least one listed output: the divider above them shows.
    Q_PROPERTY(bool hasOutputs MEMBER hasOutputs CONSTANT)
    // The confirmed output in words.
    Q_PROPERTY(QString currentOutputText MEMBER currentOutputText CONSTANT)
    // The toolbar tile's accessibility label and tooltip.
    Q_PROPERTY(QString tileAccessibleName MEMBER tileAccessibleName CONSTANT)
    Q_PROPERTY(QString tileTooltip MEMBER tileTooltip CONSTANT)
    // The circular button's accessibility label.
    Q_PROPERTY(QString buttonAccessibleName MEMBER buttonAccessibleName CONSTANT)

public:
    bool initialLoading = true;
    bool showsRefreshProgress = false;
    bool mutationInFlight = false;
    bool choicesEnabled = false;
    bool refreshEnabled = false;
    bool hasQueryFailure = false;
    bool hasEnumerationFailure = false;
    bool hasMutationFailure = false;
    bool hasOutputs = false;
    QString currentOutputText;
    QString tileAccessibleName;
    QString tileTooltip;
    QString buttonAccessibleName;

    friend bool operator==(const WindowsAudioOutputMenuStatus&, const WindowsAudioOutputMenuStatus&) = default;
};

// One choice row of the panel.
struct WindowsAudioOutputChoice {
    enum class Kind { systemDefault, communicationsDefault, explicitOutput };
    // Also the row's view key: "windows-audio-output-select-default", "…-select-communications-default",
    // "…-select-explicit-" and the output's place from 0.
    QString id;
    Kind kind = Kind::systemDefault;
    QString label;
    QString deviceId;  // explicit outputs only
    // A CallGlyphKind: Monitor, Headset or Speaker.
    int glyph = 0;
    bool selected = false;
    // The first listed output: a divider stands above it.
    bool dividerBefore = false;

    friend bool operator==(const WindowsAudioOutputChoice&, const WindowsAudioOutputChoice&) = default;
};

// The view-model of one call's audio-output control: it owns the control's controller from its
// start to its disposal (a new call id gets a new one), shows what the controller publishes, runs
// its selections, and places the panel beside the call controls, never over them.
//
// Geometry arrives with each call, in window coordinates, measured by the view at that moment: a
// rectangle that is not valid (no positive width and height) is absent (a trigger or panel not laid
// out, controls not laid out).
class WindowsAudioOutputControlModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The call the control belongs to; another call id disposes the controller and starts anew.
    Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callIdChanged)
    // Read when the controller is made; null makes the real one.
    Q_PROPERTY(trivalo::calls::WindowsAudioOutputControllerFactory* controllerFactory READ controllerFactory WRITE
                   setControllerFactory NOTIFY controllerFactoryChanged)
    Q_PROPERTY(trivalo::calls::WindowsAudioOutputMenuTexts texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(trivalo::calls::WindowsAudioOutputMenuStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(trivalo::calls::WindowsAudioOutputPanelPlacement placement READ placement NOTIFY placementChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)
    // The last open found no room beside the controls.
    Q_PROPERTY(bool spaceUnavailable READ spaceUnavailable NOTIFY spaceUnavailableChanged)
    // A drag of the title bar is under way.
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    // Roles: rowId, kind ("default", "communicationsDefault", "explicit"), label, deviceId, glyph,
    // selected, dividerBefore.
    Q_PROPERTY(trivalo::models::IdListModel* choices READ choices CONSTANT)

public:
    explicit WindowsAudioOutputControlModel(QObject* parent = nullptr);
    ~WindowsAudioOutputControlModel() override;

    QString callId() const { return _callId; }
    void setCallId(const QString& callId);
    WindowsAudioOutputControllerFactory* controllerFactory() const { return _factory; }
    void setControllerFactory(WindowsAudioOutputControllerFactory* factory);
    WindowsAudioOutputMenuTexts texts() const { return _texts; }
    WindowsAudioOutputMenuStatus status() const { return _status; }
    WindowsAudioOutputPanelPlacement placement() const { return _placement; }
    bool menuOpen() const { return _menuOpen; }
    bool spaceUnavailable() const { return _spaceUnavailable; }
    bool dragging() const { return _dragPointerStart.has_value(); }
    models::IdListModel* choices() const;

    // Makes and initializes the controller (once; QML does it when the control is complete).
    void start();
    // The controller, once started (none when its constructor refused).
    WindowsAudioOutputController* controller() const { return _controller.get(); }

    // Closes an open menu; otherwise places the panel and opens it when there is room.
    Q_INVOKABLE void toggleMenu(QRectF trigger, QRectF controls, QRectF viewport);
    // Also what the panel's own dismissal calls.
    Q_INVOKABLE void closeMenu();
    Q_INVOKABLE void moveMenuBy(double dx, double dy, QRectF panel, QRectF trigger, QRectF controls,
                                QRectF viewport);
    // An arrow key moves the panel one step and is consumed; any other key is not.
    Q_INVOKABLE bool isDragKey(int key) const;
    Q_INVOKABLE bool handleDragKey(int key, QRectF panel, QRectF trigger, QRectF controls, QRectF viewport);
    Q_INVOKABLE void startDrag(QPointF pointer, QRectF panel);
    Q_INVOKABLE void updateDrag(QPointF pointer, QRectF panel, QRectF trigger, QRectF controls, QRectF viewport);
    Q_INVOKABLE void endDrag();
    // After a layout change (and after every change of what the control shows): while open, asks
    // for one reconcileDue after the next frame (one pending at a time).
    Q_INVOKABLE void requestReconcile();
    // Keeps the open panel inside the free bands, or closes it when none holds it any more.
    Q_INVOKABLE void reconcileAfterLayout(QRectF panel, QRectF trigger, QRectF controls, QRectF viewport);

    // The viewport of a window of this size: its area 16 px inside each edge.
    Q_INVOKABLE QRectF viewportFor(double windowWidth, double windowHeight) const;

    Q_INVOKABLE void refresh();
    // Runs the selection of that row (ignored while choices are disabled or for an unknown row).
    Q_INVOKABLE void choose(const QString& rowId);

    // QQmlParserStatus
    void classBegin() override {}
    void componentComplete() override;

signals:
    void callIdChanged();
    void controllerFactoryChanged();
    void textsChanged();
    void statusChanged();
    void placementChanged();
    void menuOpenChanged();
    void spaceUnavailableChanged();
    void draggingChanged();
    // The view answers with reconcileAfterLayout and the geometry of that moment.
    void reconcileDue();

private:
    void moveMenuTo(QPointF desired, QRectF panel, QRectF trigger, QRectF controls, QRectF viewport);
    void setMenuOpen(bool open);
    void setSpaceUnavailable(bool unavailable);
    void setPlacement(const WindowsAudioOutputPanelPlacement& placement);
    void setDragStart(std::optional<QPointF> pointer, std::optional<QPointF> panel);
    void disposeController();
    void rebuild();

    QString _callId;
    // Not owned: the view or the test that hands it in keeps it.
    QPointer<WindowsAudioOutputControllerFactory> _factory;
    std::unique_ptr<WindowsAudioOutputController> _controller;
    bool _started = false;

    WindowsAudioOutputMenuTexts _texts;
    WindowsAudioOutputMenuStatus _status;
    WindowsAudioOutputPanelPlacement _placement;
    std::unique_ptr<models::IdListModelOf<WindowsAudioOutputChoice>> _choices;

    bool _menuOpen = false;
    bool _spaceUnavailable = false;
    bool _reconcileScheduled = false;
    std::optional<QSizeF> _panelSize;
    std::optional<QPointF> _panelOrigin;
    QPointF _alignmentOffset;
    QRectF _lastViewport;
    std::optional<QPointF> _dragPointerStart;
    std::optional<QPointF> _dragPanelStart;
};

}  // namespace trivalo::calls
