#include "BudgetTestFixture.h"
#include "ImportLogicFakes.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "logic/PayeeLogic.h"
#include "logic/SyncLogic.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/RecordingSyncTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace dorvask;
using test::BudgetFixture;
using test::day;

namespace {

const QString kAccountKey = QStringLiteral("7F2C1D4E-8A3B-4C5D-9E6F-0A1B2C3D4E5F");
// A picture name as the program makes them for the user's own icons.
const QString kCustomIcon = QStringLiteral("0C8E5A1F-3B7D-4E29-A6C4-9F1D2E3B4A5C");

QDateTime atMsecs(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

// Later than anything the fixture journals, which is stamped with the real time.
QDateTime future()
{
    return datewithstring::dateWithTimeInterval(std::floor(Clock::nowSecondsSince1970()) + 1000);
}

SyncPtr record(const QString& tableName, const QString& itemId, const KeyedObjectPtr& object,
               const QDateTime& date, qint32 action = Sync::Edit)
{
    auto sync = std::make_shared<Sync>(Sync::blank);
    sync->setTableName(tableName);
    sync->setItemId(itemId);
    sync->setObject(object);
    sync->setSystemDate(date);
    sync->setAction(action);
    return sync;
}

std::shared_ptr<Payee> payee(const QString& key, const QString& name,
                             const QString& imageName = QString())
{
    auto p = std::make_shared<Payee>();
    p->setPrimaryKey(key);
    p->setName(name);
    p->setImageName(imageName);
    return p;
}

// An open profile whose journal hands its sends to a recording transport, with the merge's
// logics at hand.
struct MergeFixture
{
    MergeFixture()
        : f(std::make_unique<BudgetFixture>())
    {
        if (f->isValid()) {
            journal = f->profile->provider().logicFor<SyncLogic, Sync>();
            payees = f->profile->provider().logicFor<PayeeLogic, Payee>();
        }
    }

    [[nodiscard]] bool isValid() const { return f->isValid() && journal && payees; }

    QString text(const QString& sql) const { return f->profile->firstText(sql); }
    int count(const QString& sql) const { return text(sql).toInt(); }

    // The transports' passes: their own newer test, a pass with a parking list, and the parked
    // records once more without one. True when the record was applied in either pass.
    bool mergeAsTransport(const SyncPtr& sync, QList<SyncPtr>* parked = nullptr)
    {
        const SyncPtr local = journal->getSync(sync->itemId());
        if (local && !SyncLogic::firstObjectEarlySecond(local->systemDate(), sync->systemDate()))
            return false;
        QList<SyncPtr> list;
        bool applied = journal->syncObject(sync, &list, false);
        if (parked != nullptr)
            *parked = list;
        for (const SyncPtr& again : std::as_const(list))
            applied = journal->syncObject(again, nullptr, false) || applied;
        return applied;
    }

    test::ScopedRecordingSyncTransport transport;
    std::unique_ptr<BudgetFixture> f;
    SyncLogic* journal = nullptr;
    PayeeLogic* payees = nullptr;
};

} // namespace

class SyncMergeTest : public QObject
{
    Q_OBJECT

private slots:
    void acceptedKeyForms_data();
    void acceptedKeyForms();

    void newerRecordWinsByWholeSeconds_data();
    void newerRecordWinsByWholeSeconds();
    void refusedRecordsAreNeitherAppliedNorParked_data();
    void refusedRecordsAreNeitherAppliedNorParked();
    void statementRecordAndIconlessPayeeAreApplied();
    void recordReadBackFromChangeFileIsApplied();

    void unknownCurrencyArrivesWithSkippedAccount_data();
    void unknownCurrencyArrivesWithSkippedAccount();
    void customIconIsWrittenOnceFromPicture_data();
    void customIconIsWrittenOnceFromPicture();
    void decodedAccountWithCustomIconWritesNoFile();
    void changedBankAddressClearsStoredPassword_data();
    void changedBankAddressClearsStoredPassword();
    void bankBalanceRefreshesAccountStatus();

