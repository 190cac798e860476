// relaysim: a simulated relay module on a pseudo-terminal, for trying the tool without
// hardware and for testing it end to end.
#include "common/AppIdentity.h"
#include "common/DataFolder.h"
#include "common/StopSignals.h"
#include "sim/ModuleWindow.h"
#include "sim/StandardInput.h"
#include "simmodel/BusLine.h"
#include "simmodel/DeviceLink.h"
#include "simmodel/PanelKeys.h"
#include "simmodel/RelayModule.h"
#include "simmodel/WindowPlacement.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <memory>

namespace {

// Brace placeholders such as {frameBytes} are filled in by helpPage, so the limits the page shows
// come from the same constants the module uses.
const char* const helpText =
    R"(Usage: relaysim [--link PATH | --port N] [--relays 8|16] [--jog-ms N] [--key HEX]...
                [--headless]

A model of a relay module on the tool's serial bus, built from the frames the tool sends;
not a copy of any firmware. It opens a pseudo-terminal and prints the device path of its
end; the tool opens that device as its port (for example through --link build/ports/COM1,
which the tool opens as port 1). A simulated wall panel with keys sits on the same bus.

Options:
  --link PATH     make PATH a symbolic link to the module's device, and remove it at the end
                  (also on Ctrl-C, SIGTERM and SIGHUP). The module marks the link as its own
                  while it runs (a lock file, as serial programs lock their devices), so
                  the tool can tell it from one left behind. A dangling link, or one into
                  the pseudo-terminals that no running module marks (left by a module that
                  was killed), is replaced; a file, a folder or a link to something else that
                  exists is refused (exit status 1), and so is the link of a module that
                  runs (exit status 3).
  --port N        link as the tool's port N: PATH is ports/COM<N> in the data folder that
                  relaytool and relayctl use (the build folder, or ~/.config/relaytool/
                  relaytool/ for an installed copy)
  --relays 8|16   the module's relays (default 16): lamps, and state bytes in a scene
  --jog-ms N      how long a jog keeps its relay on, in milliseconds (default 500)
  --key HEX       a panel key's frame, as hex bytes (blanks allowed: "5A 01 01 A5").
                  Repeat it for more keys (at most {maxKeys}); the first --key replaces the
                  default keys, {defaultKeys}
                  (head 5A, panel 01, key number, end A5: none begins with FD, as the
                  tool's frames do).
  --headless      no window: one JSON line per event on standard output, and commands
                  on standard input
  --help          this text

Panel keys: the window has a button for each key; headless, a line on standard input
  press N      presses key N;
  press HEX    puts any frame of hex bytes on the bus as a key would.
  A pressed key's frame goes on the bus (the tool receives it, as from a panel), and the
  module hears it there as any other frame: outside a learning session it is a trigger.
  Learn a key: press it, take its frame from the tool's receive log into an entry's data,
  write the page, press it again.

What the module does:
  Framing: bytes that arrive within an idle gap of 3.5 character times at the line's baud
    rate (at least 3 ms) form one frame, however many reads they took. The rate in force
    when a frame begins holds for the whole frame. A frame longer than {frameBytes} bytes
    is refused (too-long); the module keeps only its first {frameBytes}.
  Fixed frames are recognised by all of their bytes. Network setup, panel, mode and address
    commands are shown and logged; the mode command sets the shown mode.
  Learning: the learning start frame opens a session, an area start frame selects its area,
    each entry frame (FD DF kind relay parameter entry data...) is stored in the slot of its
    entry number, and the area end and learning end frames close the session. Entries not
    sent keep what their slot held. An entry frame whose number lies outside the session's
    area, whose kind does not belong to the area (switch 1D, toggle 2D, jog 3D, scene 4D in
    areas 1 and 2; feedback 5D in area 3), whose fields no such frame has, or that comes
    outside a session is refused and stored nowhere. A cancelled write (start, area start,
    area end, learning end) changes nothing.
  An erase frame empties its area.
  Triggers: outside a session every other frame is a trigger. Each learned entry of areas 1
    and 2 whose data equals the frame acts, in entry order: switch off or on, toggle, jog
    (on, then off after --jog-ms; a later action on the relay cancels that), scene. A scene
    entry's data is one state byte per relay (01 on, 00 off, FF or anything else unchanged;
    8 or 16 bytes by --relays) followed by its trigger.
  Feedback: each change of a relay's state sends, for every feedback entry with that relay
    and that state, the entry's data bytes on the bus, in entry order.
  Writes: answers and pressed keys' frames go on the bus one write each, at least {spacing} ms
    apart. At most {waiting} wait for their turn; more are dropped and counted (event dropped).

Headless output: one JSON object per line, flushed at once. Every object has "event" (its
name) and "t" (milliseconds since the start); the other keys by event:
  ready      device, link (path or null), relays, jogMs, keys (hex of each key)   once,
             when the line is up
  frame      hex, length, type, area (area frames), entry (entry frames)   every frame,
             first; hex holds at most the first {frameBytes} bytes, length counts them all;
             type: network-config panel mode address erase learning-start area-start
             area-end learning-end entry other
  netconfig, panel                                        those commands
  mode       mode (0..2)                                  the mode command
  address    address (two hex digits, or null)            the address command
  session    open (true/false), area (1..3 or null)       after each session frame
  learned    entry, area, kind, relay, parameter, data, trigger   an entry stored
  refused    reason, detail, hex                          a frame not taken;
             reason: outside-session no-area wrong-area wrong-kind malformed unexpected
             too-long
  erased     area                                         an erase frame
  table      entries (the learned entries, as in learned) after learning end and erase
  relay      relay, on (true/false), cause ("entry N" or "jog")   a relay changes
  trigger    hex, entries (those that acted), relays (one 0/1 per relay, after)
  feedback   entry, hex, written (false when nobody reads the line)   an answer sent
  pressed    hex, key (the key's number; absent for other frames), written   a pressed
             key's frame put on the bus, before the module hears it
  dropped    hex, entry (an answer) or key (a press), waiting, dropped (so far)   a write
             over the bound
  lost       frames                                       frames the module fell behind on
  bad-command  line, detail                               a line on standard input not taken
  stopping   reason                                       before the program ends
kind: switch toggle jog scene feedback; relay and parameter are the frame's bytes (a
scene has FF for both); hex and data are upper-case hex digits without blanks; trigger is
the data that makes a control entry act (null for a scene shorter than its state bytes).
)";

