// The user list's model against a plain list doing the same: rows in arrival order, one per
// name ignoring case, across many joins, leaves and icon changes (with the tree's compaction
// on the way), its change signals checked by Qt's model tester.

#include "UserListModel.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

// One row of the plain list that the model is compared with.
struct Row {
    QString name;
    qint32 ping;
    int icon;
};

QStringList Shown(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        rows.append(model.index(i, 0).data().toString() + ':' + model.index(i, 1).data().toString() + ':'
                    + QString::number(model.index(i, 0).data(UserListModel::IconIndexRole).toInt()));
    }
    return rows;
}

// Adds the "ms" that the model's own text for the ping column carries, so both overloads give the
// same form, such as "user7:31ms:4".
QStringList Shown(const QList<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out.append(r.name + ':' + QString::number(r.ping) + "ms:" + QString::number(r.icon));
    return out;
}

// A linear search ignoring case. The -1 for a missing name decides between updating a row and
// appending one.
qsizetype Find(const QList<Row>& rows, const QString& name)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// Each step does the same thing to the model and to the plain list. Adding a listed name changes
// its ping and icon but keeps its place and its first spelling: USER7 after user7 still shows as
// user7.
TEST(UserListModelTest, MatchesAPlainListThroughJoinsLeavesAndIconChanges)
{
    UserListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<Row> expected;
    // The fixed seed gives the same steps on every run, so a failing step number can be
    // reproduced.
    QRandomGenerator random(17);
    // Only 120 numbers are drawn, so names soon repeat, often in the other letter case.
    const auto someName = [&random] {
        QString name = QStringLiteral("user%1").arg(random.bounded(120));
        if (random.bounded(2))
            name = name.toUpper();
        // Some end in a letter outside ASCII, in either case.
        if (random.bounded(20) == 0)
            name += random.bounded(2) ? QStringLiteral("\u00c4") : QStringLiteral("\u00e4");
        return name;
    };
    for (int step = 0; step < 4000; ++step) {
        const QString name = someName();
        // 0 to 4 adds, 5 to 8 removes and 9 sets an icon, so joins slightly outnumber leaves.
        const int what = random.bounded(10);
        const qint32 ping = qint32(random.bounded(500));
        const int icon = random.bounded(27);
        if (what < 5) {
            model.AddUser(name, ping, icon);
            if (const qsizetype i = Find(expected, name); i >= 0) {
                expected[i].ping = ping;
                expected[i].icon = icon;
            } else {
                expected.append({name, ping, icon});
            }
        } else if (what < 9) {
            model.RemoveUser(name);
            if (const qsizetype i = Find(expected, name); i >= 0)
                expected.removeAt(i);
        } else {
            const qsizetype i = Find(expected, name);
            EXPECT_EQ(model.SetIcon(name, icon), i >= 0);
            if (i >= 0)
                expected[i].icon = icon;
        }
        if (step % 97 == 0) {
            ASSERT_EQ(Shown(model), Shown(expected)) << step;
        }
        // Clears after steps 1499 and 2999, so the last 1000 steps build on an emptied model.
        if (step % 1500 == 1499) {
            model.Clear();
            expected.clear();
        }
    }
    EXPECT_EQ(Shown(model), Shown(expected));
    // someName makes no such name.
    EXPECT_EQ(model.Contains(QStringLiteral("NOBODY")), false);
}
