// The learning table's shape answers for every int: numbers that are no area or no entry,
// the ends of int among them, answer "none" and never a neighbour's value or an overflow.
#include "common/LearningAreas.h"

#include <QtTest>

#include <climits>
#include <stdexcept>

class LearningAreasTest : public QObject
{
    Q_OBJECT
private slots:
    void areaOfEntry_data();
    void areaOfEntry();
    void firstEntryOfArea_data();
    void firstEntryOfArea();
    void areasAreTheirEntries();
    void clampedChoice_data();
    void clampedChoice();
};

// Rows sit on both edges of each of the three areas of 41 entries (1–41, 42–82, 83–123) and just
// past them on either side, down to INT_MIN and up to INT_MAX. An entry outside 1–123 must map to
// area 0 rather than to the nearest area.
void LearningAreasTest::areaOfEntry_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("area"); // 0: no entry
    QTest::newRow("INT_MIN") << INT_MIN << 0;
    QTest::newRow("-41") << -41 << 0;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("41") << 41 << 1;
    QTest::newRow("42") << 42 << 2;
    QTest::newRow("82") << 82 << 2;
    QTest::newRow("83") << 83 << 3;
    QTest::newRow("123") << 123 << 3;
    QTest::newRow("124") << 124 << 0;
    QTest::newRow("164") << 164 << 0;
    QTest::newRow("INT_MAX") << INT_MAX << 0;
}

// Each row checks one int, so a value that wraps in the area arithmetic (for example INT_MIN - 1
// or INT_MAX + 1) shows up as a wrong area.
void LearningAreasTest::areaOfEntry()
{
    QFETCH(int, entry);
    QFETCH(int, area);
    QCOMPARE(learning::areaOfEntry(entry), area);
}

// 0 in firstEntry marks a number that is no area. Valid areas start at 1, 42 and 83.
void LearningAreasTest::firstEntryOfArea_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("firstEntry"); // 0: no area
    QTest::newRow("INT_MIN") << INT_MIN << 0;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 42;
    QTest::newRow("3") << 3 << 83;
    QTest::newRow("4") << 4 << 0;
    QTest::newRow("INT_MAX") << INT_MAX << 0;
}

void LearningAreasTest::firstEntryOfArea()
{
    QFETCH(int, area);
    QFETCH(int, firstEntry);
    QCOMPARE(learning::firstEntryOfArea(area), firstEntry);
    // For a number that is no area, learning::area must throw std::out_of_range rather than hand
    // back a neighbouring area.
    if (firstEntry == 0) {
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, learning::area(area));
    } else {
        // Each real area spans exactly 41 entries, so lastEntry is firstEntry + 40. For example,
        // area 2 runs from 42 to 82.
        QCOMPARE(learning::area(area).number, area);
        QCOMPARE(learning::area(area).firstEntry(), firstEntry);
        QCOMPARE(learning::area(area).lastEntry(), firstEntry + 40);
    }
}

void LearningAreasTest::areasAreTheirEntries()
{
    // Every valid entry is mapped to its area and back, so areaOfEntry and Area's range must
    // agree. The entry number in the message names the first one that does not.
    for (int entry = 1; entry <= 123; ++entry) {
        const learning::Area& area = learning::area(learning::areaOfEntry(entry));
        QVERIFY2(area.firstEntry() <= entry && entry <= area.lastEntry(),
                 qPrintable(QString::number(entry)));
    }
}

// Negative values give -1, meaning nothing selected, and values at or past choiceCount give
// choiceCount - 1. A count of 0 or below gives -1 whatever the value. Worked cases: 5 of 5 gives
// 4, and INT_MAX of INT_MAX gives INT_MAX - 1 without overflowing.
void LearningAreasTest::clampedChoice_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("choiceCount");
    QTest::addColumn<int>("held");
    QTest::newRow("INT_MIN of 5") << INT_MIN << 5 << -1;
    QTest::newRow("-2 of 5") << -2 << 5 << -1;
    QTest::newRow("-1 of 5") << -1 << 5 << -1;
    QTest::newRow("0 of 5") << 0 << 5 << 0;
    QTest::newRow("4 of 5") << 4 << 5 << 4;
    QTest::newRow("5 of 5") << 5 << 5 << 4;
    QTest::newRow("INT_MAX of 5") << INT_MAX << 5 << 4;
    QTest::newRow("0 of 1") << 0 << 1 << 0;
    QTest::newRow("INT_MAX of INT_MAX") << INT_MAX << INT_MAX << INT_MAX - 1;
    QTest::newRow("3 of none") << 3 << 0 << -1;
    QTest::newRow("3 of INT_MIN") << 3 << INT_MIN << -1;
    QTest::newRow("INT_MIN of INT_MIN") << INT_MIN << INT_MIN << -1;
}

void LearningAreasTest::clampedChoice()
{
    QFETCH(int, value);
    QFETCH(int, choiceCount);
    QFETCH(int, held);
    QCOMPARE(learning::clampedChoice(value, choiceCount), held);
}

// Only free functions are exercised, so no application object is created.
QTEST_APPLESS_MAIN(LearningAreasTest)
#include "tst_learningareas.moc"
