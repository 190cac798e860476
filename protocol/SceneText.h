#pragma once

#include "protocol/EntryEncoding.h"

#include <QString>

#include <array>
#include <optional>

// The data of a scene entry: one state byte per relay of the module, then the user data, the
// bytes that make the scene act when they arrive on the bus. Read back from a data text and
// written into one, so that a scene can be built by choosing each relay's state.
namespace scene {

enum class RelayState : quint8 { Off = 0x00, On = 0x01, NoAction = 0xFF };

// A module has 8 or 16 relays, and a scene one state byte for each of them.
constexpr int smallModule = 8;
constexpr int largeModule = 16;

// The usage page asks for at most 40 bytes per instruction, the state bytes included; a data
// box takes at most as many bytes as its longest acceptable text holds.
constexpr int advisedBytes = 40;
constexpr int maxBytes = encoding::maxDataLength / 2;

struct Scene
{
    int relays = largeModule; // smallModule or largeModule
    // Only the first `relays` count; the others are kept for a change of size.
    std::array<RelayState, largeModule> states = filled(RelayState::NoAction);
    // Hex digits without blanks, upper case; an odd count is allowed, as in any data text.
    // Whatever else it holds is written as it is, for the data text's check to refuse.
    QString userData;

    // State bytes and user data, an odd last digit counting as a byte.
    int byteCount() const { return relays + int((userData.size() + 1) / 2); }

    static std::array<RelayState, largeModule> filled(RelayState state);
};

// How a scene's length stands against the advice and the data box's limit.
enum class Fit {
    Fits,
    OverAdvised, // more than the usage page's 40 bytes: the modules may not take it
    TooLong,     // more than a data box takes: it cannot be written
};
Fit fitOf(const Scene& scene);

// A data text (blanks ignored) read as a scene of exactly `relays` relays: hex digits only,
// the first `relays` bytes each 00, 01 or FF. Nothing when it is no such scene.
std::optional<Scene> readSceneOf(const QString& dataText, int relays);

// A data text read as a scene of either size; where both fit, `preferredRelays` decides.
std::optional<Scene> readScene(const QString& dataText, int preferredRelays);

// The scene as a data text: every byte as two digits and a blank between bytes
// ("01 00 FF A1 B2"); an odd last digit of the user data stands alone.
QString sceneText(const Scene& scene);

} // namespace scene
