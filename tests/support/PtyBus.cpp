/*
 * Stands a pseudo-terminal in for the bus. A reader thread, started only when the line opened,
 * loops on the master and stores each non-empty read with its arrival time under the mutex that
 * every accessor also takes. A hang-up is asked for through an atomic flag and carried out by the
 * reader itself, which then exits. reply and unread check m_hungUp under that lock, so they never
 * touch a closed line.
 */
#include "support/PtyBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

PtyBus::PtyBus()
{
    if (m_line.isOpen())
        m_reader = std::thread([this] { readLoop(); });
}

PtyBus::~PtyBus()
{
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

bool PtyBus::linkAs(const QString& portsFolder, int portNumber) const
{
    QDir().mkpath(portsFolder);
    const QString link = portsFolder + QStringLiteral("/COM") + QString::number(portNumber);
    // The old link is removed first, because QFile::link does not replace an existing file.
    QFile::remove(link);
    return QFile::link(slavePath(), link);
}

void PtyBus::readLoop()
{
    while (!m_stop) {
        if (m_hangUpAsked) {
            // Closed here, by the thread that reads it, never under a read in progress.
            std::lock_guard lock(m_mutex);
            m_line.hangUp();
            m_hungUp = true;
            return;
        }
        const QByteArray bytes = m_line.read(5);
        if (!bytes.isEmpty()) {
            std::lock_guard lock(m_mutex);
            // The time is taken after the read returns, so it is the time the bus read the bytes.
            m_pieces.push_back({Clock::now(), bytes});
        }
    }
}

QByteArray PtyBus::received() const
{
    std::lock_guard lock(m_mutex);
    QByteArray all;
    for (const Piece& piece : m_pieces)
        all += piece.bytes;
    return all;
}

std::vector<PtyBus::Piece> PtyBus::pieces() const
{
    std::lock_guard lock(m_mutex);
    return m_pieces;
}

void PtyBus::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_pieces.clear();
}

qsizetype PtyBus::unread() const
{
    std::lock_guard lock(m_mutex); // the reader closes the line under this lock
    return m_hungUp ? 0 : m_line.unread();
}

bool PtyBus::waitForBytes(qsizetype count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (received().size() < count) {
        if (deadline.hasExpired())
            return false;
        // Runs the test thread's Qt events so that tool code driven by them can write; the 1 ms
        // sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PtyBus::reply(const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    // After a hang-up, replies are dropped without notice.
    if (!m_hungUp)
        m_line.write(bytes);
}

void PtyBus::hangUp()
{
    m_hangUpAsked = true;
    // The reader notices within one read's wait; the line is down once it has.
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        {
            std::lock_guard lock(m_mutex);
            // Without a reader thread no one will close the line, so there is nothing to wait for;
            // after 10 s it gives up silently.
            if (m_hungUp || !m_reader.joinable())
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
