#pragma once

#include "common/SendResult.h"
#include "protocol/EntryEncoding.h"

#include <QByteArray>
#include <QString>

// What a bus procedure needs from whoever runs it: the window with its controls, relayctl
// with the terminal and a table loaded from a file, tests with a fake in virtual time.
class ProcedureHost
{
public:
    // As the port answers it: a host passes on what its port said.
    using SendResult = ::SendResult;

    // How a wait ended.
    enum class WaitAnswer {
        GoOn,      // the time has passed
        Interrupt, // the time has passed, and the technician asked to stop: a learning
                   // session still open is closed properly before the procedure ends
        Abandon,   // stop at once: nothing more goes on the bus and nothing more is shown
    };

    enum class Buttons { Ok, OkCancel };
    // Every box has this caption unless it is given one of its own.
    static inline const QString infoCaption = QStringLiteral("信息：");

    virtual ~ProcedureHost() = default;

    // True while the port is open; asked once, when a procedure starts.
    virtual bool portOpen() const = 0;
    // One complete write. Answers Written only once every byte has left.
    virtual SendResult send(const QByteArray& bytes) = 0;
    // Lets at least `milliseconds` pass while replies keep being shown.
    virtual WaitAnswer wait(int milliseconds) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text, const QString& caption) = 0;
    // A message for the technician; the answer, if any, changes nothing.
    virtual void showMessage(const QString& text, const QString& caption, Buttons buttons) = 0;
    virtual void setProgress(int position) = 0;
    virtual void appendLog(const QString& text) = 0;
    // An entry of the learning table as it stands now (1..123).
    virtual encoding::EntryValues entry(int number) = 0;
    // The scene choices of a sent entry made to agree; -1 leaves a selector as it is.
    virtual void setSceneChoices(int number, int relayIndex, int functionIndex) = 0;
};