    void budgetLineWithoutCategoryIsApplied();
    void budgetLineWithUnknownCategoryIsParkedThenDropped();
    void budgetLineCarvesOverlappingLocalLine();

    void earlierSecondComparesWholeSeconds_data();
    void earlierSecondComparesWholeSeconds();
};

void SyncMergeTest::acceptedKeyForms_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("uuid payee") << "payee" << kAccountKey << true;
    QTest::newRow("seed key") << "balance"
                              << "BC6253CF" << true;
    QTest::newRow("unknown table") << "accounts" << kAccountKey << false;
    QTest::newRow("empty table") << "" << kAccountKey << false;
    QTest::newRow("empty key") << "payee"
                               << "" << false;
    QTest::newRow("parent step") << "payee"
                                 << "../x" << false;
    QTest::newRow("65 characters") << "payee" << QString(65, QLatin1Char('A')) << false;
    QTest::newRow("dot in key") << "category"
                                << "a.b" << false;
    QTest::newRow("statement id") << "ofx"
                                  << "12#20130514-001.A#" + kAccountKey << true;
    QTest::newRow("statement id with blank") << "ofx"
                                             << "12#ID 7#X" << true;
    QTest::newRow("statement dot") << "ofx"
                                   << "." << false;
    QTest::newRow("statement dot dot") << "ofx"
                                       << ".." << false;
    QTest::newRow("statement slash") << "ofx"
                                     << "12#a/b#X" << false;
    QTest::newRow("statement backslash") << "ofx"
                                         << "12#a\\b#X" << false;
    QTest::newRow("statement NUL") << "ofx" << QStringLiteral("12#a") + QChar(0) + "b" << false;
    QTest::newRow("statement newline") << "ofx"
                                       << "12#a\nb" << false;
    QTest::newRow("statement 512") << "ofx" << QString(512, QLatin1Char('7')) << true;
    QTest::newRow("statement 513") << "ofx" << QString(513, QLatin1Char('7')) << false;
}

void SyncMergeTest::acceptedKeyForms()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QCOMPARE(SyncLogic::isAcceptedItemId(table, key), accepted);
    // Icon names take the key form of the ordinary tables, or nothing at all.
    if (table == QLatin1String("payee"))
        QCOMPARE(SyncLogic::isAcceptedImageName(key), accepted || key.isEmpty());
}

void SyncMergeTest::newerRecordWinsByWholeSeconds_data()
{
    QTest::addColumn<qint64>("localSeconds");  // -1: no local journal record
    QTest::addColumn<qint64>("incomingMsecs"); // -1: no date
    QTest::addColumn<bool>("applied");

    QTest::newRow("same second, later fraction") << qint64(5000) << qint64(5000400) << false;
    QTest::newRow("earlier") << qint64(5000) << qint64(4999000) << false;
    QTest::newRow("two seconds later") << qint64(5000) << qint64(5002000) << true;
    QTest::newRow("no local record") << qint64(-1) << qint64(5002000) << true;
    QTest::newRow("no local record, no date") << qint64(-1) << qint64(-1) << false;
}

