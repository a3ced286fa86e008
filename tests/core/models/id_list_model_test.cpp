/*
 * Checks that a list model turns each new list into exact Qt row signals instead of a reset, and
 * keeps ids, the current item and views' persistent indexes right while doing so. Rows are written
 * as short strings, parsed by rows or comparableRows, and passed to setItems or a single-row call;
 * the signals are logged as text and compared with a table. Setup also raises signals, so a test
 * clears or starts its log just before the step it examines. Most models also run under
 * QAbstractItemModelTester in Fatal mode, which aborts on an inconsistent change.
 */
#include "core/models/id_list_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::models {
namespace {

// Has no operator==, unlike ComparableRow below, so two of these can be compared only through
// their role values.
struct Row {
    QString id;
    QString title;
    int unread = 0;
};

// "a b:B c" is three rows; "b:B" has id "b" and title "B" (otherwise the title is the id);
// "c:C:2" also has two unread messages.
std::vector<Row> rows(const QString& written) {
    std::vector<Row> list;
    // Skipping empty parts makes "" an empty list rather than one row with an empty id.
    for (const QString& token : written.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u':');
        // Missing parts fall back: "a" gives id "a", title "a", unread 0, while "c:C:2" gives "c",
        // "C", 2.
        list.push_back({parts[0], parts.value(1, parts[0]), parts.value(2, QStringLiteral("0")).toInt()});
    }
    return list;
}

// Logs the model's signals in the order they arrive, as text such as "insert 0-1". The log grows
// over the whole test, so a test clears it after its setup.
class RowsTest : public ::testing::Test {
protected:
    RowsTest() {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        // Qt gives the destination as the row before which the block lands, counted before the
        // move. Moving row 0 to the end of four rows therefore reads "before 4", not 3.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int before) {
                             log << QStringLiteral("move %1-%2 before %3").arg(first).arg(last).arg(before);
                         });
        // Roles are logged by name in the order the signal lists them, so a role that is announced
        // without having changed fails the comparison too.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
                             QStringList names;
                             for (const int role : roles) names << QString::fromUtf8(model.roleNames().value(role));
                             log << QStringLiteral("change %1-%2 [%3]").arg(top.row()).arg(bottom.row()).arg(names.join(u','));
                         });
        // No table expects this line, so a model that fell back to a full reset would fail.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
    }

    // Reads through data() as a view does, not from the items, giving "id:title" for each row.
    // UserRole + 1 and + 2 are rowId and title, the first two roles declared for the model.
    QString shown() const {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex at = model.index(row);
            ids << model.data(at, Qt::UserRole + 1).toString() + u':' + model.data(at, Qt::UserRole + 2).toString();
        }
        return ids.join(u' ');
    }

    // The first function supplies the identity used to match rows between lists. The roles after
    // it are numbered from Qt::UserRole + 1 in the order written, so reordering them breaks the
    // role numbers used in these tests.
    IdListModelOf<Row> model{[](const Row& row) { return row.id; },
                             {{"rowId", [](const Row& row) { return QVariant(row.id); }},
                              {"title", [](const Row& row) { return QVariant(row.title); }},
                              {"unread", [](const Row& row) { return QVariant(row.unread); }}}};
    // Checks every signal against the rows the model reports; a broken change stops the run.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QStringList log;
};

