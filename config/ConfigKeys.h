#pragma once

#include "common/LearningAreas.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class IniDocument;

// The 371 keys of a configuration file, in the order the program writes them.
struct ConfigKey
{
    enum class Kind { PortNumber, BaudRate, Data, Relay, Function };
    Kind kind;
    int entryNumber; // 1..123 for Data, Relay and Function; 0 otherwise
    QString section;
    QString key;
};

const std::vector<ConfigKey>& configKeys();

// The ten sections of a configuration file, in the order the program writes them.
const QStringList& configSections();

// Everything a configuration file holds, as plain values.
struct ConfigValues
{
    QString portNumber;
    QString baudRate;
    std::array<QString, learning::entryCount> dataText; // index = entry number - 1
    std::array<int, learning::entryCount> relayIndex{}; // not clamped: the window clamps
    std::array<int, learning::entryCount> functionIndex{};
};

// All 371 keys from one document, in its encoding: missing texts are empty, selector values
// go through the leading-number conversion (full-width digits included), missing ones read 0.
ConfigValues readConfigValues(const IniDocument& document);

// The selector values as the window holds them once loaded: each brought within its area's
// choices (above the last selects the last, -1 or less selects nothing).
void clampToChoices(ConfigValues& values);

// All 371 keys into one document, in its encoding and in file order, with the same result as
// writing them one by one.
void writeConfigValues(IniDocument& document, const ConfigValues& values);
