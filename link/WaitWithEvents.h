#pragma once

#include <functional>

// Tells a wait to end before its time, for instance because the window has closed and the
// procedure that waits must not go on.
using StopRequest = std::function<bool()>;

// Lets at least `milliseconds` pass on a monotonic clock while the thread keeps handling its
// events (port deliveries, timer ticks, clicks, painting). It sleeps in the event dispatcher
// between events rather than polling, and leaves a quit request to the main loop. A stop
// request, checked after each batch of events, ends it early.
void waitWithEvents(int milliseconds, const StopRequest& stop = {});
