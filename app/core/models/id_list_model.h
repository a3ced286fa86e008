#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <concepts>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace trivalo::models {

// The row changes that turn one list of ids into another, in the order they must be applied:
// removals (bottom first), then moves, then insertions (top first). Rows are positions at the
// moment the change is applied. Moves keep the longest run of items that are already in order
// and move only the others, each right after the item that precedes it in the new list. When
// many would move (a new sort), those leave and come back with the new rows instead, in blocks.
struct ListChange {
    enum class Kind { remove, move, insert };
    Kind kind = Kind::remove;
    int first = 0;   // remove/insert: first row; move: the row that moves
    int last = 0;    // remove/insert: last row; move: same as first
    int before = 0;  // move: the row it is put before, counted before the move
    friend bool operator==(const ListChange&, const ListChange&) = default;
};

// `next` must hold each id once.
std::vector<ListChange> planListChanges(const QList<QString>& current, const QList<QString>& next);

// The one move that turns `current` into `next`, when one row moving is all that differs (a
// conversation that rises to the top with a new message); none otherwise. Found by comparing ids
// in order, without looking any up.
std::optional<ListChange> singleListMove(const QList<QString>& current, const QList<QString>& next);

// A list whose rows are known by id. A new list is applied as removals, moves, insertions and
// dataChanged (only the roles whose value changed), never as a reset, so views keep their
// delegates, scroll position and current item. `currentIndex` follows the current item's id
// through every change and becomes -1 when that item leaves.
//
// QML sees every list as this type; the rows come from IdListModelOf<Item>.
class IdListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a view-model in C++")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString currentId READ currentId NOTIFY currentIdChanged)

public:
    int count() const { return rowCount(); }
    int currentIndex() const { return _currentIndex; }
    // An index outside the list makes nothing current.
    void setCurrentIndex(int index);
    QString currentId() const { return _currentId; }
    // False, and nothing current, when no row has this id.
    bool setCurrentId(const QString& id);

    virtual QString idAt(int row) const = 0;
    // -1 when no row has this id.
    int indexOf(const QString& id) const;
    bool containsId(const QString& id) const { return _idSet.contains(id); }

signals:
    void countChanged();
    void currentIndexChanged();
    void currentIdChanged();

protected:
    using QAbstractListModel::QAbstractListModel;

    // The rows that keep their id at the top and at the bottom, apart.
    struct KeptEnds {
        qsizetype head = 0;
        qsizetype tail = 0;
    };
    static KeptEnds keptEnds(const QList<QString>& current, const QList<QString>& next);
    // Whether an id comes twice in `next`. The current ids are each there once, so the rows at
    // either end that keep their id are apart and only the changed middle is looked up: on a
    // long list with one new row, hashing every id cost more than the rest of the update.
    // `middle` gets the ids of next's middle.
    static bool repeatsAnId(const QList<QString>& current, const QSet<QString>& currentSet,
                            const QList<QString>& next, KeptEnds ends, QSet<QString>& middle);
    // The ids of the rows, once a list was applied: `ends` were kept from the previous ids and
    // `middle` holds the others.
    void keepIds(QList<QString> next, KeptEnds ends, QSet<QString> middle);

    // After a list was applied: the current index moves with its id, the count is announced.
    void settle(int previousCount);

    // One row came in, left, or took another id: the ids and the current row follow without a
    // look at the other rows.
    void noteInserted(int row, const QString& id);
    void noteRemoved(int row);
    void noteRenamed(int row, const QString& id);
    void noteMoved(int from, int to);

    // The rows' ids in order, and as a set.
    QList<QString> _ids;
    QSet<QString> _idSet;

private:
    void makeCurrent(int index, QString id);

    int _currentIndex = -1;
    QString _currentId;
};

// The rows of one item type. `idOf` names each item; each role reads one value of an item (roles
// are numbered from Qt::UserRole + 1 in the order given).
template <typename Item>
class IdListModelOf final : public IdListModel {
public:
    using IdOf = std::function<QString(const Item&)>;
    struct Role {
        QByteArray name;
        std::function<QVariant(const Item&)> read;
    };

    IdListModelOf(IdOf idOf, std::vector<Role> roles, QObject* parent = nullptr)
        : IdListModel(parent), _idOf(std::move(idOf)), _roles(std::move(roles)) {}

    const std::vector<Item>& items() const { return _items; }