// The parsed command line: what the module is built from, where its link goes, and whether it runs
// with a window.
struct Settings
{
    // parse sets relayCount and jogMs only when their options are given, so otherwise they keep
    // the values RelayModule::Options starts with; keys are always set.
    RelayModule::Options module;
    // The --link value as given, empty when the option is absent; main puts the ports/COM<N> path
    // here when port is set, and an empty value at that point means no link is made.
    QString link;
    int port = 0; // link as the tool's port of this number; 0 for none
    bool headless = false;
};

// The exit status when a simulated module that runs already has the link asked for.
constexpr int moduleRunsOnTheLink = 3;

// Returns 1 so that a caller can write `return fail(...)` both from main, as the exit status, and
// from parse, as its std::optional<int>.
int fail(const QString& message)
{
    std::fprintf(stderr, "relaysim: %s\n", qPrintable(message));
    return 1;
}

QString spacedHex(const QByteArray& bytes)
{
    // For the bytes 5A 01 01 A5, toHex(' ') gives "5a 01 01 a5" and toUpper turns it into "5A 01
    // 01 A5", the form the help text uses for keys.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString helpPage()
{
    QStringList keys;
    for (const QByteArray& key : panelkeys::defaultKeys())
        keys.append(spacedHex(key));
    // QString::replace changes every occurrence, which matters for {frameBytes}, which appears
    // several times in the text.
    return QString::fromUtf8(helpText)
        .replace(QStringLiteral("{maxKeys}"), QString::number(panelkeys::maxKeys))
        .replace(QStringLiteral("{defaultKeys}"), keys.join(QStringLiteral(", ")))
        .replace(QStringLiteral("{frameBytes}"), QString::number(framing::maxFrameBytes))
        .replace(QStringLiteral("{spacing}"), QString::number(RelayModule::writeSpacing.count()))
        .replace(QStringLiteral("{waiting}"), QString::number(RelayModule::maxWaitingWrites));
}

// Answers an exit code when the program should end at once (help shown, bad options).
std::optional<int> parse(const QStringList& arguments, Settings* settings)
{
    // The options have no short names; each option that takes a value names it ("PATH", "N",
    // "HEX") for the parser.
    QCommandLineParser parser;
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption link(QStringLiteral("link"), {}, QStringLiteral("PATH"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("N"));
    const QCommandLineOption relays(QStringLiteral("relays"), {}, QStringLiteral("N"));
    const QCommandLineOption jog(QStringLiteral("jog-ms"), {}, QStringLiteral("N"));
    const QCommandLineOption key(QStringLiteral("key"), {}, QStringLiteral("HEX"));
    const QCommandLineOption headless(QStringLiteral("headless"));
    parser.addOptions({help, link, port, relays, jog, key, headless});
    // The parse fails on an unknown option or on a value option given without its value.
    if (!parser.parse(arguments))
        return fail(parser.errorText() + QStringLiteral(" (see relaysim --help)"));
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1 (see relaysim --help)")
                        .arg(parser.positionalArguments().first()));
    // Help is checked before any value is validated, so `relaysim --relays 3 --help` prints the
    // page and exits with 0.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(helpPage()), stdout);
        return 0;
    }
    if (parser.isSet(relays)) {
        const QString value = parser.value(relays);
        // The text is compared as it is, so "08" or "+16" are refused, though toInt would take
        // them.
        if (value != QLatin1String("8") && value != QLatin1String("16"))
            return fail(QStringLiteral("--relays takes 8 or 16, not %1").arg(value));
        settings->module.relayCount = value.toInt();
    }
    if (parser.isSet(jog)) {
        bool ok = false;
        const int ms = parser.value(jog).toInt(&ok);
        // toInt leaves ok false for text that is not a number or that overflows an int; zero and
        // negative values are refused as well.
        if (!ok || ms < 1)
            return fail(QStringLiteral("--jog-ms takes a number of milliseconds from 1, not %1")
                            .arg(parser.value(jog)));
        settings->module.jogMs = ms;
    }
    // The defaults are put in first so that a run without --key keeps them; the first --key clears
    // them all, and only the keys given remain.
    settings->module.keys = panelkeys::defaultKeys();
    if (parser.isSet(key)) {
        const QStringList given = parser.values(key);
        // The count is checked before any key is parsed, so too many keys fail even when every one
        // of them is well formed.
        if (given.size() > panelkeys::maxKeys)
            return fail(QStringLiteral("--key given %1 times; a panel has at most %2 keys")
                            .arg(given.size())
                            .arg(panelkeys::maxKeys));
        settings->module.keys.clear();
        for (const QString& text : given) {
            QString reason;
            const std::optional<QByteArray> frame = panelkeys::parseFrame(text, &reason);
            // The number in the message is the failing key's position: the keys accepted so far
            // plus one, so a bad third --key reports "--key 3: …".
            if (!frame)
                return fail(QStringLiteral("--key %1: %2")
                                .arg(settings->module.keys.size() + 1)
                                .arg(reason));
            settings->module.keys.append(*frame);
        }
    }
    // An unset option yields an empty value here, which the rest of main takes as "no link".
    settings->link = parser.value(link);
    if (parser.isSet(port)) {
        bool ok = false;
        const int number = parser.value(port).toInt(&ok);
        if (!ok || number < 1)
            return fail(QStringLiteral("--port takes a port number from 1, not %1")
                            .arg(parser.value(port)));
        // This check sits inside the --port branch, so it only runs when --port is given and
        // valid.
        if (parser.isSet(link))
            return fail(QStringLiteral("--link and --port name the same link; give one"));
        settings->port = number;
    }
    settings->headless = parser.isSet(headless);
    // No value means the program goes on to run.
    return std::nullopt;
}

