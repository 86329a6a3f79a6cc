#include "logic/RateAnswer.h"

#include <cmath>

namespace dorvask {

namespace {

bool isDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit() would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

// Digits, at most one point with a digit on at least one side, then an optional exponent.
bool isPlainDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

std::optional<double> RateAnswer::parseRate(QStringView text)
{
    const QStringView number = text.trimmed();
    if (!isPlainDecimal(number))
        return std::nullopt;
    bool ok = false;
    // Always the C locale's reading: the service writes "." whatever the user's region.
    const double rate = number.toDouble(&ok);
    // A plain spelling does not bound the value: "1e999" is too large for a double, and "0.0"
    // gives 0.
    if (!ok || !std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

QList<RateAnswer::Rate> RateAnswer::parse(const QByteArray& answer)
{
    QList<Rate> rates;
    const QString text = QString::fromUtf8(answer);
    for (const QStringView entry : QStringView(text).split(u';')) {
        const QList<QStringView> parts = entry.split(u'=');
        // The empty piece after a closing ";" has one part, "EUR=1=2" has three.
        if (parts.size() != 2 || parts[0].isEmpty())
            continue;
        if (const std::optional<double> rate = parseRate(parts[1]))
            rates.append(Rate{parts[0].toString(), *rate});
    }
    return rates;
}

} // namespace dorvask
