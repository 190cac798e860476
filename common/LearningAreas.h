#pragma once

#include <QString>
#include <QStringList>

// The shape of the learning table, read by the window, the entry encoding, the configuration
// keys and the simulated module: three areas of 41 entries, numbered 1..123 across the areas,
// so an entry's number is the same in its frame and in its file keys.
namespace learning {

constexpr int areaCount = 3;
constexpr int entriesPerArea = 41;
constexpr int entryCount = areaCount * entriesPerArea;
// The state feedback area ties a relay and its state to a byte string; areas 1 and 2 switch
// relays when a byte string arrives.
constexpr int feedbackArea = 3;

// Relay choice 0 switches an entry off; 1..16 name the module's relays; the control areas
// also offer "场景" (scene), which belongs together with the function choice "场景".
constexpr int relayDisabled = 0;
constexpr int relayCount = 16;
constexpr int sceneRelay = 17;
// Function choices: off, on, toggle, jog, scene (the feedback area: off, on only).
constexpr int functionOff = 0;
constexpr int functionOn = 1;
constexpr int functionToggle = 2;
constexpr int functionJog = 3;
constexpr int sceneFunction = 4;

// These answer for every int: a number that is no area or no entry answers 0, never a
// neighbour's value and never an overflow.

// The first entry of area 1..3; 0 for a number that is no area.
constexpr int firstEntryOfArea(int area)
{
    return area >= 1 && area <= areaCount ? (area - 1) * entriesPerArea + 1 : 0;
}

// The area 1..3 that entry 1..123 belongs to; 0 for a number that is no entry.
constexpr int areaOfEntry(int entry)
{
    return entry >= 1 && entry <= entryCount ? (entry - 1) / entriesPerArea + 1 : 0;
}

struct Area
{
    int number;          // 1..3
    int relayChoices;    // 18 with "场景", 17 without
    int functionChoices; // 5, or 2 in the feedback area
    const char16_t* pageCaption;
    // The configuration file's three sections of the area.
    const char16_t* dataSection;
    const char16_t* relaySection;
    const char16_t* functionSection;

    int firstEntry() const { return firstEntryOfArea(number); }
    int lastEntry() const { return firstEntry() + entriesPerArea - 1; }
    bool isFeedback() const { return number == feedbackArea; }
};

// Area 1..3; any other number throws std::out_of_range, naming it.
const Area& area(int number);

// The selectors' choices as shown, index by index.
QStringList relayChoiceTexts(int area);
QStringList functionChoiceTexts(int area);

// What a selector of `choiceCount` choices holds after being set to `value`: above the last
// choice selects the last, -1 or less selects nothing (-1), as does any value when there are
// no choices.
constexpr int clampedChoice(int value, int choiceCount)
{
    if (choiceCount < 1)
        return -1;
    if (value > choiceCount - 1)
        return choiceCount - 1;
    return value <= -1 ? -1 : value;
}

} // namespace learning
