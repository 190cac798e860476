/*
 * Implements the standard console over stdio: whether each stream is a terminal, printing, and a
 * yes/no question asked on standard error. Text is written in the local 8-bit encoding and flushed
 * on every print, so standard output and standard error appear in the order they were printed. The
 * answer is read with a blocking line read on Windows, and elsewhere one byte at a time through a
 * socket notifier while events keep being processed.
 */
#include "ctl/Console.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <QSocketNotifier>
#include <unistd.h>
#endif

namespace {

bool isTerminal(FILE* stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

bool print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    // The stream is flushed even after a short write; success needs every byte written and the
    // flush to succeed.
    return std::fflush(stream) == 0 && written;
}

bool isYes(QString answer)
{
    // "y" or "yes" in any case, with blanks around, is yes; an empty line or anything else is no,
    // and a CR left by CR LF input is trimmed away.
    answer = answer.trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

} // namespace

QString forTerminal(QString text)
{
    // Only CR LF pairs are changed; a lone CR stays.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool StandardConsole::inputIsTerminal() const
{
    return isTerminal(stdin);
}

bool StandardConsole::outputIsTerminal() const
{
    return isTerminal(stdout);
}

bool StandardConsole::errorIsTerminal() const
{
    return isTerminal(stderr);
}

bool StandardConsole::printOut(const QString& text)
{
    return print(stdout, text);
}

bool StandardConsole::printErr(const QString& text)
{
    return print(stderr, text);
}

bool StandardConsole::askYesNo(const QString& question, const std::function<bool()>& stop)
{
    printErr(question);
#ifdef Q_OS_WIN
    std::string line;
    // End of input answers no; `stop` is not consulted while this read blocks.
    if (!std::getline(std::cin, line))
        return false;
    return isYes(QString::fromLocal8Bit(line.c_str()));
#else
    // The answer is awaited in the event loop, so that a reply on the bus is still shown and
    // Ctrl-C still heard while the technician thinks.
    QByteArray line;
    bool ended = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        // One character per wake-up: the rest is read on the next one.
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // End of input or a read error ends the answer like a newline, and whatever was collected
        // is judged.
        if (n <= 0 || c == '\n')
            ended = true;
        else
            line.append(c);
    });
    while (!ended) {
        // A stop request answers no, after a line break so that the next message starts on its own
        // line; since the loop blocks until some event arrives, `stop` is checked again only after
        // an event.
        if (stop && stop()) {
            printErr(QStringLiteral("\n"));
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return isYes(QString::fromLocal8Bit(line));
#endif
}