void SyncMergeTest::newerRecordWinsByWholeSeconds()
{
    QFETCH(qint64, localSeconds);
    QFETCH(qint64, incomingMsecs);
    QFETCH(bool, applied);

    MergeFixture m;
    QVERIFY(m.isValid());
    const QString key = BaseObject::generateNewPrimaryKey();
    if (localSeconds >= 0) {
        QVERIFY(m.payees->addObject(payee(key, QStringLiteral("Local")), true, SyncPtr(), false,
                                    false));
        QVERIFY(m.f->profile->exec(
            QStringLiteral(
                "UPDATE `sync` SET `systemDate` = %1, `action` = 1 WHERE `itemId` = '%2'")
                .arg(localSeconds)
                .arg(key)));
    }
    m.transport.log->clear();
    const int shownBefore = m.f->shell->syncIndicatorShownCount();

    const QDateTime date = incomingMsecs >= 0 ? atMsecs(incomingMsecs) : QDateTime();
    QList<SyncPtr> parked;
    QCOMPARE(m.journal->syncObject(
                 record(QStringLiteral("payee"), key, payee(key, QStringLiteral("Incoming")), date),
                 &parked, false),
             applied);

    QVERIFY(parked.isEmpty());
    QVERIFY(m.transport.log->isEmpty());
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
    const QString storedName =
        m.text(QStringLiteral("SELECT `name` FROM `payee` WHERE `primaryKey` = '%1'").arg(key));
    if (applied) {
        QCOMPARE(storedName, QStringLiteral("Incoming"));
        QCOMPARE(
            m.text(QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'").arg(key))
                .toDouble(),
            double(incomingMsecs / 1000));
        QCOMPARE(
            m.count(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key)),
            int(Sync::Edit));
        QVERIFY(m.f->shell->syncIndicatorShownCount() > shownBefore);
        // The payee logic's lists hold the local object with the incoming fields.
        const auto mapped = std::dynamic_pointer_cast<Payee>(m.payees->getObject(key));
        QVERIFY(mapped);
        QCOMPARE(mapped->name(), QStringLiteral("Incoming"));
    } else {
        QCOMPARE(storedName, localSeconds >= 0 ? QStringLiteral("Local") : QString());
        if (localSeconds >= 0) {
            QCOMPARE(m.text(QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = "
                                           "'%1'")
                                .arg(key))
                         .toDouble(),
                     double(localSeconds));
        }
    }
}

void SyncMergeTest::refusedRecordsAreNeitherAppliedNorParked_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<QString>("objectKey");
    QTest::addColumn<QString>("imageName");

    const QString key = BaseObject::generateNewPrimaryKey();
    QTest::newRow("object of another item") << "payee" << key << kAccountKey << "";
    QTest::newRow("item key leaves the folder") << "payee"
                                                << "../x"
                                                << "../x"
                                                << "";
    QTest::newRow("unknown table") << "payees" << key << key << "";
    QTest::newRow("object of another table") << "classType" << key << key << "";
    QTest::newRow("icon name with slash") << "payee" << key << key << "a/b-icon-name";
    QTest::newRow("icon name dot dot") << "payee" << key << key << "..";
    QTest::newRow("statement table without its logic") << "ofx" << key << key << "";
}

void SyncMergeTest::refusedRecordsAreNeitherAppliedNorParked()
{
    QFETCH(QString, table);
    QFETCH(QString, itemId);
    QFETCH(QString, objectKey);
    QFETCH(QString, imageName);

    MergeFixture m;
    QVERIFY(m.isValid());
    KeyedObjectPtr object = payee(objectKey, QStringLiteral("P"), imageName);
    if (table == QLatin1String("ofx")) {
        auto statement = std::make_shared<Ofx>();
        statement->setPrimaryKey(objectKey);
        object = statement;
    }
    const SyncPtr sync = record(table, itemId, object, future(), Sync::Add);
    QList<SyncPtr> parked;
    QVERIFY(!m.journal->syncObject(sync, &parked, false));
    QVERIFY(parked.isEmpty());
    QVERIFY(!m.journal->syncObject(sync, nullptr, true));
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `payee` WHERE `name` = 'P'")), 0);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `sync` WHERE `itemId` IN ('%1', '%2')")
                         .arg(itemId, objectKey)),
             0);
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
}

