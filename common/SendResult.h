#pragma once

#include <QString>

// What became of one write to the bus: answered by the serial port, and passed on unchanged
// by whoever runs a procedure (the window, relayctl), so that both read a failure alike.
struct SendResult
{
    enum class Status {
        Written,    // every byte has left the line
        PortClosed, // the port was not open when the write was asked for
        Failed,     // the write failed, timed out, or the port went away during it
    };
    Status status = Status::Written;
    QString failure; // why the bytes did not go out, for the technician

    bool written() const { return status == Status::Written; }
};
