#include "core/models/id_list_model.h"

#include <QSet>

#include <algorithm>

namespace trivalo::models {
namespace {

// Positions (into `sequence`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasingRun(const std::vector<int>& sequence) {
    std::vector<int> tails;     // tails[k]: position of the smallest tail of a run of length k + 1
    std::vector<int> previous(sequence.size(), -1);
    for (int at = 0; at < int(sequence.size()); ++at) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), sequence[at],
                                            [&](int position, int value) { return sequence[position] < value; });
        if (place != tails.begin()) previous[at] = *(place - 1);
        if (place == tails.end()) {
            tails.push_back(at);
        } else {
            *place = at;
        }
    }
    std::vector<int> run;
    for (int at = tails.empty() ? -1 : tails.back(); at >= 0; at = previous[at]) run.push_back(at);
    std::reverse(run.begin(), run.end());
    return run;
}

std::vector<ListChange> planMiddle(const QList<QString>& current, const QList<QString>& next) {
    std::vector<ListChange> changes;
    QHash<QString, int> nextRow;
    for (int row = 0; row < next.size(); ++row) nextRow.insert(next[row], row);

    // Removals, bottom first, one change per block of neighbouring rows.
    QList<QString> rows = current;
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        if (nextRow.contains(rows[row])) continue;
        const int last = row;
        while (row > 0 && !nextRow.contains(rows[row - 1])) --row;
        changes.push_back({ListChange::Kind::remove, row, last, 0});
        rows.remove(row, last - row + 1);
    }

    // Moves: the kept rows that already follow the new order stay put.
    std::vector<int> order;
    for (const QString& id : rows) order.push_back(nextRow.value(id));
    QSet<QString> staying;
    for (const int position : longestIncreasingRun(order)) staying.insert(rows[position]);
    const QSet<QString> kept(rows.begin(), rows.end());
    QString previous;  // the kept item before this one in the new order
    for (const QString& id : next) {
        if (!kept.contains(id)) continue;
        if (!staying.contains(id)) {
            const int from = int(rows.indexOf(id));
            const int before = previous.isNull() ? 0 : int(rows.indexOf(previous)) + 1;
            if (from != before && from + 1 != before) {
                changes.push_back({ListChange::Kind::move, from, from, before});
                rows.removeAt(from);
                rows.insert(before > from ? before - 1 : before, id);
            }
        }
        previous = id;
    }

    // Insertions, top first, one change per block of new rows.
    for (int row = 0; row < next.size();) {
        if (kept.contains(next[row])) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < next.size() && !kept.contains(next[row])) ++row;
        changes.push_back({ListChange::Kind::insert, first, row - 1, 0});
    }
    return changes;
}

}  // namespace

std::vector<ListChange> planListChanges(const QList<QString>& current, const QList<QString>& next) {
    // The rows that keep their place at either end need no planning: when one conversation of
    // thousands changes, the whole list is one comparison instead of three hash tables.
    const qsizetype shorter = std::min(current.size(), next.size());
    qsizetype head = 0;
    while (head < shorter && current[head] == next[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && current[current.size() - 1 - tail] == next[next.size() - 1 - tail]) ++tail;
    if (head == 0 && tail == 0) return planMiddle(current, next);
    std::vector<ListChange> changes =
        planMiddle(current.mid(head, current.size() - head - tail), next.mid(head, next.size() - head - tail));
    for (ListChange& change : changes) {
        change.first += int(head);
        change.last += int(head);
        if (change.kind == ListChange::Kind::move) change.before += int(head);
    }
    return changes;
}

void IdListModel::setCurrentIndex(int index) {
    if (index < 0 || index >= rowCount()) {
        makeCurrent(-1, QString());
        return;
    }
    makeCurrent(index, idAt(index));
}

bool IdListModel::setCurrentId(const QString& id) {
    const int index = indexOf(id);
    makeCurrent(index, index < 0 ? QString() : id);
    return index >= 0;
}

int IdListModel::indexOf(const QString& id) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (idAt(row) == id) return row;
    }
    return -1;
}

void IdListModel::settle(int previousCount) {
    if (!_currentId.isNull()) {
        const int index = indexOf(_currentId);
        makeCurrent(index, index < 0 ? QString() : _currentId);
    }
    if (rowCount() != previousCount) emit countChanged();
}

void IdListModel::makeCurrent(int index, QString id) {
    const bool indexMoved = index != _currentIndex;
    const bool idChanged = id != _currentId || id.isNull() != _currentId.isNull();
    _currentIndex = index;
    _currentId = std::move(id);
    if (indexMoved) emit currentIndexChanged();
    if (idChanged) emit currentIdChanged();
}

}  // namespace trivalo::models
