/*
 * Copies the port text, the baud text and each entry's data text, relay index and function index
 * between the window's controls and a ConfigValues, one function for each direction. Entries are
 * numbered from 1 while the arrays start at 0, so entry n is kept at index n - 1.
 */
#include "app/ControlValues.h"

#include "app/LearningTable.h"

#include <QLineEdit>

ConfigValues collectConfigValues(const LearningTable& table, const QLineEdit& portBox,
                                 const QLineEdit& baudBox)
{
    ConfigValues values;
    values.portNumber = portBox.text();
    values.baudRate = baudBox.text();
    for (int entry = 1; entry <= LearningTable::entryCount; ++entry) {
        // Entry 1 goes to index 0 and the last entry to index entryCount - 1, so the loop fills
        // every array slot exactly once.
        const std::size_t i = std::size_t(entry - 1);
        values.dataText[i] = table.dataText(entry);
        values.relayIndex[i] = table.relayIndex(entry);
        values.functionIndex[i] = table.functionIndex(entry);
    }
    return values;
}

void applyConfigValues(const ConfigValues& values, LearningTable& table, QLineEdit& portBox,
                       QLineEdit& baudBox)
{
    portBox.setText(values.portNumber);
    baudBox.setText(values.baudRate);
    for (int entry = 1; entry <= LearningTable::entryCount; ++entry) {
        const std::size_t i = std::size_t(entry - 1);
        // The data text goes in as it is stored; both index setters pass through the table's
        // clamping.
        table.setDataText(entry, values.dataText[i]);
        table.setRelayIndex(entry, values.relayIndex[i]);
        table.setFunctionIndex(entry, values.functionIndex[i]);
    }
}
