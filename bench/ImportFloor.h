#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace dorvask {
class OfxTransaction;
}

namespace dorvask::bench {

// What the import floors write of one imported row, read from the row the path stored.
struct ImportFloorRow
{
    QByteArray key;
    double sum = 0;
    double secondSum = 0;
    QByteArray description;
    double date = 0;
    QByteArray type;
    QByteArray cashFlow;
    QByteArray secondCashFlow;
    QByteArray category;
    QByteArray classType;
    QByteArray payee;
    QByteArray ofxId;
    QByteArray FITID;
    QByteArray SIC;
    QByteArray TRTYPE;
    QByteArray PAYEEID;
    QByteArray PAYEE;
    QByteArray MEMO;
};

[[nodiscard]] ImportFloorRow importFloorRowOf(const OfxTransaction& line);

// The rows inserted as bound plain SQL in one transaction: transaction, statement record and
// log entry, each with its journal row. Answers the seconds it took.
double statementImportFloor(const QString& databasePath, const QList<ImportFloorRow>& rows,
                            const QByteArray& accountKey, double stamp);

} // namespace dorvask::bench
