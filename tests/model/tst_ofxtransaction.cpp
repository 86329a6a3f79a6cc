/*
 * Checks how OfxTransaction::isConfirmationTransaction classifies a statement line. Each data row
 * builds a line with or without a record: an id containing TP2 in upper case counts as a
 * confirmation, and so does a line whose id or whole record is missing.
 */
#include "model/Ofx.h"
#include "model/OfxTransaction.h"

#include <QTest>

#include <memory>

using namespace dorvask;

class OfxTransactionTest : public QObject
{
    Q_OBJECT

private slots:
    void confirmationLinesAreThoseOfATestIdOrNone_data();
    void confirmationLinesAreThoseOfATestIdOrNone();
};

void OfxTransactionTest::confirmationLinesAreThoseOfATestIdOrNone_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<QString>("fitid");
    QTest::addColumn<bool>("expected");

    QTest::newRow("id holding TP2") << true << QStringLiteral("2024TP2-17") << true;
    QTest::newRow("plain id") << true << QStringLiteral("20240317-1") << false;
    QTest::newRow("tp2 in lower case") << true << QStringLiteral("tp2-17") << false;
    QTest::newRow("empty id") << true << QStringLiteral("") << false;
    // A null QString differs from the empty one above: null means no id and gives true, while
    // empty is an id without TP2 and gives false.
    QTest::newRow("no id at all") << true << QString() << true;
    QTest::newRow("no statement record") << false << QString() << true;
}

void OfxTransactionTest::confirmationLinesAreThoseOfATestIdOrNone()
{
    QFETCH(bool, hasRecord);
    QFETCH(QString, fitid);
    QFETCH(bool, expected);

    OfxTransaction line;
    if (hasRecord) {
        auto record = std::make_shared<Ofx>();
        record->setFITID(fitid);
        line.setOfx(record);
    } else {
        line.setOfx(nullptr);
    }
    QCOMPARE(OfxTransaction::isConfirmationTransaction(line), expected);
}

QTEST_GUILESS_MAIN(OfxTransactionTest)
#include "tst_ofxtransaction.moc"