// Headless, every event is one JSON line on standard output. A reader that went away ends
// the run; the link still goes.
void writeEventLines(RelayModule& module, QCoreApplication& app)
{
    // A compact JSON document has no line breaks, so each event is exactly one line. A short write
    // or a failed flush means the reader is gone; quitting makes exec return, after which main
    // still removes the link.
    QObject::connect(&module, &RelayModule::event, &app, [&app](const QJsonObject& e) {
        const QByteArray line = QJsonDocument(e).toJson(QJsonDocument::Compact) + '\n';
        // Queued, since the first line is written before the event loop runs.
        if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) ||
            std::fflush(stdout) != 0)
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

// Headless, the lines of standard input press the panel's keys.
void takeCommands(StandardInput& input, RelayModule& module)
{
    // Blank lines are skipped without an event. Any other line is parsed against the module's
    // configured keys, either as a key number or as a frame of hex; a line that parses as neither
    // becomes a bad-command event carrying the parser's reason.
    QObject::connect(&input, &StandardInput::lineRead, &module, [&module](const QString& line) {
        if (line.trimmed().isEmpty())
            return;
        QString reason;
        if (const std::optional<panelkeys::Press> press =
                panelkeys::parsePressLine(line, module.options().keys, &reason))
            module.press(press->frame, press->key);
        else
            module.announce(QStringLiteral("bad-command"),
                            {{QStringLiteral("line"), line}, {QStringLiteral("detail"), reason}});
    });
}

} // namespace

