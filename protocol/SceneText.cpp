/*
 * Converts between data texts and scenes. readSceneOf checks for hex digits with blanks removed,
 * turns the first bytes into relay states and keeps the rest as user data. readScene tries the
 * preferred relay count first and then the other one. sceneText writes the bytes back as spaced
 * hex, and fitOf weighs the byte count against both limits.
 */
#include "protocol/SceneText.h"

#include "common/HexText.h"

#include <algorithm>

namespace scene {

namespace {

// Any byte other than 00, 01 or FF has no state, and then the whole read fails.
std::optional<RelayState> stateOf(int byte)
{
    switch (byte) {
    case int(RelayState::Off):
        return RelayState::Off;
    case int(RelayState::On):
        return RelayState::On;
    case int(RelayState::NoAction):
        return RelayState::NoAction;
    default:
        return std::nullopt;
    }
}

} // namespace

std::array<RelayState, largeModule> Scene::filled(RelayState state)
{
    std::array<RelayState, largeModule> states;
    states.fill(state);
    return states;
}

Fit fitOf(const Scene& scene)
{
    const int bytes = scene.byteCount();
    if (bytes > maxBytes)
        return Fit::TooLong;
    return bytes > advisedBytes ? Fit::OverAdvised : Fit::Fits;
}

std::optional<Scene> readSceneOf(const QString& dataText, int relays)
{
    if (relays != smallModule && relays != largeModule)
        return std::nullopt;
    const QString digits = encoding::stripSpaces(dataText);
    // Two digits are needed per relay, so 8 relays need at least 16 digits; the digits after them
    // become user data, which may be empty or odd in count.
    if (digits.size() < 2 * relays || !std::all_of(digits.cbegin(), digits.cend(), encoding::isHexDigit))
        return std::nullopt;
    Scene read;
    read.relays = relays;
    const QByteArray latin = digits.toLatin1();
    for (int relay = 0; relay < relays; ++relay) {
        const std::optional<RelayState> state =
            stateOf(hexPairToByte(latin.constData() + 2 * relay, 2));
        if (!state)
            return std::nullopt;
        read.states[std::size_t(relay)] = *state;
    }
    read.userData = digits.mid(2 * relays);
    return read;
}

std::optional<Scene> readScene(const QString& dataText, int preferredRelays)
{
    // A preferred count other than 8 or 16 falls back to 8, because readSceneOf refuses the
    // preferred count itself.
    const int other = preferredRelays == smallModule ? largeModule : smallModule;
    if (std::optional<Scene> preferred = readSceneOf(dataText, preferredRelays))
        return preferred;
    return readSceneOf(dataText, other);
}

QString sceneText(const Scene& scene)
{
    QString digits;
    for (int relay = 0; relay < scene.relays; ++relay)
        digits += QLatin1String(encoding::byteToHexPair(int(scene.states[std::size_t(relay)])));
    return spacedHexText(digits + scene.userData);
}

} // namespace scene