void SyncMergeTest::statementRecordAndIconlessPayeeAreApplied()
{
    test::ScopedImportLogicFakes fakes;
    MergeFixture m;
    QVERIFY(m.isValid());
    m.transport.log->clear();

    const QString statementKey = QStringLiteral("12#20130514-001.A#") + kAccountKey;
    auto statement = std::make_shared<Ofx>();
    statement->setPrimaryKey(statementKey);
    statement->setPAYEE(QStringLiteral("Grocer"));
    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("ofx"), statementKey, statement, future(), Sync::Add)));
    QCOMPARE(test::importStore().takeCalls(), QStringList{QStringLiteral("add ") + statementKey});
    QCOMPARE(
        m.count(
            QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(statementKey)),
        int(Sync::Add));

    const QString payeeKey = BaseObject::generateNewPrimaryKey();
    QVERIFY(m.mergeAsTransport(record(QStringLiteral("payee"), payeeKey,
                                      payee(payeeKey, QStringLiteral("No icon")), future(),
                                      Sync::Add)));
    QCOMPARE(
        m.text(
            QStringLiteral("SELECT `name` FROM `payee` WHERE `primaryKey` = '%1'").arg(payeeKey)),
        QStringLiteral("No icon"));

    // A delete of a statement record takes it out of the import's store.
    QVERIFY(m.journal->syncObject(
        record(QStringLiteral("ofx"), statementKey, nullptr, future().addSecs(5), Sync::Delete),
        nullptr, false));
    QCOMPARE(test::importStore().takeCalls(),
             QStringList{QStringLiteral("delete ") + statementKey});
    QVERIFY(m.transport.log->sent.isEmpty());
}

void SyncMergeTest::recordReadBackFromChangeFileIsApplied()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const QString key = BaseObject::generateNewPrimaryKey();
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(key);
    QVERIFY(SyncLogic::writeObject(record(QStringLiteral("payee"), key,
                                          payee(key, QStringLiteral("From file"), kCustomIcon),
                                          future(), Sync::Add),
                                   path));
    const auto sync = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    QVERIFY(sync);

    QVERIFY(m.mergeAsTransport(sync));
    QCOMPARE(
        m.text(
            QStringLiteral("SELECT `imageName` FROM `payee` WHERE `primaryKey` = '%1'").arg(key)),
        kCustomIcon);
    // Applied once; the same file read again is no longer newer.
    QVERIFY(!m.mergeAsTransport(std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path))));
}

void SyncMergeTest::unknownCurrencyArrivesWithSkippedAccount_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("added");
    QTest::addColumn<double>("storedRate");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("CHF at 0.9") << "CHF" << 0.9 << true << 0.9;
    QTest::newRow("CHF without a usable rate") << "CHF" << nan << true << 1.0;
    QTest::newRow("CHF at 0") << "CHF" << 0.0 << true << 1.0;
    QTest::newRow("CHF below 0") << "CHF" << -2.0 << true << 1.0;
    QTest::newRow("CHF infinite") << "CHF" << std::numeric_limits<double>::infinity() << true
                                  << 1.0;
    QTest::newRow("four characters") << "usd1" << 1.5 << false << 0.0;
    QTest::newRow("lower case") << "chf" << 1.5 << false << 0.0;
    QTest::newRow("path") << "../x" << 1.5 << false << 0.0;
}

