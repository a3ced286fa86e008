#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace trivalo::calls {

// The source dialog: the catalogue's sources (asked once, when the dialog opens), the selected
// one and the system-audio choice. It ends once, with a copy of the selected source or with
// nothing.
class CallScreenSourceDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen-share panel")
    Q_PROPERTY(Listing listing READ listing NOTIFY listingChanged)
    // Rows: sourceId, label, kind, glyph (a CallGlyphKind), subtitle, selected.
    Q_PROPERTY(trivalo::models::IdListModel* sources READ sources CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(bool includeSystemAudio READ includeSystemAudio WRITE setIncludeSystemAudio NOTIFY includeSystemAudioChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
    Q_PROPERTY(QString audioNote READ audioNote NOTIFY audioNoteChanged)

public:
    enum Listing { Loading, Failed, Empty, Listed };
    Q_ENUM(Listing)

    // Starts listing right away; `runtime` may go first, which counts as a failed listing.
    explicit CallScreenSourceDialogModel(CallScreenPanelRuntime* runtime, QObject* parent = nullptr);
    ~CallScreenSourceDialogModel() override;

    Listing listing() const { return _listing; }
    models::IdListModel* sources() const { return _sources; }
    QString selectedId() const { return _selected ? _selected->id : QString(); }
    bool includeSystemAudio() const { return _includeSystemAudio; }
    void setIncludeSystemAudio(bool include);
    bool canConfirm() const { return _selected.has_value() && !_ended; }
    QString audioNote() const;

    // Selects the row of this source id (an unknown id selects nothing new).
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void listingChanged();
    void selectedIdChanged();
    void includeSystemAudioChanged();
    void canConfirmChanged();
    void audioNoteChanged();
    // Once: the chosen source, or none when the dialog was cancelled.
    void finished(std::optional<trivalo::calls::CallScreenCaptureSelection> selection);

private:
    static QCoro::Task<void> list(QPointer<CallScreenSourceDialogModel> self, QPointer<CallScreenPanelRuntime> runtime);
    void showRows();
    void end(std::optional<CallScreenCaptureSelection> selection);

    Listing _listing = Loading;
    struct Row {
        CallScreenCaptureSelection source;
        bool selected = false;
    };
    std::vector<CallScreenCaptureSelection> _listed;
    models::IdListModelOf<Row>* _sources = nullptr;
    std::optional<CallScreenCaptureSelection> _selected;
    bool _includeSystemAudio = false;
    bool _ended = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(std::optional<trivalo::calls::CallScreenCaptureSelection>)
