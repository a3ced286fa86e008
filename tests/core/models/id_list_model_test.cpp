#include "core/models/id_list_model.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::models {
namespace {

struct Row {
    QString id;
    QString title;
    int unread = 0;
};

// "a b:B c" is three rows; "b:B" has id "b" and title "B" (otherwise the title is the id);
// "c:C:2" also has two unread messages.
std::vector<Row> rows(const QString& written) {
    std::vector<Row> list;
    for (const QString& token : written.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(u':');
        list.push_back({parts[0], parts.value(1, parts[0]), parts.value(2, QStringLiteral("0")).toInt()});
    }
    return list;
}

class RowsTest : public ::testing::Test {
protected:
    RowsTest() {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int before) {
                             log << QStringLiteral("move %1-%2 before %3").arg(first).arg(last).arg(before);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
                             QStringList names;
                             for (const int role : roles) names << QString::fromUtf8(model.roleNames().value(role));
                             log << QStringLiteral("change %1-%2 [%3]").arg(top.row()).arg(bottom.row()).arg(names.join(u','));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
    }

    QString shown() const {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex at = model.index(row);
            ids << model.data(at, Qt::UserRole + 1).toString() + u':' + model.data(at, Qt::UserRole + 2).toString();
        }
        return ids.join(u' ');
    }

    IdListModelOf<Row> model{[](const Row& row) { return row.id; },
                             {{"rowId", [](const Row& row) { return QVariant(row.id); }},
                              {"title", [](const Row& row) { return QVariant(row.title); }},
                              {"unread", [](const Row& row) { return QVariant(row.unread); }}}};
    // Checks every signal against the rows the model reports; a broken change stops the run.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QStringList log;
};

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
        model.setItems(rows(QString::fromLatin1(c.before)));
        log.clear();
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
    EXPECT_EQ(model.setItems(rows("a b:B a:A2 b:B2 c")), 2);
    EXPECT_EQ(log, (QStringList{"insert 2-2", "change 1-1 [title]"}));
    EXPECT_EQ(shown(), "a:a b:B c:c");
}

TEST_F(RowsTest, TheCurrentItemFollowsItsIdAndIsDroppedWithIt) {
    int indexChanges = 0;
    int idChanges = 0;
    QObject::connect(&model, &IdListModel::currentIndexChanged, [&] { ++indexChanges; });
    QObject::connect(&model, &IdListModel::currentIdChanged, [&] { ++idChanges; });
    model.setItems(rows("a b c"));
    EXPECT_EQ(model.currentIndex(), -1);
    model.setCurrentIndex(1);
    EXPECT_EQ(model.currentId(), "b");

    model.setItems(rows("x c b a"));
    EXPECT_EQ(model.currentIndex(), 2);
    EXPECT_EQ(model.currentId(), "b");
    model.setItems(rows("x c:C b:B a"));  // changed in place: same index
    EXPECT_EQ(model.currentIndex(), 2);
    EXPECT_EQ(indexChanges, 2);
    EXPECT_EQ(idChanges, 1);

    model.setItems(rows("x c a"));
    EXPECT_EQ(model.currentIndex(), -1);
    EXPECT_EQ(model.currentId(), QString());
    model.setItems(rows("x b c a"));
    EXPECT_EQ(model.currentIndex(), -1) << "an item that comes back is not current again";
    EXPECT_FALSE(model.setCurrentId("nobody"));
    EXPECT_TRUE(model.setCurrentId("c"));
    EXPECT_EQ(model.currentIndex(), 2);
    model.setCurrentIndex(9);
    EXPECT_EQ(model.currentId(), QString());
}

TEST_F(RowsTest, CountAndRolesAreWhatQmlReads) {
    int counts = 0;
    QObject::connect(&model, &IdListModel::countChanged, [&] { ++counts; });
    model.setItems(rows("a b:B:4"));
    model.setItems(rows("a:A b:B:4"));
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(model.roleNames().value(Qt::UserRole + 3), "unread");
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole + 3), QVariant(4));
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole), QVariant());
    EXPECT_EQ(model.idAt(0), "a");
    EXPECT_EQ(model.indexOf("b"), 1);
    EXPECT_EQ(model.indexOf("z"), -1);
}

}  // namespace
}  // namespace trivalo::models
