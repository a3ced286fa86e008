#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// One check row of the destination sheet.
struct ForwardDestinationRow {
    QString conversationId;
    QString title;
    bool checked = false;
    friend bool operator==(const ForwardDestinationRow&, const ForwardDestinationRow&) = default;
};

// The sheet that asks where selected messages go: one check row per offered conversation, any
// number of them, answered with the chosen ids in the order they were ticked, or none when it
// was cancelled or dismissed.
class ForwardDestinationsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chat page owns its forward sheet")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY confirmEnabledChanged)
    Q_PROPERTY(trivalo::models::IdListModel* destinations READ destinations CONSTANT)

public:
    explicit ForwardDestinationsModel(QObject* parent = nullptr);
    ~ForwardDestinationsModel() override;

    // Opens the sheet over `offered` with nothing chosen. A sheet still open is dismissed first.
    async::Future<std::optional<QStringList>> ask(const QList<Conversation>& offered);

    bool open() const { return _pending.has_value(); }
    bool confirmEnabled() const { return open() && !_chosen.isEmpty(); }
    models::IdListModel* destinations() const;
    const std::vector<ForwardDestinationRow>& rows() const;
    const QStringList& chosen() const { return _chosen; }

    // A check row: ticking adds the id at the end of the choice, unticking removes it.
    Q_INVOKABLE void toggle(const QString& conversationId);
    // "Encaminhar": closes with the chosen ids, only while something is chosen.
    Q_INVOKABLE void confirm();
    // "Cancelar", escape, a press outside.
    Q_INVOKABLE void dismiss();

signals:
    void openChanged();
    void confirmEnabledChanged();

private:
    void showRows();
    void answer(std::optional<QStringList> chosen);

    QList<Conversation> _offered;
    QStringList _chosen;
    std::unique_ptr<models::IdListModelOf<ForwardDestinationRow>> _rows;
    std::optional<async::Completer<std::optional<QStringList>>> _pending;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
