#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/contacts/data/contact_directory.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Messenger;
class Navigator;
}  // namespace trivalo::navigation
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::contacts {

// One loaded contact as the picker lists it. `folded` is the lower-cased name, kept so that a
// keystroke compares texts without folding every name again.
struct PickerRow {
    QString id;
    QString name;
    QString folded;
    bool checked = false;

    friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

// The loaded contacts whose folded name holds the query, in loading order.
class PickerFilter final : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the privacy picker")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit PickerFilter(const models::IdListModelOf<PickerRow>& rows, QObject* parent = nullptr);

    int count() const { return rowCount(); }
    // Already trimmed and lower-cased.
    void setQuery(const QString& query);

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const models::IdListModelOf<PickerRow>& _rows;
    QString _query;
};

// How the picker reaches the world: the session's directory (none while signed out), the way
// out with the chosen ids (none for the back action) and the snack bars.
struct PickerSteps {
    std::function<std::shared_ptr<ContactDirectory>()> currentDirectory;
    std::function<void(std::optional<QStringList>)> close;
    QPointer<navigation::Messenger> messenger;
};

// The page on which the user chooses, among their own contacts, whom a privacy rule covers. It
// loads the whole contact list page by page from the directory it first read, and keeps at most
// 500 chosen ids; ids it was given stay chosen (and counted) even when never loaded.
class PrivacyContactPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by pickPrivacyContacts")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(trivalo::contacts::PickerFilter* contacts READ contacts CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY canApplyChanged)
    Q_PROPERTY(bool showsNoMatch READ showsNoMatch NOTIFY showsNoMatchChanged)
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY sessionEndedChanged)

public:
    static constexpr int maxSelected = 500;

    PrivacyContactPickerModel(QString title, QStringList chosen, PickerSteps steps, QObject* parent = nullptr);
    ~PrivacyContactPickerModel() override;

    QString title() const { return _title; }
    PickerFilter* contacts() const { return _filter.get(); }
    const models::IdListModelOf<PickerRow>& loaded() const { return *_rows; }
    // In the order of choice.
    QStringList selected() const { return _selected; }
    int selectedCount() const { return int(_selected.size()); }
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    bool canApply() const { return !_loading && !_failed; }
    bool showsNoMatch() const;
    // The directory in use is no longer the session's, or its session ended.
    bool sessionEnded() const { return _sessionEnded; }
    std::optional<QString> cursor() const { return _cursor; }

    // The view's first frame: the first load starts.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void select(const QString& id, bool chosen);
    Q_INVOKABLE bool isSelected(const QString& id) const { return _chosen.contains(id); }
    Q_INVOKABLE void clear();
    // Loads again from the page that failed; nothing while a load runs.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void apply();
    Q_INVOKABLE void back();
    // Whoever follows the session calls this when it opens or closes.
    void sessionMayHaveChanged();

    // One load, from the held cursor to the last page or the first failure.
    QCoro::Task<void> load();

signals:
    void selectedCountChanged();
    void loadingChanged();
    void failedChanged();
    void canApplyChanged();
    void showsNoMatchChanged();
    void sessionEndedChanged();

private:
    static QCoro::Task<void> loadBody(QPointer<PrivacyContactPickerModel> self);
    void take(const QList<Contact>& contacts);
    void publishRows();
    void setSelected(QStringList next);

    QString _title;
    PickerSteps _steps;
    std::unique_ptr<models::IdListModelOf<PickerRow>> _rows;
    std::unique_ptr<PickerFilter> _filter;
    std::shared_ptr<ContactDirectory> _directory;
    bool _directoryRead = false;
    std::vector<PickerRow> _loaded;
    QHash<QString, int> _loadedAt;
    QStringList _selected;
    QSet<QString> _chosen;
    std::optional<QString> _cursor;
    bool _sessionEnded = false;
    bool _started = false;
    bool _loading = true;
    bool _failed = false;
    models::PropertyChanges _changes{*this};
};

// Pushes the picker with `title` (a Portuguese text of the table) over the open session's
// directory; completes with the chosen ids when the user applies, none when they go back.
QCoro::Task<std::optional<QStringList>> pickPrivacyContacts(state::ProviderContainer& container,
                                                            navigation::Navigator& navigator,
                                                            navigation::Messenger* messenger, QString title,
                                                            QStringList chosen);

}  // namespace trivalo::contacts