    // Applies `next` (see IdListModel). An id seen earlier in `next` is dropped with its item, so
    // the first item of each id wins; answers how many were dropped.
    int setItems(std::vector<Item> next) {
        QList<QString> wantedIds;
        wantedIds.reserve(qsizetype(next.size()));
        for (const Item& item : next) wantedIds.append(_idOf(item));
        const KeptEnds ends = keptEnds(_ids, wantedIds);
        // A row that only moved leaves the same ids: none needs looking up.
        const std::optional<ListChange> move = singleListMove(_ids, wantedIds);
        int dropped = 0;
        QSet<QString> middleIds;
        if (!move && repeatsAnId(_ids, _idSet, wantedIds, ends, middleIds)) {
            QList<QString> firstIds;
            QSet<QString> seen;
            firstIds.reserve(wantedIds.size());
            seen.reserve(wantedIds.size());
            // The items that are kept are closed up in place.
            std::size_t kept = 0;
            for (std::size_t at = 0; at < next.size(); ++at) {
                const QString& id = wantedIds[qsizetype(at)];
                if (seen.contains(id)) {
                    ++dropped;
                    continue;
                }
                seen.insert(id);
                firstIds.append(id);
                if (kept != at) next[kept] = std::move(next[at]);
                ++kept;
            }
            next.erase(next.begin() + std::ptrdiff_t(kept), next.end());
            wantedIds = std::move(firstIds);
            middleIds = std::move(seen);
        }
        std::vector<Item>& wanted = next;
        const int previousCount = int(_items.size());
        const QList<QString>& currentIds = _ids;

        // The rows inserted below: views read all of their roles anyway.
        std::vector<char> inserted;
        for (const ListChange& change : move ? std::vector<ListChange>{*move} : planListChanges(currentIds, wantedIds)) {
            switch (change.kind) {
            case ListChange::Kind::remove:
                beginRemoveRows({}, change.first, change.last);
                _items.erase(_items.begin() + change.first, _items.begin() + change.last + 1);
                endRemoveRows();
                break;
            case ListChange::Kind::move: {
                beginMoveRows({}, change.first, change.first, {}, change.before);
                // Only the rows between the two places shift, by one.
                const int from = change.first;
                const int to = change.before > from ? change.before - 1 : change.before;
                Item moving = std::move(_items[from]);
                if (to < from) {
                    std::move_backward(_items.begin() + to, _items.begin() + from, _items.begin() + from + 1);
                } else {
                    std::move(_items.begin() + from + 1, _items.begin() + to + 1, _items.begin() + from);
                }
                _items[to] = std::move(moving);
                endMoveRows();
                break;
            }
            case ListChange::Kind::insert:
                beginInsertRows({}, change.first, change.last);
                // One block at once: the rows below shift once, not once per new row.
                _items.insert(_items.begin() + change.first, std::make_move_iterator(wanted.begin() + change.first),
                              std::make_move_iterator(wanted.begin() + change.last + 1));
                endInsertRows();
                inserted.resize(wanted.size(), 0);
                std::fill(inserted.begin() + change.first, inserted.begin() + change.last + 1, 1);
                break;
            }
        }

        // Every row now has its final id; the kept ones still hold their old values.
        for (int row = 0; row < int(_items.size()); ++row) {
            if (!inserted.empty() && inserted[std::size_t(row)]) continue;
            update(row, std::move(wanted[std::size_t(row)]));
        }
        if (move) {
            _ids = std::move(wantedIds);
        } else {
            keepIds(std::move(wantedIds), dropped > 0 ? KeptEnds{} : ends, std::move(middleIds));
        }
        settle(previousCount);
        return dropped;
    }

    // One item put in at `row` (0 to the count), taken out, or put in place of the one there
    // (dataChanged with the roles whose value changed, nothing when none did): one row change,
    // for a list that knows what changed and must not pay for comparing every row. A row outside
    // the list, or an id another row holds, is refused: false, and nothing changes.
    bool insertItem(int row, Item item) {
        const QString id = _idOf(item);
        if (row < 0 || row > int(_items.size()) || _idSet.contains(id)) return false;
        beginInsertRows({}, row, row);
        _items.insert(_items.begin() + row, std::move(item));
        endInsertRows();
        noteInserted(row, id);
        emit countChanged();
        return true;
    }

    bool removeItem(int row) {
        if (row < 0 || row >= int(_items.size())) return false;
        beginRemoveRows({}, row, row);
        _items.erase(_items.begin() + row);
        endRemoveRows();
        noteRemoved(row);
        emit countChanged();
        return true;
    }

    // The item at `from` moved to `to` (its row once moved), every other keeping its order: one
    // rowsMoved. A row outside the list is refused.
    bool moveItem(int from, int to) {
        const int size = int(_items.size());
        if (from < 0 || from >= size || to < 0 || to >= size) return false;
        if (from == to) return true;
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        if (to < from) {
            std::rotate(_items.begin() + to, _items.begin() + from, _items.begin() + from + 1);
        } else {
            std::rotate(_items.begin() + from, _items.begin() + from + 1, _items.begin() + to + 1);
        }
        endMoveRows();
        noteMoved(from, to);
        return true;
    }

    bool replaceItem(int row, Item item) {
        if (row < 0 || row >= int(_items.size())) return false;
        const QString id = _idOf(item);
        if (id != _ids[row]) {
            if (_idSet.contains(id)) return false;
            noteRenamed(row, id);
        }
        update(row, std::move(item));
        return true;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(_items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int slot = role - Qt::UserRole - 1;
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || slot < 0 ||
            slot >= int(_roles.size()))
            return {};
        return _roles[slot].read(_items[index.row()]);
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (int role = 0; role < int(_roles.size()); ++role) names.insert(Qt::UserRole + 1 + role, _roles[role].name);
        return names;
    }

    QString idAt(int row) const override {
        return row >= 0 && row < int(_items.size()) ? _idOf(_items[row]) : QString();
    }

private:
    // The row takes `arriving`'s values; views hear of the roles that read differently.
    void update(int row, Item&& arriving) {
        Item& shown = _items[std::size_t(row)];
        if constexpr (requires(const Item& a, const Item& b) {
                          { a == b } -> std::convertible_to<bool>;
                      }) {
            // Equal items read the same in every role; on a long list most rows are unchanged.
            if (shown == arriving) return;
        }
        QList<int> changed;
        for (int role = 0; role < int(_roles.size()); ++role) {
            if (_roles[role].read(shown) != _roles[role].read(arriving)) changed.append(Qt::UserRole + 1 + role);
        }
        shown = std::move(arriving);
        if (!changed.isEmpty()) emit dataChanged(index(row), index(row), changed);
    }

    IdOf _idOf;
    std::vector<Role> _roles;
    std::vector<Item> _items;
};

}  // namespace trivalo::models
