#pragma once

#include <QString>

#include <functional>

class QObject;

// Asks the program to end cleanly when the session tells it to (Ctrl-C, SIGTERM, a closed
// terminal): `quit` runs on the thread of `context` with the signal's name, so the module
// can take its link away before the program ends. A reader of the output that goes away
// must not end the program either: writing to it then only fails. Nothing happens on
// systems without these signals.
void onQuitSignals(QObject* context, std::function<void(const QString& signalName)> quit);