// The order of steps matters: options are parsed, the application is created, stop handling is
// installed, the pseudo-terminal is opened and linked, the module is wired to the line, the output
// is set up, ready is announced, reading starts, and after the event loop ends the reader is
// stopped and the link is removed.
int main(int argc, char* argv[])
{
    // The arguments are converted by hand because parse runs before any application object exists,
    // so --help and bad options work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Settings settings;
    // A value means the program ends now: 0 after the help page, 1 after a failure message.
    if (const std::optional<int> exitCode = parse(arguments, &settings))
        return *exitCode;

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display the window's toolkit would abort with a message about plugins.
    if (!settings.headless && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return fail(QStringLiteral("no display to show the module's window on; use --headless"));
#endif
    // Headless runs need no display at all.
    std::unique_ptr<QCoreApplication> app;
    // The application is held through its base class, so the rest of main uses either kind of
    // application the same way.
    if (settings.headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);

    // The tool's identity, so that the data folder is the tool's own.
    setApplicationIdentity();
    // For example, --port 2 makes the link path the ports folder of the tool's data folder
    // followed by /COM2.
    if (settings.port > 0)
        settings.link =
            portsFolder(defaultDataFolder()) + QStringLiteral("/COM%1").arg(settings.port);

    // From before the link is made, so that a stop request at any moment still lets the
    // module take its link away (a request that comes before the event loop runs is delivered
    // once it does). A reader of the output that goes away ends the run the same way.
    StopSignals::survivePipeReadersGoingAway();
    // stops lives for the whole of main; its signal is connected further down, once the module
    // exists to announce the stop.
    const StopSignals stops;

    BusLine line;
    // This failure exits before any link exists, so nothing is left behind.
    if (!line.isOpen())
        return fail(QStringLiteral("cannot open a pseudo-terminal: %1").arg(line.errorString()));
    DeviceLink link;
    QString linkPath;
    if (!settings.link.isEmpty()) {
        QString reason;
        // Failing because another module runs on the link gives exit status 3; every other refusal
        // or error gives 1.
        if (!link.make(settings.link, line.devicePath(), &reason)) {
            fail(reason);
            // Told apart, so that a script can use the module that runs there.
            return link.refusedForRunningModule() ? moduleRunsOnTheLink : 1;
        }
        // The absolute form is what the ready event, the window and the placement get; make itself
        // used the path as given.
        linkPath = QFileInfo(settings.link).absoluteFilePath();
    }

    // The module writes through the line. line is declared earlier, so it is destroyed after
    // module, and the captured reference stays valid for as long as the module can use it.
    RelayModule module(settings.module,
                       [&line](const QByteArray& bytes) { return line.write(bytes); });
    // frameReceived comes from takeFrames on the event loop's thread, so handleFrame never runs on
    // the reader thread.
    QObject::connect(&line, &BusLine::frameReceived, &module, &RelayModule::handleFrame);
    QObject::connect(&line, &BusLine::framesLost, &module, [&module](qint64 count) {
        module.announce(QStringLiteral("lost"), {{QStringLiteral("frames"), count}});
    });

    std::unique_ptr<ModuleWindow> window;
    std::unique_ptr<StandardInput> input;
    // Headless, events go to standard output and commands come from standard input; with a window,
    // the window shows the module, and a single human-readable line goes to standard output.
    if (settings.headless) {
        writeEventLines(module, *app);
        input = std::make_unique<StandardInput>();
        takeCommands(*input, module);
    } else {
        window = std::make_unique<ModuleWindow>(module, line.devicePath(), linkPath);
        window->placeOnScreen(placement::indexOfLink(linkPath));
        window->show();
        // The second %s is empty without a link. The buffer that qPrintable makes lives until the
        // end of the full expression, so it is still valid while printf reads it.
        std::printf("relaysim: simulated relay module on %s%s\n", qPrintable(line.devicePath()),
                    linkPath.isEmpty() ? ""
                                       : qPrintable(QStringLiteral(", linked as ") + linkPath));
        std::fflush(stdout);
    }
    // The module takes its link away before it ends, also when the session asks it to stop.
    QObject::connect(&stops, &StopSignals::stopRequested, app.get(), [&](int signalNumber) {
        // The stopping event is announced before quit, so a headless reader learns which signal
        // ended the run; quit makes exec return, and the link removal below then runs.
        module.announce(QStringLiteral("stopping"),
                        {{QStringLiteral("reason"), StopSignals::nameOf(signalNumber)}});
        app->quit();
    });

    // The keys are given as hex without blanks, as the ready event's keys field is.
    QJsonArray keys;
    for (const QByteArray& key : settings.module.keys)
        keys.append(QString::fromLatin1(key.toHex().toUpper()));
    // This is announced before the event loop runs; in headless mode it is written at once by the
    // lambda in writeEventLines, which is why that lambda queues its quit.
    module.announce(
        QStringLiteral("ready"),
        {{QStringLiteral("device"), line.devicePath()},
         {QStringLiteral("link"), linkPath.isEmpty() ? QJsonValue() : QJsonValue(linkPath)},
         {QStringLiteral("relays"), settings.module.relayCount},
         {QStringLiteral("jogMs"), settings.module.jogMs},
         {QStringLiteral("keys"), keys}});
    // Reading starts only after every connection is made, so no frame can arrive before
    // handleFrame is connected.
    line.start();
    const int result = app->exec();
    // What is still on its way in is left unread: the module ends now, whatever came before.
    line.stop();
    // This runs however exec ended: a stop signal, an output reader that went away, or the last
    // window closing, which by Qt's default quits the application.
    link.remove();
    return result;
}
