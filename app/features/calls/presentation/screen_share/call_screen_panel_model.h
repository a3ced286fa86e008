/*
 * Declares the QML-facing model behind the screen-share controls of the call page. QML sets four
 * inputs (runtime, slot, showThumbnail and messenger) and binds to the derived read-only
 * properties, each with its own change signal. The derived values come from one source, the
 * runtime's facts, combined with the slot and the little state kept here. Invokable operations go
 * back to the runtime, whose changed signal then leads to the properties being published again.
 */
#pragma once

#include "core/models/property_changes.h"
#include "features/calls/presentation/controls/call_glyph_kind.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"
#include "features/calls/presentation/screen_share/call_screen_source_dialog_model.h"
#include "quorvel/video_renderer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::calls {

// The screen-share controls of one slot of the call page. Everything shown is read from the
// runtime on each of its changes; the panel itself only holds whether a selection runs, its own
// failure notice and the open source dialog.
class CallScreenPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(trivalo::calls::CallScreenPanelRuntime* runtime READ runtime WRITE setRuntime NOTIFY runtimeChanged)
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY slotChanged)
    Q_PROPERTY(bool showThumbnail READ showThumbnail WRITE setShowThumbnail NOTIFY showThumbnailChanged)
    // Where failures of the toolbar action are told; none: they are not shown.
    Q_PROPERTY(trivalo::navigation::Messenger* messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)

    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectingChanged)
    Q_PROPERTY(trivalo::calls::CallScreenSourceDialogModel* dialog READ dialog NOTIFY dialogChanged)

    // The toolbar action: its key ("" when there is none), texts, glyph and state.
    Q_PROPERTY(QString toolbarKey READ toolbarKey NOTIFY toolbarKeyChanged)
    Q_PROPERTY(QString toolbarLabel READ toolbarLabel NOTIFY toolbarLabelChanged)
    Q_PROPERTY(QString toolbarTooltip READ toolbarTooltip NOTIFY toolbarTooltipChanged)
    Q_PROPERTY(int toolbarGlyph READ toolbarGlyph NOTIFY toolbarGlyphChanged)
    Q_PROPERTY(bool toolbarHighlighted READ toolbarHighlighted NOTIFY toolbarHighlightedChanged)
    Q_PROPERTY(bool toolbarEnabled READ toolbarEnabled NOTIFY toolbarEnabledChanged)

    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool thumbnailShown READ thumbnailShown NOTIFY thumbnailShownChanged)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* renderer READ renderer NOTIFY rendererChanged)

    Q_PROPERTY(bool shareShown READ shareShown NOTIFY shareShownChanged)
    Q_PROPERTY(bool answerShown READ answerShown NOTIFY answerShownChanged)
    Q_PROPERTY(bool declineEnabled READ declineEnabled NOTIFY declineEnabledChanged)
    Q_PROPERTY(bool acceptEnabled READ acceptEnabled NOTIFY acceptEnabledChanged)
    Q_PROPERTY(bool stopShown READ stopShown NOTIFY stopShownChanged)
    Q_PROPERTY(QString stopLabel READ stopLabel NOTIFY stopLabelChanged)
    Q_PROPERTY(bool stopProminent READ stopProminent NOTIFY stopProminentChanged)
    Q_PROPERTY(bool collapseShown READ collapseShown NOTIFY collapseShownChanged)
    Q_PROPERTY(bool refreshShown READ refreshShown NOTIFY refreshShownChanged)