void SyncMergeTest::unknownCurrencyArrivesWithSkippedAccount()
{
    QFETCH(QString, code);
    QFETCH(double, rate);
    QFETCH(bool, added);
    QFETCH(double, storedRate);

    MergeFixture m;
    QVERIFY(m.isValid());
    const auto local = m.f->addAccount(0, QStringLiteral("Local"));
    QVERIFY(local);
    // A new profile knows every currency in use somewhere; this one must be new to it.
    QVERIFY(
        m.f->profile->exec(QStringLiteral("DELETE FROM `currency` WHERE `key` = '%1'").arg(code)));
    QVERIFY(!m.f->currencies->getCurrency(code));

    // The currency as another device archives it, rate and all, marked as its default.
    auto forged = std::make_shared<test::ArchiveForger>(
        QStringLiteral("Currency"), [code, rate](KeyedArchiver& coder) {
            coder.encodeObject(code, QStringLiteral("primaryKey"));
            coder.encodeObject(code, QStringLiteral("key"));
            coder.encodeDouble(rate, QStringLiteral("rate"));
            coder.encodeBool(true, QStringLiteral("isDefault"));
        });
    const auto currency = test::decoded<Currency>(test::archived(forged));
    QVERIFY(currency);
    auto incoming = std::make_shared<Balance>();
    incoming->setPrimaryKey(local->primaryKey());
    incoming->setName(QStringLiteral("Incoming"));
    incoming->setCurrency(currency);

    // Dated before the local change: the account itself stays as it is.
    QVERIFY(!m.journal->syncObject(
        record(QStringLiteral("balance"), local->primaryKey(), incoming, atMsecs(5000000)), nullptr,
        false));
    QCOMPARE(m.text(QStringLiteral("SELECT `name` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(local->primaryKey())),
             QStringLiteral("Local"));

    const QString where = QStringLiteral(" FROM `currency` WHERE `key` = '%1'").arg(code);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*)") + where), added ? 1 : 0);
    if (added) {
        QCOMPARE(m.text(QStringLiteral("SELECT `rate`") + where).toDouble(), storedRate);
        QCOMPARE(m.count(QStringLiteral("SELECT `isDefault`") + where), 0);
        const auto known = m.f->currencies->getCurrency(code);
        QVERIFY(known);
        QVERIFY(!known->isDefault());
    }
    // The profile keeps its own default.
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `currency` WHERE `isDefault` = 1")), 1);
}

void SyncMergeTest::customIconIsWrittenOnceFromPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("written");

    QTest::newRow("custom icon") << kCustomIcon << true << true;
    QTest::newRow("eleven characters") << "ABCDEF-1234" << true << true;
    QTest::newRow("program's own icon") << "111" << true << false;
    QTest::newRow("ten characters") << "ABCDEF-123" << true << false;
    QTest::newRow("no picture") << kCustomIcon << false << false;
    QTest::newRow("name leaves the folder") << "../../ABCDEFGHIJKL" << true << false;
    QTest::newRow("name with slash") << "ABCDEF/GHIJKL" << true << false;
}

void SyncMergeTest::customIconIsWrittenOnceFromPicture()
{
    QFETCH(QString, name);
    QFETCH(bool, withPicture);
    QFETCH(bool, written);

    MergeFixture m;
    QVERIFY(m.isValid());
    QImage picture;
    if (withPicture) {
        picture = QImage(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
    }
    const QString folder = QFileInfo(m.f->profile->provider().getFullGuideImagePath(
                                         kCustomIcon + QStringLiteral(".png")))
                               .absolutePath();
    const auto filesNow = [&folder] {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    };
    QVERIFY(filesNow().isEmpty());

    QCOMPARE(m.journal->checkExistImage(picture, name), written);
    QCOMPARE(filesNow(), written ? QStringList{name + QStringLiteral(".png")} : QStringList());
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= 1);
    if (!written)
        return;
    QCOMPARE(QImage(QDir(folder).filePath(name + QStringLiteral(".png"))).pixelColor(0, 0),
             QColor(Qt::red));

    // An icon that is already here is kept.
    QImage other(8, 8, QImage::Format_ARGB32);
    other.fill(Qt::blue);
    QVERIFY(!m.journal->checkExistImage(other, name));
    QCOMPARE(QImage(QDir(folder).filePath(name + QStringLiteral(".png"))).pixelColor(0, 0),
             QColor(Qt::red));
}