// Expected changes come in a fixed order: removals from the bottom up, moves, insertions from the
// top down, then data changes at final rows. For "a b c d e" to "e:E x c a", removing 3 and 1
// leaves a c e; moving 1 before 3 gives a e c; moving 0 before 3 gives e c a; inserting at 1 gives
// e x c a; then row 0 gets its title.
TEST_F(RowsTest, ANewListArrivesAsTheExactRowChanges) {
    const struct {
        const char* before;
        const char* after;
        QStringList changes;
    } cases[] = {
        {"a b c", "a b c", {}},
        {"", "a b", {"insert 0-1"}},
        {"a b c", "", {"remove 0-2"}},
        {"a b c", "x y", {"remove 0-2", "insert 0-1"}},
        {"a b c d", "a d", {"remove 1-2"}},
        {"a b c d e", "a c e", {"remove 3-3", "remove 1-1"}},
        {"a b c", "a x b c", {"insert 1-1"}},
        {"a b c", "x a y z b c w", {"insert 0-0", "insert 2-3", "insert 6-6"}},
        {"a b c d", "b c d a", {"move 0-0 before 4"}},
        {"a b c d", "d a b c", {"move 3-3 before 0"}},
        {"a b", "b a", {"move 0-0 before 2"}},
        {"p a b c s", "p c a b s", {"move 3-3 before 1"}},
        {"p a b s", "p b x a s", {"move 1-1 before 3", "insert 2-2"}},
        {"a b c", "a b:B c", {"change 1-1 [title]"}},
        {"a b c", "a b:B:3 c", {"change 1-1 [title,unread]"}},
        {"a b c", "c:C a b", {"move 2-2 before 0", "change 0-0 [title]"}},
        {"a b c d e", "e:E x c a",
         {"remove 3-3", "remove 1-1", "move 1-1 before 3", "move 0-0 before 3", "insert 1-1", "change 0-0 [title]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        // Replaces whatever the previous case left with this case's start; clearing the log next
        // leaves just the step under test.
        model.setItems(rows(QString::fromLatin1(c.before)));
        log.clear();
        // setItems returns how many rows it dropped for a repeated id; no list in this table
        // repeats one.
        EXPECT_EQ(model.setItems(rows(QString::fromLatin1(c.after))), 0);
        EXPECT_EQ(log, c.changes);
        QStringList expected;
        for (const Row& row : rows(QString::fromLatin1(c.after))) expected << row.id + u':' + row.title;
        EXPECT_EQ(shown(), expected.join(u' '));
    }
}

TEST_F(RowsTest, TheFirstRowOfAnIdWinsAndLaterOnesAreDropped) {
    model.setItems(rows("a b"));
    log.clear();
    // The repeats a:A2 and b:B2 are left out before positions are settled, so c is inserted at row
    // 2 and not 4, and the title of b comes from its first row.
    EXPECT_EQ(model.setItems(rows("a b:B a:A2 b:B2 c")), 2);
    EXPECT_EQ(log, (QStringList{"insert 2-2", "change 1-1 [title]"}));
    EXPECT_EQ(shown(), "a:a b:B c:c");
}

// Only the part of a new list that differs from the current one is searched for repeated ids,
// so the ids the model keeps from earlier lists must stay right through every kind of change.
TEST_F(RowsTest, ARepeatedIdIsFoundWhereverItComesBack) {
    // From "a b c" to "a x a b c" the differing part is "x a", whose a repeats a row outside that
    // part and must still be found. The last case is the reverse: b left in the second step, so
    // its return in the third is no repeat and nothing is dropped.
    const struct {
        QStringList steps;
        const char* shown;
        int dropped;  // by the last step
    } cases[] = {
        {{"a a"}, "a:a", 1},
        {{"a b c", "a x a b c"}, "a:a x:x b:b c:c", 1},
        {{"a b c", "a b x c:C c"}, "a:a b:b x:x c:C", 1},
        {{"a b c", "a c b c"}, "a:a c:c b:b", 1},
        {{"a b c", "a b c a"}, "a:a b:b c:c", 1},
        {{"a b c", "x y x b c"}, "x:x y:y b:b c:c", 1},
        {{"a b", "b a b a"}, "b:b a:a", 2},
        {{"a b c", "a x c", "a x y x"}, "a:a x:x y:y", 1},
        {{"a b", "b a", "b a c a"}, "b:b a:a c:c", 1},
        {{"a b c", "a c", "a c b c"}, "a:a c:c b:b", 1},
        {{"a a b", "a b c a"}, "a:a b:b c:c", 1},
        {{"a b c", "a x c", "a b c"}, "a:a b:b c:c", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.join(u" -> ").toStdString());
        // Starts each case from an empty model so ids from the previous case cannot count as
        // repeats.
        model.setItems({});
        int dropped = -1;
        // Earlier steps only build up the ids the model keeps; the count that remains is the last
        // step's.
        for (const QString& step : c.steps) dropped = model.setItems(rows(step));
        EXPECT_EQ(shown(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST_F(RowsTest, TheCurrentItemFollowsItsIdAndIsDroppedWithIt) {
    int indexChanges = 0;
    int idChanges = 0;
    QObject::connect(&model, &IdListModel::currentIndexChanged, [&] { ++indexChanges; });
    QObject::connect(&model, &IdListModel::currentIdChanged, [&] { ++idChanges; });
    // With nothing chosen, filling the list must not make a row current. The counters are already
    // connected, so a stray signal here would spoil the totals below.
    model.setItems(rows("a b c"));
    EXPECT_EQ(model.currentIndex(), -1);
    model.setCurrentIndex(1);
    EXPECT_EQ(model.currentId(), "b");

    model.setItems(rows("x c b a"));
    EXPECT_EQ(model.currentIndex(), 2);
    EXPECT_EQ(model.currentId(), "b");
    model.setItems(rows("x c:C b:B a"));  // changed in place: same index
    EXPECT_EQ(model.currentIndex(), 2);
    // Two index changes: -1 to 1 when b was chosen, then 1 to 2 when it moved. The id changed
    // once, since b stayed current through both later lists.
    EXPECT_EQ(indexChanges, 2);
    EXPECT_EQ(idChanges, 1);

    // Removing the current row clears the choice instead of passing it to the row that takes its
    // place.
    model.setItems(rows("x c a"));
    EXPECT_EQ(model.currentIndex(), -1);
    EXPECT_EQ(model.currentId(), QString());
    model.setItems(rows("x b c a"));
    EXPECT_EQ(model.currentIndex(), -1) << "an item that comes back is not current again";
    EXPECT_FALSE(model.setCurrentId("nobody"));
    EXPECT_TRUE(model.setCurrentId("c"));
    EXPECT_EQ(model.currentIndex(), 2);
    // An index past the end clears the current item, which was c, rather than being ignored.
    model.setCurrentIndex(9);
    EXPECT_EQ(model.currentId(), QString());
}

// One row in, out or in place of another, as a list that knows what changed applies it: each is
// one row change, the ids stay those of the rows (a later list still lands as exact changes),
// the current item follows its row, and what would break the ids changes nothing.
TEST_F(RowsTest, OneRowChangesAloneAndKeepsTheIds) {
    int countChanges = 0;
    QObject::connect(&model, &IdListModel::countChanged, [&] { ++countChanges; });
    model.setItems(rows("a b c"));
    model.setCurrentIndex(1);
    log.clear();
    // The setup list and the chosen row have already raised signals, so both records restart here.
    countChanges = 0;

    EXPECT_TRUE(model.insertItem(0, {QStringLiteral("x"), QStringLiteral("X")}));
    // Row 4 equals the count after the first insertion, the last position allowed; it appends.
    EXPECT_TRUE(model.insertItem(4, {QStringLiteral("z"), QStringLiteral("z")}));
    // The insertion at row 0 pushed b from 1 to 2, and the one at the end did not move it.
    EXPECT_EQ(model.currentIndex(), 2);
    EXPECT_TRUE(model.replaceItem(1, {QStringLiteral("a"), QStringLiteral("A")}));
    EXPECT_TRUE(model.replaceItem(1, {QStringLiteral("a"), QStringLiteral("A")}));  // nothing changes
    // A replacement may bring a new id if no other row has it. It is announced as a data change
    // that includes rowId, not as a removal and an insertion.
    EXPECT_TRUE(model.replaceItem(3, {QStringLiteral("y"), QStringLiteral("Y")}));  // c takes another id
    EXPECT_TRUE(model.removeItem(1));
    EXPECT_EQ(model.currentIndex(), 1);
    EXPECT_EQ(model.currentId(), "b");
    EXPECT_EQ(log, (QStringList{"insert 0-0", "insert 4-4", "change 1-1 [title]", "change 3-3 [rowId,title]",
                                "remove 1-1"}));
    // Two insertions and one removal; the replacements leave the count alone.
    EXPECT_EQ(countChanges, 3);
    EXPECT_EQ(shown(), "x:X b:b y:Y z:z");
    EXPECT_EQ(model.indexOf("y"), 2);
    EXPECT_FALSE(model.containsId("c"));

    // The four calls that follow must each return false and leave both the log and the rows as
    // they were. With four rows, insertion stops at 4 and removal at 3.
    log.clear();
    EXPECT_FALSE(model.insertItem(1, {QStringLiteral("y"), QStringLiteral("again")})) << "y is there";
    EXPECT_FALSE(model.insertItem(5, {QStringLiteral("w"), QStringLiteral("w")})) << "past the end";
    EXPECT_FALSE(model.replaceItem(0, {QStringLiteral("b"), QStringLiteral("b")})) << "b is row 1";
    EXPECT_FALSE(model.removeItem(4));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(shown(), "x:X b:b y:Y z:z");

    EXPECT_TRUE(model.removeItem(1));
    EXPECT_EQ(model.currentIndex(), -1) << "the current row left";
    // This list adds only c to the rows x, y and z, so a single insertion shows that the kept ids
    // still match after the single-row calls.
    model.setItems(rows("x:X y:Y c z"));
    EXPECT_EQ(log.last(), "insert 2-2");
}

// One row moved alone: one rowsMoved, the ids and the current row following it, and a row
// outside the list refused without a signal.
TEST(SingleRowMoves, MoveOneRowAndTheCurrentRowFollows) {
    // to is the row's index after the move, while the signal counts before it. Moving down
    // therefore adds one, as 0 to 4 is logged "before 5"; moving up does not, as 4 to 0 is "before
    // 0". Moving a row onto itself succeeds without a signal.
    struct Case {
        int from;
        int to;
        bool moved;
        const char* shown;
        const char* signal;
        int current;  // of "c", current before the move
    };
    const Case cases[] = {
        {4, 0, true, "e a b c d", "move 4-4 before 0", 3},
        {0, 4, true, "b c d e a", "move 0-0 before 5", 1},
        {2, 0, true, "c a b d e", "move 2-2 before 0", 0},
        {1, 3, true, "a c d b e", "move 1-1 before 4", 1},
        {3, 1, true, "a d b c e", "move 3-3 before 1", 3},
        {4, 3, true, "a b c e d", "move 4-4 before 3", 2},
        {2, 2, true, "a b c d e", "", 2},
        {5, 0, false, "a b c d e", "", 2},
        {0, -1, false, "a b c d e", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        IdListModelOf<Row> model{[](const Row& row) { return row.id; },
                                 {{"rowId", [](const Row& row) { return QVariant(row.id); }}}};
        QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
        model.setItems(rows("a b c d e"));
        // Row 2 is c. Moving row 4 to 0 shifts it to 3, moving row 0 to 4 shifts it to 1, and
        // moving row 4 to 3 leaves it at 2.
        model.setCurrentIndex(2);
        QStringList log;
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [&](const QModelIndex&, int first, int last, const QModelIndex&, int before) {
                             log << QStringLiteral("move %1-%2 before %3").arg(first).arg(last).arg(before);
                         });
        EXPECT_EQ(model.moveItem(c.from, c.to), c.moved);
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row) ids << model.idAt(row);
        EXPECT_EQ(ids.join(u' '), c.shown);
        EXPECT_EQ(log.join(u'|'), c.signal);
        EXPECT_EQ(model.currentIndex(), c.current);
        EXPECT_EQ(model.currentId(), "c");
        // The ids the model keeps are the rows': a new list that changes nothing announces nothing.
        log.clear();
        model.setItems(rows(QString::fromLatin1(c.shown)));
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(model.indexOf("c"), c.current);
    }
}

TEST_F(RowsTest, CountAndRolesAreWhatQmlReads) {
    int counts = 0;
    QObject::connect(&model, &IdListModel::countChanged, [&] { ++counts; });
    model.setItems(rows("a b:B:4"));
    model.setItems(rows("a:A b:B:4"));
    EXPECT_EQ(model.count(), 2);
    // Only the first list changed the count, from 0 to 2; the second changed a title.
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(model.roleNames().value(Qt::UserRole + 3), "unread");
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole + 3), QVariant(4));
    // A role that was not declared gives an invalid QVariant, even the standard display role.
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole), QVariant());
    EXPECT_EQ(model.idAt(0), "a");
    EXPECT_EQ(model.indexOf("b"), 1);
    EXPECT_EQ(model.indexOf("z"), -1);
}

// Rows whose items compare equal are skipped without reading a role; `note` is a value no role
// shows, so an item that differs only there is unequal and still announces nothing.
struct ComparableRow {
    QString id;
    QString title;
    int unread = 0;
    QString note;
    // Defaulted, so a field added later joins the comparison without further work.
    friend bool operator==(const ComparableRow&, const ComparableRow&) = default;
};

// As rows(), with "b:B:3:n" also noting "n".
std::vector<ComparableRow> comparableRows(const QString& written) {
    std::vector<ComparableRow> list;
    for (const QString& token : written.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u':');
        const int unread = parts.value(2, QStringLiteral("0")).toInt();
        // The fourth part becomes the note and is empty when absent. rows() ignores that part, so
        // the same string can feed both row types.
        list.push_back({parts[0], parts.value(1, parts[0]), unread, parts.value(3)});
    }
    return list;
}

