#pragma once

#include <functional>

class QObject;
class QString;

// When the session ends the process politely (SIGTERM, SIGHUP, SIGINT: a log-out, a system
// shutting down), `endSession` runs once on the thread of `context`, from its event loop; it
// must not wait for a person. A second signal ends the process at once, whatever it is doing.
// Call before the event loop runs; a signal that comes before the loop is handled once it
// runs. Nothing happens on platforms without these signals.
void onTerminationSignals(QObject* context, std::function<void()> endSession);

// Where a message goes when no one is there to read a box: standard error, and the system
// log where there is one.
void logWithoutWindow(const QString& text);
