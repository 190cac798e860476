#include "simmodel/BusLine.h"

#include <QMetaObject>

BusLine::BusLine(QObject* parent) : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &BusLine::finishIdleFrame);
}

BusLine::~BusLine()
{
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

void BusLine::start()
{
    if (m_pty.isOpen() && !m_reader.joinable())
        m_reader = std::thread([this] { readLoop(); });
}

void BusLine::readLoop()
{
    while (!m_stop) {
        QByteArray bytes = m_pty.read(50);
        if (bytes.isEmpty())
            continue;
        const framing::Clock::time_point at = framing::Clock::now();
        std::lock_guard lock(m_mutex);
        m_pieces.push_back({std::move(bytes), at});
        if (!m_wakePosted) {
            m_wakePosted = true;
            QMetaObject::invokeMethod(this, &BusLine::takePieces, Qt::QueuedConnection);
        }
    }
}

void BusLine::takePieces()
{
    std::deque<Piece> pieces;
    {
        std::lock_guard lock(m_mutex);
        pieces.swap(m_pieces);
        m_wakePosted = false;
    }
    for (const Piece& piece : pieces) {
        // The gap follows the rate the tool has set when a frame begins.
        const auto gap = framing::idleGap(m_pty.lineBaudRate());
        if (std::optional<QByteArray> frame = m_assembler.add(piece.bytes, piece.at, gap))
            emit frameReceived(*frame);
    }
    armIdleTimer();
}

void BusLine::finishIdleFrame()
{
    // Pieces already read but not yet handed over belong before any decision about the gap.
    takePieces();
    if (std::optional<QByteArray> frame = m_assembler.finishIfIdle(framing::Clock::now()))
        emit frameReceived(*frame);
    armIdleTimer();
}

void BusLine::armIdleTimer()
{
    const std::optional<framing::Clock::time_point> due = m_assembler.completesAt();
    if (!due) {
        m_idleTimer.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - framing::Clock::now());
    m_idleTimer.start(std::max<int>(0, int(wait.count())));
}