// Every change the model announces, written as RowsTest writes them.
template <typename Item>
QStringList announcements(IdListModelOf<Item>& model, const std::function<void()>& apply) {
    QStringList log;
    // Ends the connections when the function returns. The lambdas hold references to the local
    // log, and without this context a later change to the model would write to a log that no
    // longer exists.
    QObject context;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context, [&](const QModelIndex&, int first, int last) {
        log << QStringLiteral("remove %1-%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context, [&](const QModelIndex&, int first, int last) {
        log << QStringLiteral("insert %1-%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context,
                     [&](const QModelIndex&, int first, int last, const QModelIndex&, int before) {
                         log << QStringLiteral("move %1-%2 before %3").arg(first).arg(last).arg(before);
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
                         QStringList names;
                         for (const int role : roles) names << QString::fromUtf8(model.roleNames().value(role));
                         log << QStringLiteral("change %1-%2 [%3]").arg(top.row()).arg(bottom.row()).arg(names.join(
                                    u','));
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [&] { log << QStringLiteral("reset"); });
    // Runs while the connections are live; signals raised by apply are logged before it returns.
    apply();
    return log;
}

// Gives both row types the same names and role numbers, so their logs and read-back values can be
// compared directly. Item needs id, title and unread.
template <typename Item>
std::vector<typename IdListModelOf<Item>::Role> threeRoles() {
    return {{"rowId", [](const Item& row) { return QVariant(row.id); }},
            {"title", [](const Item& row) { return QVariant(row.title); }},
            {"unread", [](const Item& row) { return QVariant(row.unread); }}};
}

// Every row's roles as a view would read them: "id:title:unread".
QStringList readBack(const IdListModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList roles;
        for (int role = Qt::UserRole + 1; role <= Qt::UserRole + 3; ++role)
            roles << model.data(model.index(row), role).toString();
        shown << roles.join(u':');
    }
    return shown;
}

// Equal items may be skipped, but never a row whose role changed, nor a row compared with the
// item that was at its place before the rows moved: the comparable rows must announce exactly
// what the rows compared role by role announce.
TEST(ComparableRows, AnnounceExactlyTheRolesThatChanged) {
    // In "b:b:0:n" to "b:b:0:m" the items differ but no role does, so nothing is announced. In "a
    // b c" to "c:C a b" the comparison must use c after its move; comparing with a, the old row 0,
    // would report rowId as well.
    const struct {
        const char* before;
        const char* after;
        QStringList changes;
    } cases[] = {
        {"a b c", "a b c", {}},
        {"a b:b:0:n c", "a b:b:0:m c", {}},
        {"a b c", "a b:B c", {"change 1-1 [title]"}},
        {"a b c", "a b c:c:5:n", {"change 2-2 [unread]"}},
        {"a b c", "a:A:1 b c:C", {"change 0-0 [title,unread]", "change 2-2 [title]"}},
        {"a b c", "c:C a b", {"move 2-2 before 0", "change 0-0 [title]"}},
        {"a b c d", "b c d a:a:2", {"move 0-0 before 4", "change 3-3 [unread]"}},
        {"a b c d", "x a:A c d:D", {"remove 1-1", "insert 0-0", "change 1-1 [title]", "change 3-3 [title]"}},
        {"a b c", "a x b:B y c", {"insert 1-1", "insert 3-3", "change 2-2 [title]"}},
        {"a b c d e", "e:E x c a",
         {"remove 3-3", "remove 1-1", "move 1-1 before 3", "move 0-0 before 3", "insert 1-1", "change 0-0 [title]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        IdListModelOf<ComparableRow> comparable([](const ComparableRow& row) { return row.id; },
                                                threeRoles<ComparableRow>());
        IdListModelOf<Row> plain([](const Row& row) { return row.id; }, threeRoles<Row>());
        QAbstractItemModelTester tester(&comparable, QAbstractItemModelTester::FailureReportingMode::Fatal);
        comparable.setItems(comparableRows(QString::fromLatin1(c.before)));
        plain.setItems(rows(QString::fromLatin1(c.before)));

        const QString after = QString::fromLatin1(c.after);
        // Both models get the same transition and must match the table separately, so an error
        // shared by the two ways of comparing would still show.
        const QStringList fast = announcements(comparable, [&] { comparable.setItems(comparableRows(after)); });
        const QStringList byRole = announcements(plain, [&] { plain.setItems(rows(after)); });
        EXPECT_EQ(fast, c.changes);
        EXPECT_EQ(byRole, c.changes);
        EXPECT_EQ(readBack(comparable), readBack(plain));
        // Stops before the element comparison if the row counts differ.
        ASSERT_EQ(comparable.items().size(), comparableRows(QString::fromLatin1(c.after)).size());
        EXPECT_EQ(comparable.items(), comparableRows(QString::fromLatin1(c.after))) << "items() holds the new values";
    }
}

// n rows named prefix + number, from `first` on.
std::vector<ComparableRow> numbered(const QString& prefix, int first, int count) {
    // The title is the bare prefix, so numbered("s", 0, 2) gives s0 and s1, both titled "s".
    std::vector<ComparableRow> list;
    for (int at = first; at < first + count; ++at) list.push_back({prefix + QString::number(at), prefix, 0, {}});
    return list;
}

// Takes the first list by value and appends to that copy, leaving the caller's list intact.
std::vector<ComparableRow> joined(std::vector<ComparableRow> a, const std::vector<ComparableRow>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A new sort moves most rows of a long list. Whatever the changes, the rows end in the new
// order with their new values, the current item keeps its id and finds its row, a view's
// remembered index of a row either follows that row or is dropped (never lands on another
// row), and the changes do not grow with the rows moved when they move together.
TEST(ComparableRows, ALargeReorderKeepsIdsAndTheCurrentItem) {
    // 150 rows stay while 100 go to the top together; one that stays changes its title.
    const std::vector<ComparableRow> blockBefore = joined(numbered("s", 0, 150), numbered("m", 0, 100));
    std::vector<ComparableRow> blockAfter = joined(numbered("m", 0, 100), numbered("s", 0, 150));
    // Rows 0 to 99 are the m rows, so row 120 is s20, one of the rows that stay. The expected data
    // change below is tied to this number.
    blockAfter[120].title = QStringLiteral("changed");
    // Reversed, with one row gone and one new.
    const std::vector<ComparableRow> forward = numbered("r", 0, 200);
    std::vector<ComparableRow> reversed(forward.rbegin(), forward.rend());
    // Position 50 of the reversed list is r149. Dropping it and then inserting at 10 shifts r120
    // from 79 to 78 and back to 79, so the current item goes from row 120 to row 79.
    reversed.erase(reversed.begin() + 50);
    reversed.insert(reversed.begin() + 10, ComparableRow{QStringLiteral("new"), QStringLiteral("new"), 0, {}});
    // Every other row leaves its place: as many changes as moves either way.
    std::vector<ComparableRow> interleavedBefore = joined(numbered("s", 0, 150), numbered("m", 0, 100));
    std::vector<ComparableRow> interleavedAfter;
    for (int at = 0; at < 150; ++at) {
        // The m rows enter in falling order, m99 s0 m98 s1 and so on to m0 s99, so no two of them
        // travel as one block. The rows s100 to s149 follow without gaps.
        if (at < 100) interleavedAfter.push_back({u'm' + QString::number(99 - at), QStringLiteral("m"), 0, {}});
        interleavedAfter.push_back({u's' + QString::number(at), QStringLiteral("s"), 0, {}});
    }

    const struct {
        const char* name;
        std::vector<ComparableRow> before;
        std::vector<ComparableRow> after;
        QString current;
        // The interleaved case allows 100, one for each m row. The reversed case allows 6 for
        // about 200 rows, which rules out a move per row; its list of rows that must keep their
        // view index is therefore empty.
        int mostRowChanges;  // removals, moves and insertions together
        QStringList rowsKeptForViews;
    } cases[] = {
        {"block to the top", blockBefore, blockAfter, QStringLiteral("m7"), 2, {"s0", "s20", "s149"}},
        {"block to the top, current stays", blockBefore, blockAfter, QStringLiteral("s20"), 2, {"s20"}},
        {"reversed", forward, reversed, QStringLiteral("r120"), 6, {}},
        {"interleaved", interleavedBefore, interleavedAfter, QStringLiteral("m3"), 100, {"s0", "s149"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdListModelOf<ComparableRow> model([](const ComparableRow& row) { return row.id; },
                                           threeRoles<ComparableRow>());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setItems(c.before);
        ASSERT_TRUE(model.setCurrentId(c.current));
        // Persistent indexes are updated by the model as it changes. The position in this vector
        // is the row's old number, which links each index to its id in c.before.
        std::vector<QPersistentModelIndex> remembered;
        for (int row = 0; row < model.rowCount(); ++row) remembered.emplace_back(model.index(row));

        const QStringList log = announcements(model, [&] { model.setItems(c.after); });

        // Compares whole items, so order, titles and notes must all match the new list.
        EXPECT_EQ(model.items(), c.after);
        QStringList expectedShown;
        for (const ComparableRow& row : c.after)
            expectedShown << row.id + u':' + row.title + u':' + QString::number(row.unread);
        EXPECT_EQ(readBack(model), expectedShown);
        int expectedCurrent = -1;
        for (int row = 0; row < int(c.after.size()); ++row) {
            // Ids are unique in these lists, so one row matches at most and the scan gives its
            // final place.
            if (c.after[std::size_t(row)].id == c.current) expectedCurrent = row;
        }
        EXPECT_EQ(model.currentId(), c.current);
        EXPECT_EQ(model.currentIndex(), expectedCurrent);
        for (int row = 0; row < int(remembered.size()); ++row) {
            // An index may be dropped, but one that is still valid must point at the id it had
            // before the change.
            if (!remembered[std::size_t(row)].isValid()) continue;
            EXPECT_EQ(model.idAt(remembered[std::size_t(row)].row()), c.before[std::size_t(row)].id);
        }
        for (const QString& id : c.rowsKeptForViews) {
            // The search below stops only on a match, so each id in rowsKeptForViews has to occur
            // in c.before.
            int before = 0;
            while (c.before[std::size_t(before)].id != id) ++before;
            EXPECT_TRUE(remembered[std::size_t(before)].isValid()) << id.toStdString();
        }
        // Counts whatever is not a data change. A range moved together is one line, which is how
        // 100 rows going to the top fit within a limit of 2.
        const auto rowChanges =
            std::count_if(log.begin(), log.end(), [](const QString& line) { return !line.startsWith(u"change"); });
        EXPECT_LE(rowChanges, c.mostRowChanges) << log.join(u'\n').toStdString();
        QStringList dataChanges;
        for (const QString& line : log) {
            if (line.startsWith(u"change")) dataChanges << line;
        }
        // The expectation is chosen by the case name: names starting with "block" use blockAfter,
        // where s20 has a new title. Renaming a case or adding one with that prefix changes what
        // is expected here.
        const QStringList expectedChanges =
            std::string(c.name).starts_with("block") ? QStringList{"change 120-120 [title]"} : QStringList{};
        EXPECT_EQ(dataChanges, expectedChanges);
    }
}

}  // namespace
}  // namespace trivalo::models