void SyncMergeTest::decodedAccountWithCustomIconWritesNoFile()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    auto account = std::make_shared<Balance>();
    account->setName(QStringLiteral("Travel"));
    account->setImageName(kCustomIcon);
    const auto decoded = test::decoded<Balance>(test::archived(account));
    QVERIFY(decoded);

    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("balance"), decoded->primaryKey(), decoded, future(), Sync::Add)));
    QCOMPARE(m.text(QStringLiteral("SELECT `imageName` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(decoded->primaryKey())),
             kCustomIcon);
    const QString path =
        m.f->profile->provider().getFullGuideImagePath(kCustomIcon + QStringLiteral(".png"));
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

void SyncMergeTest::changedBankAddressClearsStoredPassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("kept");

    QTest::newRow("same bank") << "https://bank.example/ofx"
                               << "alice" << true;
    QTest::newRow("other address") << "https://elsewhere.example/ofx"
                                   << "alice" << false;
    QTest::newRow("other user") << "https://bank.example/ofx"
                                << "mallory" << false;
}

void SyncMergeTest::changedBankAddressClearsStoredPassword()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(bool, kept);

    MergeFixture m;
    QVERIFY(m.isValid());
    auto local = std::make_shared<Balance>();
    local->setName(QStringLiteral("Checking"));
    local->setOfxFIUrl(QStringLiteral("https://bank.example/ofx"));
    local->setOfxUser(QStringLiteral("alice"));
    QVERIFY(m.f->balances->addObject(local, true, SyncPtr(), false, false));
    QVERIFY(local->setOfxPassword(QStringLiteral("secret")));

    auto incoming = std::make_shared<Balance>();
    incoming->setPrimaryKey(local->primaryKey());
    incoming->setName(QStringLiteral("Checking renamed"));
    incoming->setOfxFIUrl(url);
    incoming->setOfxUser(user);
    QVERIFY(m.journal->syncObject(
        record(QStringLiteral("balance"), local->primaryKey(), incoming, future()), nullptr,
        false));
    m.f->settle();

    QCOMPARE(m.text(QStringLiteral("SELECT `name` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(local->primaryKey())),
             QStringLiteral("Checking renamed"));
    const QString expected = kept ? QStringLiteral("secret") : QString(QStringLiteral(""));
    QCOMPARE(local->ofxPassword(), expected);
    // What the keychain holds, read afresh.
    auto reread = std::make_shared<Balance>();
    reread->setPrimaryKey(local->primaryKey());
    QCOMPARE(reread->ofxPassword(), expected);
    // The local object stays the one in memory, showing the stored fields.
    QCOMPARE(m.f->balances->getObject(local->primaryKey()), KeyedObjectPtr(local));
    QCOMPARE(local->ofxFIUrl(), url);
}

void SyncMergeTest::bankBalanceRefreshesAccountStatus()
{
    test::ScopedImportLogicFakes fakes;
    MergeFixture m;
    QVERIFY(m.isValid());
    const auto account = m.f->addAccount(0, QStringLiteral("Checking"));
    QVERIFY(account);
    account->refreshStatus();
    m.f->settle();
    QCOMPARE(account->lastStatus() & Balance::kStatusSumDiffersFromBank, 0);

    auto reported = std::make_shared<OfxBalance>();
    reported->setBalancePrimaryKey(account->primaryKey());
    reported->setOfxBalance(250);
    reported->setOfxBalanceDate(day(2024, 3, 1));
    QVERIFY(m.mergeAsTransport(record(QStringLiteral("ofxBalance"), reported->primaryKey(),
                                      reported, future(), Sync::Add)));
    m.f->settle();

    QCOMPARE(test::importStore().takeCalls(),
             QStringList{QStringLiteral("add ") + reported->primaryKey()});
    QCOMPARE(account->lastStatus() & Balance::kStatusSumDiffersFromBank,
             Balance::kStatusSumDiffersFromBank);
}

void SyncMergeTest::budgetLineWithoutCategoryIsApplied()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    auto line = std::make_shared<PlanItem>();
    line->setSum(120);
    line->setBeginDate(day(2024, 1, 1, 0));
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(4);
    line->setPeriodicity(rule);

    QList<SyncPtr> parked;
    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("planItem"), line->primaryKey(), line, future(), Sync::Add),
        &parked));
    QVERIFY(parked.isEmpty());
    QCOMPARE(m.text(QStringLiteral("SELECT `parentPrimaryKey` FROM `planItem` WHERE `primaryKey` "
                                   "= '%1'")
                        .arg(line->primaryKey())),
             QString(QStringLiteral("")));
    QCOMPARE(m.text(QStringLiteral("SELECT `sum` FROM `planItem` WHERE `primaryKey` = '%1'")
                        .arg(line->primaryKey()))
                 .toDouble(),
             120.0);
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
}

