#pragma once

#include <QObject>

// The requests to stop that a program receives from outside (Ctrl-C, a session ending, a
// system shutting down: SIGINT, SIGTERM, SIGHUP), delivered once as a Qt signal on the thread
// that created the watcher, from its event loop, so that the program can end its work
// properly instead of being cut off. The next such request is not caught: it ends the
// process at once, whatever the first one's work is doing. A request that comes before the
// event loop runs is delivered once it runs. Where the platform has no such signals, nothing
// is ever received.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    // Catches the first request from now on. One watcher per process.
    explicit StopSignals(QObject* parent = nullptr);

    // True once a request has arrived.
    bool received() const { return m_received; }

    // A reader of the program's output that goes away must not end the program: writing to
    // it then only fails.
    static void survivePipeReadersGoingAway();
    // "SIGTERM" and the like, for messages.
    static QString nameOf(int signalNumber);

signals:
    void stopRequested(int signalNumber);

private:
    bool m_received = false;
};
