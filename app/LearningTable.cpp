/*
 * Creates and holds the relay selector, function selector and data box of every learning entry,
 * and reads and writes them by entry number. Each area's entries fill up to three columns of 16
 * rows. Their places come from the columnPlaces table and they are created on the area's page
 * layer. The getters and setters go straight to the controls; both index setters go through
 * clampedChoice.
 */
#include "app/LearningTable.h"

#include "app/WindowLayout.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Where each column of an area starts, relative to the tab control.
struct ColumnPlace
{
    int relayX, functionX, dataX, firstRowY;
};
// Indexed first by area number minus 1, then by column; the offsets differ by a few pixels from
// area to area.
const std::array<std::array<ColumnPlace, 3>, 3> columnPlaces = {{
    {{{0, 59, 102, 23}, {360, 419, 464, 23}, {720, 779, 824, 23}}},
    {{{3, 62, 105, 24}, {360, 419, 464, 24}, {720, 779, 824, 24}}},
    {{{3, 62, 105, 23}, {360, 419, 462, 23}, {720, 779, 822, 23}}},
}};

} // namespace

LearningTable::LearningTable(const std::array<QWidget*, 3>& pageLayers)
{
    QFont dataFont;
    dataFont.setPixelSize(10);
    dataFont.setWeight(QFont::Normal);

    for (int entry = 1; entry <= entryCount; ++entry) {
        const learning::Area& info = learning::area(areaOfEntry(entry));
        const int k = entry - info.firstEntry() + 1; // place in the area, 1..41
        // Example: an entry with k = 20 goes to column 1, row 20 - 16 = 4, so y is firstRowY + 75.
        const int column = k <= 16 ? 0 : (k <= 32 ? 1 : 2);
        const int row = k - (column == 0 ? 0 : column == 1 ? 16 : 32); // 1-based
        const ColumnPlace& place = columnPlaces[info.number - 1][column];
        const int y = place.firstRowY + 25 * (row - 1);
        QWidget* layer = pageLayers[info.number - 1];

        // Entry n is kept at index n - 1, matching the getters' at(entry - 1), which throws for a
        // number out of range.
        Entry& e = m_entries[entry - 1];
        // Relay selector names are zero-padded to three digits, so entry 7 gets 组合框007; function
        // selectors use 600 + entry and data boxes 100 + entry.
        e.relay =
            makeSelector(layer, QStringLiteral("组合框%1").arg(entry, 3, 10, QLatin1Char('0')),
                         QRect(place.relayX, y, 55, 20), learning::relayChoiceTexts(info.number));
        e.function = makeSelector(layer, QStringLiteral("组合框%1").arg(600 + entry),
                                  QRect(place.functionX, y, 38, 20),
                                  learning::functionChoiceTexts(info.number));
        e.function->setCurrentIndex(learning::functionOn); // until a configuration is loaded
        e.data = makeUpperCaseEdit(layer, QStringLiteral("编辑框%1").arg(100 + entry),
                                   QRect(place.dataX, y, 230, 20));
        e.data->setFont(dataFont);
    }
}

int LearningTable::relayIndex(int entry) const
{
    // Read from the control itself, so the value is whatever the selector shows at that moment, -1
    // when nothing is selected.
    return relaySelector(entry)->currentIndex();
}

int LearningTable::functionIndex(int entry) const
{
    return functionSelector(entry)->currentIndex();
}

QString LearningTable::dataText(int entry) const
{
    return dataBox(entry)->text();
}

void LearningTable::setRelayIndex(int entry, int value)
{
    setClampedIndex(relaySelector(entry), value);
}

void LearningTable::setFunctionIndex(int entry, int value)
{
    setClampedIndex(functionSelector(entry), value);
}

void LearningTable::setDataText(int entry, const QString& text)
{
    dataBox(entry)->setText(text);
}

void LearningTable::setClampedIndex(QComboBox* selector, int value)
{
    // clampedChoice receives this selector's own count, so one stored value fits selectors of
    // different lengths.
    selector->setCurrentIndex(learning::clampedChoice(value, selector->count()));
}
