#pragma once

#include <QString>

#include <functional>

// The terminal relayctl talks to: standard output for what the bus says, standard error for
// everything addressed to the technician, standard input for the answers to its questions.
class Console
{
public:
    virtual ~Console() = default;

    virtual bool inputIsTerminal() const = 0;
    virtual bool outputIsTerminal() const = 0;
    virtual bool errorIsTerminal() const = 0;

    // False when the text could not be written (say, the reader of a pipe went away).
    virtual bool printOut(const QString& text) = 0;
    virtual bool printErr(const QString& text) = 0;

    // Asks on standard error and reads one line from standard input, handling events meanwhile
    // (replies from the bus, Ctrl-C). True only for "y" or "yes"; false for anything else, at
    // the end of input, and once `stop` answers true.
    virtual bool askYesNo(const QString& question, const std::function<bool()>& stop) = 0;
};

// The process's own standard streams.
class StandardConsole : public Console
{
public:
    bool inputIsTerminal() const override;
    bool outputIsTerminal() const override;
    bool errorIsTerminal() const override;
    bool printOut(const QString& text) override;
    bool printErr(const QString& text) override;
    bool askYesNo(const QString& question, const std::function<bool()>& stop) override;
};

// Text as the terminal shows it: the log's CR LF line breaks become plain line breaks.
QString forTerminal(QString text);
