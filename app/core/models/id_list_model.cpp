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

// Above this many rows to move, the rows that do not stay may leave and come back in blocks:
// each move shifts every row between its two places, so a new sort of thousands of rows made one
// move per row, and views redid their bookkeeping as often. The rows that stay keep their
// delegates either way; a moved row that comes back is made anew, which is cheap for the few a
// view shows. Moving few rows one by one keeps their delegates (and their transitions).
constexpr int kMostRowsMovedOneByOne = 64;

// Removals, bottom first, one change per block of neighbouring rows for which `leaves` holds.
template <typename Leaves>
void planRemovals(int count, Leaves leaves, std::vector<ListChange>& changes) {
    for (int row = count - 1; row >= 0; --row) {
        if (!leaves(row)) continue;
        const int last = row;
        while (row > 0 && leaves(row - 1)) --row;
        changes.push_back({ListChange::Kind::remove, row, last, 0});
    }
}

// Insertions, top first, one change per block of new rows for which `arrives` holds.
template <typename Arrives>
void planInsertions(int count, Arrives arrives, std::vector<ListChange>& changes) {
    for (int row = 0; row < count;) {
        if (!arrives(row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < count && arrives(row)) ++row;
        changes.push_back({ListChange::Kind::insert, first, row - 1, 0});
    }
}

std::vector<ListChange> planMiddle(const QList<QString>& current, const QList<QString>& next) {
    std::vector<ListChange> changes;
    QHash<QString, int> nextRow;
    nextRow.reserve(next.size());
    for (int row = 0; row < next.size(); ++row) nextRow.insert(next[row], row);

    // The rows as they are, each by its row in the new list (-1: it leaves). Positions are then
    // looked up among numbers, not texts: a new sort moves thousands of rows.
    std::vector<int> rows;
    rows.reserve(std::size_t(current.size()));
    for (const QString& id : current) rows.push_back(nextRow.value(id, -1));
    std::vector<int> keptRows;
    keptRows.reserve(rows.size());
    for (const int target : rows) {
        if (target >= 0) keptRows.push_back(target);
    }

    // The kept rows that already follow the new order stay put.
    std::vector<char> kept(std::size_t(next.size()), 0);
    std::vector<char> staying(std::size_t(next.size()), 0);
    for (const int target : keptRows) kept[target] = 1;
    const std::vector<int> run = longestIncreasingRun(keptRows);
    for (const int position : run) staying[keptRows[position]] = 1;

    const int count = int(next.size());
    const int moving = int(keptRows.size() - run.size());
    if (moving > kMostRowsMovedOneByOne) {
        planRemovals(int(rows.size()), [&](int row) { return rows[row] < 0 || !staying[rows[row]]; }, changes);
        planInsertions(count, [&](int row) { return !staying[row]; }, changes);
        // Each block costs about what one move does; rows scattered one by one are better moved.
        if (int(changes.size()) < moving) return changes;
        changes.clear();
    }

    planRemovals(int(rows.size()), [&](int row) { return rows[row] < 0; }, changes);
    rows = std::move(keptRows);
    auto rowOf = [&rows](int target) { return int(std::find(rows.begin(), rows.end(), target) - rows.begin()); };
    int previous = -1;  // the kept item before this one in the new order
    for (int target = 0; target < count; ++target) {
        if (!kept[target]) continue;
        if (!staying[target]) {
            const int from = rowOf(target);
            const int before = previous < 0 ? 0 : rowOf(previous) + 1;
            if (from != before && from + 1 != before) {
                changes.push_back({ListChange::Kind::move, from, from, before});
                rows.erase(rows.begin() + from);
                rows.insert(rows.begin() + (before > from ? before - 1 : before), target);
            }
        }
        previous = target;
    }

    planInsertions(count, [&](int row) { return !kept[row]; }, changes);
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

std::optional<ListChange> singleListMove(const QList<QString>& current, const QList<QString>& next) {
    if (current.size() != next.size()) return std::nullopt;
    qsizetype head = 0;
    while (head < current.size() && current[head] == next[head]) ++head;
    qsizetype end = current.size();
    while (end > head && current[end - 1] == next[end - 1]) --end;
    // Between the rows that kept their place, the others shift by one towards where the row left.
    if (end - head < 2) return std::nullopt;
    const auto shifted = [&](qsizetype from, qsizetype to, qsizetype count) {
        for (qsizetype at = 0; at < count; ++at) {
            if (current[from + at] != next[to + at]) return false;
        }
        return true;
    };
    const qsizetype between = end - head - 1;
    if (next[end - 1] == current[head] && shifted(head + 1, head, between))
        return ListChange{ListChange::Kind::move, int(head), int(head), int(end)};
    if (next[head] == current[end - 1] && shifted(head, head + 1, between))
        return ListChange{ListChange::Kind::move, int(end - 1), int(end - 1), int(head)};
    return std::nullopt;
}

IdListModel::KeptEnds IdListModel::keptEnds(const QList<QString>& current, const QList<QString>& next) {
    const qsizetype shorter = std::min(current.size(), next.size());
    KeptEnds ends;
    while (ends.head < shorter && current[ends.head] == next[ends.head]) ++ends.head;
    while (ends.tail < shorter - ends.head &&
           current[current.size() - 1 - ends.tail] == next[next.size() - 1 - ends.tail])
        ++ends.tail;
    return ends;
}

bool IdListModel::repeatsAnId(const QList<QString>& current, const QSet<QString>& currentSet,
                              const QList<QString>& next, KeptEnds ends, QSet<QString>& middle) {
    // An id of the middle that is also at an end is a current id outside the current middle.
    QSet<QString> currentMiddle;
    const bool hasEnds = ends.head + ends.tail > 0;
    if (hasEnds) {
        currentMiddle.reserve(current.size() - ends.head - ends.tail);
        for (qsizetype at = ends.head; at < current.size() - ends.tail; ++at) currentMiddle.insert(current[at]);
    }
    middle.clear();
    middle.reserve(next.size() - ends.head - ends.tail);
    for (qsizetype at = ends.head; at < next.size() - ends.tail; ++at) {
        const QString& id = next[at];
        if (middle.contains(id)) return true;
        if (hasEnds && currentSet.contains(id) && !currentMiddle.contains(id)) return true;
        middle.insert(id);
    }
    return false;
}

void IdListModel::keepIds(QList<QString> next, KeptEnds ends, QSet<QString> middle) {
    if (ends.head + ends.tail == 0) {
        _idSet = std::move(middle);
    } else {
        for (qsizetype at = ends.head; at < _ids.size() - ends.tail; ++at) _idSet.remove(_ids[at]);
        for (const QString& id : middle) _idSet.insert(id);
    }
    _ids = std::move(next);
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

void IdListModel::noteInserted(int row, const QString& id) {
    _ids.insert(row, id);
    _idSet.insert(id);
    if (_currentIndex >= row) makeCurrent(_currentIndex + 1, _currentId);
}

void IdListModel::noteRemoved(int row) {
    _idSet.remove(_ids.takeAt(row));
    if (_currentIndex == row) {
        makeCurrent(-1, QString());
    } else if (_currentIndex > row) {
        makeCurrent(_currentIndex - 1, _currentId);
    }
}

void IdListModel::noteRenamed(int row, const QString& id) {
    _idSet.remove(_ids[row]);
    _ids[row] = id;
    _idSet.insert(id);
    // The item the view had as current is gone under its old id.
    if (_currentIndex == row) makeCurrent(-1, QString());
}

void IdListModel::noteMoved(int from, int to) {
    _ids.move(from, to);
    if (_currentIndex == from) {
        makeCurrent(to, _currentId);
    } else if (from < _currentIndex && _currentIndex <= to) {
        makeCurrent(_currentIndex - 1, _currentId);
    } else if (to <= _currentIndex && _currentIndex < from) {
        makeCurrent(_currentIndex + 1, _currentId);
    }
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