void SyncMergeTest::budgetLineWithUnknownCategoryIsParkedThenDropped()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    auto line = std::make_shared<PlanItem>();
    line->setSum(80);
    line->setBeginDate(day(2024, 1, 1, 0));
    line->setParentPrimaryKey(BaseObject::generateNewPrimaryKey());
    const SyncPtr sync =
        record(QStringLiteral("planItem"), line->primaryKey(), line, future(), Sync::Add);

    QList<SyncPtr> parked;
    QVERIFY(!m.mergeAsTransport(sync, &parked));
    QCOMPARE(parked.size(), 1);
    QCOMPARE(parked.first(), sync);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `planItem` WHERE `primaryKey` = '%1'")
                         .arg(line->primaryKey())),
             0);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `sync` WHERE `itemId` = '%1'")
                         .arg(line->primaryKey())),
             0);
}

void SyncMergeTest::budgetLineCarvesOverlappingLocalLine()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const auto category = m.f->addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(category);
    const QDateTime january = day(2024, 1, 1, 0);
    const QDateTime july = day(2024, 7, 1, 0);
    const QDateTime december = day(2024, 12, 31, 0);
    const QString localKey = m.f->insertPlanLine(category->primaryKey(), 100, january, december, 4);
    QVERIFY(!localKey.isEmpty());

    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category->primaryKey());
    line->setIsIncome(false);
    line->setSum(50);
    line->setBeginDate(july);
    line->setEndDate(december);
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(4);
    line->setPeriodicity(rule);
    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("planItem"), line->primaryKey(), line, future(), Sync::Add)));

    // No other line of the category covers the incoming one's months any more, and the local
    // line keeps the months before them.
    const QString others =
        QStringLiteral("SELECT count(*) FROM `planItem` WHERE `parentPrimaryKey` = '%1' AND "
                       "`primaryKey` <> '%2' ")
            .arg(category->primaryKey(), line->primaryKey());
    QCOMPARE(m.count(others + QStringLiteral("AND `beginDate` <= %1 AND (`endDate` = 0 OR "
                                             "`endDate` >= %2)")
                                  .arg(december.toSecsSinceEpoch())
                                  .arg(july.toSecsSinceEpoch())),
             0);
    QCOMPARE(
        m.count(others + QStringLiteral("AND `beginDate` = %1").arg(january.toSecsSinceEpoch())),
        1);
    QCOMPARE(m.text(QStringLiteral("SELECT `sum` FROM `planItem` WHERE `primaryKey` = '%1'")
                        .arg(line->primaryKey()))
                 .toDouble(),
             50.0);
}

void SyncMergeTest::earlierSecondComparesWholeSeconds_data()
{
    QTest::addColumn<qint64>("first"); // msecs, -1 for no date
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("earlier");

    QTest::newRow("same second") << qint64(5000100) << qint64(5000900) << false;
    QTest::newRow("one second apart") << qint64(5000900) << qint64(5001000) << true;
    QTest::newRow("later") << qint64(6000000) << qint64(5000000) << false;
    QTest::newRow("no first date") << qint64(-1) << qint64(1000) << true;
    QTest::newRow("no second date") << qint64(1000) << qint64(-1) << false;
    QTest::newRow("neither") << qint64(-1) << qint64(-1) << false;
}

void SyncMergeTest::earlierSecondComparesWholeSeconds()
{
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(bool, earlier);
    const auto date = [](qint64 msecs) { return msecs < 0 ? QDateTime() : atMsecs(msecs); };
    QCOMPARE(SyncLogic::firstObjectEarlySecond(date(first), date(second)), earlier);
}

QTEST_GUILESS_MAIN(SyncMergeTest)
#include "tst_syncmerge.moc"