public:
    explicit CallScreenPanelModel(QObject* parent = nullptr);
    ~CallScreenPanelModel() override;

    // Whether the call page's toolbar should hold this call's action.
    static bool hasToolbarAction(const CallScreenPanelFacts& facts);

    CallScreenPanelRuntime* runtime() const { return _runtime; }
    void setRuntime(CallScreenPanelRuntime* runtime);
    // Holds a CallScreenPanelSlot value as a plain int without a range check. A value other than
    // Toolbar or Full behaves like Details, because the code compares with those two alone.
    int slot() const { return _slot; }
    void setSlot(int slot);
    bool showThumbnail() const { return _showThumbnail; }
    void setShowThumbnail(bool show);
    navigation::Messenger* messenger() const;
    void setMessenger(navigation::Messenger* messenger);

    // The common gate: a controller is presented and its consent is active. While it is false, the
    // toolbar key and the notice are empty and the Shown properties are false.
    bool drawn() const;
    bool selecting() const { return _selecting; }
    // Null except while a selection runs.
    CallScreenSourceDialogModel* dialog() const { return _dialog; }

    QString toolbarKey() const;
    // The label, tooltip and glyph do not check drawn() or the slot; toolbarKey() tells whether
    // there is an action at all.
    QString toolbarLabel() const;
    QString toolbarTooltip() const;
    int toolbarGlyph() const;
    bool toolbarHighlighted() const;
    bool toolbarEnabled() const;

    QString notice() const;
    bool thumbnailShown() const;
    quorvel::RTCVideoRenderer* renderer() const;

    bool shareShown() const;
    bool answerShown() const;
    bool declineEnabled() const;
    bool acceptEnabled() const;
    bool stopShown() const;
    QString stopLabel() const;
    bool stopProminent() const;
    bool collapseShown() const;
    bool refreshShown() const;

    // The toolbar action: stop while the share can be stopped, else open the source dialog.
    Q_INVOKABLE void pressToolbar();
    // Opens the source dialog and requests the chosen source.
    Q_INVOKABLE void select();
    // Like accept, stop and refresh, returns without waiting for the result and does nothing
    // without a runtime. A failure appears later as a notice or a snack bar, not as an exception
    // to the caller.
    Q_INVOKABLE void decline();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void refresh();
    // Collapse and enlarge switch directly between the call and the shared screen in the runtime,
    // so they leave the failure notice alone.
    Q_INVOKABLE void collapse();
    Q_INVOKABLE void enlarge();

signals:
    // The model's methods emit none of these by name; they call _changes.publish() after changing
    // state.
    void runtimeChanged();
    void slotChanged();
    void showThumbnailChanged();
    void messengerChanged();
    void drawnChanged();
    void selectingChanged();
    void dialogChanged();
    void toolbarKeyChanged();
    void toolbarLabelChanged();
    void toolbarTooltipChanged();
    void toolbarGlyphChanged();
    void toolbarHighlightedChanged();
    void toolbarEnabledChanged();
    void noticeChanged();
    void thumbnailShownChanged();
    void rendererChanged();
    void shareShownChanged();
    void answerShownChanged();
    void declineEnabledChanged();
    void acceptEnabledChanged();
    void stopShownChanged();
    void stopLabelChanged();
    void stopProminentChanged();
    void collapseShownChanged();
    void refreshShownChanged();

private:
    using Operation = std::function<QCoro::Task<void>(CallScreenPanelRuntime&)>;

    // Returns a copy, so a getter that combines several facts takes it once and judges them all at
    // the same moment.
    CallScreenPanelFacts facts() const;
    CallScreenPanelStatus status() const;
    bool canOffer() const;
    // False once the invitation has expired, even if the held status is still Pending, because it
    // asks status() and not the raw facts.
    bool pending() const { return status() == CallScreenPanelStatus::Pending; }
    bool answering() const;
    // Receives the runtime and controller as they were when the dialog opened and compares them
    // with the present ones. An empty selection just ends the selecting state.
    void chosen(std::optional<CallScreenCaptureSelection> selection, QPointer<CallScreenPanelRuntime> runtime,
                std::uint64_t controller);
    // Static, with the panel passed as a QPointer, so that the coroutine can outlive the panel and
    // notice that it is gone.
    static QCoro::Task<void> run(QPointer<CallScreenPanelModel> self, QPointer<CallScreenPanelRuntime> runtime,
                                 Operation operation);

    // Not owned; the pointer becomes null when the runtime is destroyed, and the getters then fall
    // back to default facts.
    QPointer<CallScreenPanelRuntime> _runtime;
    // Kept so that setRuntime() can drop exactly this connection when the runtime is replaced.
    QMetaObject::Connection _runtimeChanges;
    int _slot = CallScreenPanelSlot::Full;
    bool _showThumbnail = false;
    QPointer<navigation::Messenger> _messenger;
    // True from select() until chosen(); guards against a second dialog.
    bool _selecting = false;
    // Failure text of the last operation in the Details or Full slot. It stays until the next
    // operation starts in run().
    QString _ownNotice;
    // The dialog is a child of the panel, so it goes with the panel if it never finishes;
    // otherwise it is deleted after its finished signal.
    QPointer<CallScreenSourceDialogModel> _dialog;
    // Bound to this object and declared last, so it is constructed after the state above and
    // destroyed before it.
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
