#pragma once

#include <QString>
#include <QVariantMap>

#include <utility>

namespace dorvask {

// Why a bank download failed, as the bank connection reports it: the error's domain and code,
// the text shown to the user and further facts, among them the copy of the exchange kept for an
// error report ("logPath").
struct BankError
{
    BankError() = default;
    explicit BankError(QString text)
        : description(std::move(text))
    {}
    BankError(QString errorDomain, qint32 errorCode, QString text, QVariantMap info = {})
        : domain(std::move(errorDomain))
        , code(errorCode)
        , description(std::move(text))
        , userInfo(std::move(info))
    {}

    // The account's own copy of the bank-connection log; empty when none was kept.
    [[nodiscard]] QString logPath() const
    {
        return userInfo.value(QStringLiteral("logPath")).toString();
    }

    QString domain;
    qint32 code = 0;
    QString description;
    QVariantMap userInfo;
};

} // namespace dorvask
