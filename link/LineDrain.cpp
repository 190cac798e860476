#include "link/LineDrain.h"

#ifdef Q_OS_WIN
#include <windows.h>

bool drainLine(qintptr deviceHandle, QDeadlineTimer)
{
    // Bounded by the device's write time-outs, which the port sets.
    return FlushFileBuffers(reinterpret_cast<HANDLE>(deviceHandle)) != 0;
}
#else
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

struct Drain
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool drained = false;
};

} // namespace

bool drainLine(qintptr deviceHandle, QDeadlineTimer deadline)
{
    // tcdrain has no time limit of its own, so it runs beside the caller on its own copy of
    // the descriptor; a drain that outlives its deadline then harms nothing.
    const int fd = ::fcntl(int(deviceHandle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    auto drain = std::make_shared<Drain>();
    std::thread([fd, drain] {
        int result;
        do
            result = ::tcdrain(fd);
        while (result != 0 && errno == EINTR);
        ::close(fd);
        std::lock_guard lock(drain->mutex);
        drain->done = true;
        drain->drained = result == 0;
        drain->finished.notify_all();
    }).detach();

    std::unique_lock lock(drain->mutex);
    if (deadline.isForever()) {
        drain->finished.wait(lock, [&] { return drain->done; });
        return drain->drained;
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime()));
    if (drain->finished.wait_until(lock, until, [&] { return drain->done; }))
        return drain->drained;
    lock.unlock();
    // Throwing the rest away also lets the waiting drain return.
    ::tcflush(int(deviceHandle), TCOFLUSH);
    return false;
}
#endif
