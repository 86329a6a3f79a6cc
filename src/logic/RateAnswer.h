#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace dorvask {

// The answer of the rate service: UTF-8 text of entries separated by ";", each a currency code,
// "=" and the units of that currency per unit of the requested currency, written with "." as
// the decimal separator ("EUR=0.7712;GBP=0.6480").
//
// Reading is pure and needs nothing but Qt Core, so any bytes at all can be thrown at it.
class RateAnswer
{
public:
    struct Rate
    {
        // As the service wrote it: no trimming, case kept.
        QString code;
        // Finite and above zero.
        double rate = 0;

        friend bool operator==(const Rate&, const Rate&) = default;
    };

    // The longest answer a download accepts; anything longer is a failed download.
    static constexpr qsizetype kMaximumSize = 64 * 1024;

    RateAnswer() = delete;

    // The usable entries in the order they appear. An entry is skipped unless it is exactly
    // "code=number" with a non-empty code and a plain decimal number (blanks around it allowed,
    // an exponent allowed, no sign, no "nan" or "inf", nothing else after it) that is finite
    // and above zero: a rate of 0, a negative one or an infinity would poison every amount
    // converted with it.
    [[nodiscard]] static QList<Rate> parse(const QByteArray& answer);

    // The rate of one entry's number text as described above; nullopt when it is not usable.
    [[nodiscard]] static std::optional<double> parseRate(QStringView text);
};

} // namespace dorvask
