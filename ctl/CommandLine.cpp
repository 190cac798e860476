/*
 * Takes relayctl's argument list apart into a command, its positional arguments and its options,
 * checking each option against one table of known names and value kinds. parseCommandLine walks
 * the arguments once, accepting "--name value" and "--name=value", and stops at the first problem,
 * leaving the message in the result. areasOf and plainNumber then read and check values from the
 * parsed line. The same table supplies option names and the wording of number limits for messages.
 */
#include "ctl/CommandLine.h"

#include "common/LearningAreas.h"

#include <limits>

namespace relayctl {

namespace {

// What follows an option.
enum class Value {
    None,           // a switch
    Text,           // any text but an empty one
    PositiveNumber, // 1, 2, …
    Count,          // 0, 1, …
};

struct KnownOption
{
    Option option;
    QLatin1StringView name;
    Value value;
    // Null for options that are not numbers; valueProblem reads it only for PositiveNumber and
    // Count, so each such row needs one.
    const char16_t* meaning; // what a number must be, for the message that refuses one
};

constexpr KnownOption knownOptions[] = {
    {Option::Help, QLatin1StringView("--help"), Value::None, nullptr},
    {Option::Version, QLatin1StringView("--version"), Value::None, nullptr},
    {Option::Area, QLatin1StringView("--area"), Value::Text, nullptr},
    {Option::Port, QLatin1StringView("--port"), Value::PositiveNumber, u"端口号（正整数）"},
    {Option::Device, QLatin1StringView("--device"), Value::Text, nullptr},
    {Option::Baud, QLatin1StringView("--baud"), Value::PositiveNumber, u"波特率（正整数）"},
    {Option::Yes, QLatin1StringView("--yes"), Value::None, nullptr},
    {Option::Listen, QLatin1StringView("--listen"), Value::Count, u"毫秒数（0 或正整数）"},
    {Option::Time, QLatin1StringView("--time"), Value::None, nullptr},
    {Option::Reconnect, QLatin1StringView("--reconnect"), Value::None, nullptr},
};

const KnownOption* knownOptionNamed(const QString& name)
{
    // "-h" is the one short name.
    const QString longName = name == QLatin1String("-h") ? QStringLiteral("--help") : name;
    for (const KnownOption& known : knownOptions)
        if (known.name == longName)
            return &known;
    return nullptr;
}

const KnownOption& knownOptionOf(Option option)
{
    for (const KnownOption& known : knownOptions)
        if (known.option == option)
            return known;
    // Each Option needs a row in knownOptions, or this is reached.
    Q_UNREACHABLE();
}

QString quoted(const QString& text)
{
    return QStringLiteral("“%1”").arg(text);
}

// Why `text` is no value of `known`, empty when it is one; `number` gets a number's value.
QString valueProblem(const KnownOption& known, const QString& text, int& number)
{
    const QString name = known.name.toString();
    switch (known.value) {
    case Value::None:
        // Reached only for a switch written with "=", so "--yes=1" is refused, showing "1".
        return QStringLiteral("选项 %1 不带值：%2").arg(name, quoted(text));
    case Value::Text:
        // "--device=" gives an empty text and is refused here.
        return text.isEmpty() ? QStringLiteral("选项 %1 的值不能为空").arg(name) : QString();
    case Value::PositiveNumber:
    case Value::Count: {
        const std::optional<int> value = plainNumber(text);
        // "--listen 0" is accepted while "--port 0" is refused; "--port -5" fails because "-" is
        // not a digit.
        const int least = known.value == Value::PositiveNumber ? 1 : 0;
        if (!value || *value < least)
            return QStringLiteral("%1 应为%2，只用数字 0-9：%3")
                .arg(name, QString::fromUtf16(known.meaning), quoted(text));
        number = *value;
        return {};
    }
    }
    return {};
}

} // namespace

QString optionName(Option option)
{
    return knownOptionOf(option).name.toString();
}

std::optional<std::vector<int>> areasOf(const CommandLine& line, bool allowAll, QString& problem)
{
    // With three areas and allowAll, the choices read "1、2、3 或 all"; "all" compares with case, so
    // "ALL" goes on to plainNumber and is refused.
    const QString all = QStringLiteral("all");
    QStringList choices;
    std::vector<int> every;
    for (int area = 1; area <= learning::areaCount; ++area) {
        choices.append(QString::number(area));
        every.push_back(area);
    }
    if (allowAll)
        choices.append(all);
    const QString option = optionName(Option::Area);
    if (!line.has(Option::Area)) {
        problem = QStringLiteral("%1 需要 %2 %3").arg(line.command, option, oneOf(choices));
        return std::nullopt;
    }
    const QString text = line.given(Option::Area).text;
    if (allowAll && text == all)
        return every;
    const std::optional<int> area = plainNumber(text);
    if (!area || *area < 1 || *area > learning::areaCount) {
        problem = QStringLiteral("%1 应为 %2：%3").arg(option, oneOf(choices), quoted(text));
        return std::nullopt;
    }
    return std::vector<int>{*area};
}

QString oneOf(const QStringList& choices)
{
    // One choice is returned as it is, none gives an empty text; {"1","2","3"} becomes "1、2 或 3".
    if (choices.size() < 2)
        return choices.join(QString());
    return QStringLiteral("%1 或 %2").arg(choices.mid(0, choices.size() - 1).join(u'、'),
                                          choices.last());
}

std::optional<int> plainNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The sum is kept in 64 bits and checked after each digit, so "2147483648" is refused at its
    // last digit before it could wrap; leading zeros pass, "007" gives 7.
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return int(value);
}

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-", any argument not starting with "-", and everything after "--" are
        // positional; without "--", an argument like "-5" is read as an unknown option.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "--area 1" or "--area=1".
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        const KnownOption* known = knownOptionNamed(name);
        if (!known) {
            parsed.problem = QStringLiteral("未知选项：%1").arg(name);
            return parsed;
        }
        const QString option = known->name.toString();
        CommandLine::Given given;
        // With "=" a value is kept even for a switch, so that valueProblem refuses it; without
        // "=", a value option takes the next argument whatever it is, so "--device --yes" makes
        // "--yes" the device.
        if (equals >= 0) {
            given.text = argument.mid(equals + 1);
        } else if (known->value != Value::None) {
            if (i + 1 >= arguments.size()) {
                parsed.problem = QStringLiteral("选项 %1 缺少值").arg(option);
                return parsed;
            }
            given.text = arguments[++i];
        }
        // Taking the last of two would quietly drop the other, which may be the one meant.
        if (line.has(known->option)) {
            parsed.problem = QStringLiteral("选项 %1 只能给一次").arg(option);
            if (known->value != Value::None)
                parsed.problem += QStringLiteral("，这里给了两次：%1 和 %2")
                                      .arg(quoted(line.given(known->option).text), quoted(given.text));
            return parsed;
        }
        // A switch without "=" is stored unchecked, with empty text and number 0.
        if (equals >= 0 || known->value != Value::None) {
            parsed.problem = valueProblem(*known, given.text, given.number);
            if (!parsed.problem.isEmpty())
                return parsed;
        }
        line.options.emplace(known->option, given);
    }
    // Positionals are gathered across the whole line, so options may come before or after the
    // command.
    if (!positional.isEmpty()) {
        line.command = positional.takeFirst();
        line.arguments = positional;
    }
    return parsed;
}

} // namespace relayctl
