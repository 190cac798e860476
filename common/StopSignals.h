#pragma once

#include <QObject>

// The requests to stop that a program receives from outside (Ctrl-C, the session ending, a
// system shutting down), delivered as a Qt signal on the thread that created the watcher, so
// that the program can end its work properly instead of being cut off. Where the platform has
// no such signals, nothing is ever received.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    // Catches SIGINT, SIGTERM and SIGHUP from now on. One watcher per process.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // How many requests have arrived so far.
    int count() const { return m_count; }

signals:
    void received(int signalNumber);

private:
    void readPending();
    int m_count = 0;
};
