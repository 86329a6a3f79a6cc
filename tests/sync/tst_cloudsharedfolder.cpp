// Computers sharing one folder through a real folder-sync program: edits of one row that cross
// within a second, the conflict copies such a program makes of them, the names and dates it
// carries, change files it loses, and a folder it cannot write into.

#include "ProfileCloud.h"
#include "TwoMachines.h"
#include "foundation/Strings.h"
#include "logic/ChangeFile.h"
#include "sync/CloudFolderMigration.h"

#include <QDirIterator>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

using namespace dorvask;
using test::Machines;
using test::OtherInstallation;
using test::ProfileCloud;

namespace {

QString yes()
{
    return QStringLiteral("1");
}

QString changeFolderOf(const QString& container, const QString& profileKey)
{
    return QDir(container).filePath(CloudSyncLogic::appFolderName() + QLatin1Char('/') +
                                    profileKey);
}

QStringList conflictCopiesIn(const QString& folder)
{
    QStringList copies;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (CloudContainer::isConflictCopyName(name))
            copies.append(name);
    }
    return copies;
}

// Every file and folder below `root` whose path a common folder-sync program would skip or
// refuse with its default settings, or whose date it would refuse or misread, with the reason.
QStringList uncarried(const QString& root, const QDateTime& now)
{
    static const QString refused = QStringLiteral(":*?\"<>|\\");
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        for (const QString& part : relative.split(QLatin1Char('/'))) {
            if (part.startsWith(QLatin1Char('.')))
                found.append(relative + QStringLiteral(": hidden"));
            if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))
                found.append(relative + QStringLiteral(": trailing dot or space"));
            if (std::any_of(part.cbegin(), part.cend(),
                            [](QChar c) { return refused.contains(c) || c.unicode() < 0x20; }))
                found.append(relative + QStringLiteral(": refused character"));
        }
        if (relative.size() > 200)
            found.append(relative + QStringLiteral(": too long"));
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && std::abs(info.lastModified().secsTo(now)) > 60)
            found.append(relative + QStringLiteral(": dated ") +
                         info.lastModified().toString(Qt::ISODate));
    }
    found.removeDuplicates();
    return found;
}

// The in-process machine goes offline and back as the helper's "offline" and "online" do.
void goOffline(test::CloudInstallation& installation)
{
    UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
    installation.cloud().setUbiquityContainerUrl(QString());
}

void goOnline(const QString& container)
{
    UserDefaults::standard().setObject(container, CloudContainer::folderKey());
}

// Makes `folder` a place no file can be written into, for root as well, and back.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(QString folder)
        : m_folder(std::move(folder))
        , m_away(m_folder + QStringLiteral("-away"))
    {
        // Root writes into any folder whatever its mode; procfs takes no new file from anyone.
        m_done = ::geteuid() == 0
                     ? QDir().rename(m_folder, m_away) &&
                           QFile::link(QStringLiteral("/proc/self/fdinfo"), m_folder)
                     : QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~UnwritableFolder() { (void)restore(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    [[nodiscard]] bool isDone() const { return m_done; }
    bool restore()
    {
        if (!m_done)
            return true;
        m_done = false;
        if (::geteuid() == 0)
            return QFile::remove(m_folder) && QDir().rename(m_away, m_folder);
        return QFile::setPermissions(m_folder,
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QString m_folder;
    QString m_away;
    bool m_done = false;
};

} // namespace

class CloudSharedFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void editsOfOneSecondConvergeInEveryOrder_data();
    void editsOfOneSecondConvergeInEveryOrder();
    void everyFileIsCarriedAndAnOldLayoutMovesWhole();
    void lostChangeFileIsWrittenAgainForAJoiningMachine();
    void unwritableSubfolderIsShownAndCatchesUp();
};

void CloudSharedFolderTest::editsOfOneSecondConvergeInEveryOrder_data()
{
    QTest::addColumn<QStringList>("orders");
    QTest::addColumn<bool>("conflictCopy");
    const QStringList two{QStringLiteral("AB"), QStringLiteral("BA")};
    const QStringList three{QStringLiteral("ABC"), QStringLiteral("ACB"), QStringLiteral("BAC"),
                            QStringLiteral("BCA"), QStringLiteral("CAB"), QStringLiteral("CBA")};
    QTest::newRow("two machines") << two << false;
    QTest::newRow("two machines, first file a conflict copy") << two << true;
    QTest::newRow("three machines") << three << false;
    QTest::newRow("three machines, first file a conflict copy") << three << true;
}

// Every machine changes one transaction in the same second while the folder is away from all
// of them; they come back one after the other. Where the first file to arrive is turned into a
// sync program's conflict copy before the next one lands, the copy still counts, and it goes.
// Each order is a round of its own on the same machines, the first arrival being each machine
// in turn, so the copy holds the winning change in some rounds and a losing one in others.
void CloudSharedFolderTest::editsOfOneSecondConvergeInEveryOrder()
{
    QFETCH(QStringList, orders);
    QFETCH(bool, conflictCopy);
    const bool three = orders.first().size() == 3;

    Machines m;
    QTemporaryDir thirdDocuments;
    QVERIFY(test::copyFolder(m.otherDocuments.path(), thirdDocuments.path()));
    OtherInstallation c(thirdDocuments.path(), m.container.path());
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());
    if (three)
        QVERIFY(c.launch() && c.one(QStringLiteral("start")) == yes());
    const auto settleAll = [&] {
        for (int round = 0; round < 3; ++round) {
            m.a->settle();
            (void)m.b.ask(QStringLiteral("settle"));
            if (three)
                (void)c.ask(QStringLiteral("settle"));
        }
    };

    const auto account = m.a->addAccount(QStringLiteral("Shared"));
    QVERIFY(account);
    const auto expense = m.a->addExpense(account->primaryKey(), 10);
    QVERIFY(expense);
    const QString key = expense->primaryKey();
    settleAll();
    const QString folder = changeFolderOf(m.container.path(), m.a->account()->primaryKey());
    const QString changeFile = QDir(folder).filePath(CloudSyncLogic::changeFileName(key));
    QVERIFY(QFileInfo::exists(changeFile));

    for (int round = 0; round < orders.size(); ++round) {
        const QString order = orders.at(round);
        Clock::advance(10);
        const QString second = QString::number(Clock::now().toSecsSinceEpoch());
        const double sumA = 100 + round;
        const double sumB = 200 + round;
        const double sumC = 300 + round;
        goOffline(*m.a);
        (void)m.b.ask(QStringLiteral("offline"));
        QVERIFY(m.a->setExpenseSum(key, sumA));
        (void)m.b.ask(QStringLiteral("fix ") + second);
        QCOMPARE(m.b.one(QStringLiteral("resum %1 %2").arg(key).arg(sumB)), yes());
        if (three) {
            (void)c.ask(QStringLiteral("offline"));
            (void)c.ask(QStringLiteral("fix ") + second);
            QCOMPARE(c.one(QStringLiteral("resum %1 %2").arg(key).arg(sumC)), yes());
        }

        for (int arrival = 0; arrival < order.size(); ++arrival) {
            switch (order.at(arrival).toLatin1()) {
            case 'A':
                goOnline(m.container.path());
                m.a->settle();
                break;
            case 'B':
                (void)m.b.ask(QStringLiteral("online"));
                (void)m.b.ask(QStringLiteral("settle"));
                break;
            default:
                (void)c.ask(QStringLiteral("online"));
                (void)c.ask(QStringLiteral("settle"));
                break;
            }
            // The sync program kept the next machine's file under the real name and this one's
            // beside it.
            if (conflictCopy && arrival == 0) {
                const QString copy = QDir(folder).filePath(
                    key + QStringLiteral(" (conflicted copy %1).data")
                              .arg(Clock::now().toString(QStringLiteral("yyyy-MM-dd hhmmss"))));
                QVERIFY2(QFile::rename(changeFile, copy), qPrintable(order));
            }
        }
        settleAll();

        const QStringList dump = m.a->dump();
        QVERIFY2(*m.b.ask(QStringLiteral("dump")) == dump, qPrintable(order));
        if (three)
            QVERIFY2(*c.ask(QStringLiteral("dump")) == dump, qPrintable(order));
        const double sum =
            std::dynamic_pointer_cast<Transaction>(
                m.a->provider->logicFor<TransactionLogic, Transaction>()->getObject(key))
                ->sum();
        QVERIFY2(sum == sumA || sum == sumB || (three && sum == sumC), qPrintable(order));
        QVERIFY2(conflictCopiesIn(folder).isEmpty(),
                 qPrintable(order + conflictCopiesIn(folder).join(QLatin1Char(','))));
        QVERIFY2(QFileInfo::exists(changeFile), qPrintable(order));
    }
    c.stop();
}

// A profile sent whole with its change files, among them those of the template's rows, leaves
// only names and dates every folder-sync program carries. A folder an older version wrote is
// moved into that layout with every change in it, a change only that version made included,
// and the older version finds a change file there that asks its user to update.
void CloudSharedFolderTest::everyFileIsCarriedAndAnOldLayoutMovesWhole()
{
    ProfileCloud cloud;
    test::CloudInstallation& a = *cloud.installation;
    const auto account = cloud.account();
    const QString key = account->primaryKey();
    const QString container = cloud.container.path();
    // A file of the profile's folder whose name no sync program takes as it stands.
    QVERIFY(test::putFile(
        QDir(account->accountPath()).filePath(QStringLiteral(".notes/what? <2>.txt")), "notes"));
    cloud.logic().firstSendAccountToiCloud(account);
    QVERIFY(a.cloud().startiCloud());
    const auto payee = a.addPayee(QStringLiteral("Kept"));
    QVERIFY(payee);
    a.settle();
    QVERIFY(cloud.settle());

    const QString folder = changeFolderOf(container, key);
    const QStringList changeFiles = QDir(folder).entryList(QDir::Files);
    QVERIFY(!changeFiles.isEmpty());
    QVERIFY(changeFiles.contains(CloudSyncLogic::changeFileName(payee->primaryKey())));
    QCOMPARE(uncarried(container, QDateTime::currentDateTime()), QStringList());

    // The folder as an older version leaves it, with one change that version made since.
    const QString app = QDir(container).filePath(CloudSyncLogic::appFolderName());
    goOffline(a);
    QVERIFY(cloud.settle());
    for (const QString& name : {key, QStringLiteral("accounts"), QStringLiteral("keyvalue")})
        QVERIFY(QDir(app).rename(name, QLatin1Char('.') + name));
    const QString added = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QVERIFY(test::putFile(QDir(app).filePath(QLatin1Char('.') + key + QLatin1Char('/') + added +
                                             QStringLiteral(".data")),
                          test::payeeChangeFile(added, QStringLiteral("Made by an older version"),
                                                Clock::now().addSecs(5))));
    QVERIFY(test::putFile(QDir(app).filePath(QLatin1Char('.') + key + QLatin1Char('/') +
                                             payee->primaryKey() + QStringLiteral(".data")),
                          test::payeeChangeFile(payee->primaryKey(),
                                                QStringLiteral("Renamed by an older version"),
                                                Clock::now().addSecs(5))));

    goOnline(container);
    cloud.logic().runPassNow();
    QVERIFY(cloud.settle());
    a.settle();
    QVERIFY(cloud.settle());

    QCOMPARE(a.payeeName(added), QStringLiteral("Made by an older version"));
    QCOMPARE(a.payeeName(payee->primaryKey()), QStringLiteral("Renamed by an older version"));
    QStringList expected = changeFiles;
    expected.append(CloudSyncLogic::changeFileName(added));
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    QVERIFY(!QFileInfo::exists(QDir(app).filePath(QStringLiteral(".accounts"))));
    QVERIFY(!QFileInfo::exists(QDir(app).filePath(QStringLiteral(".keyvalue"))));
    // What older versions read there: one change of a newer version than theirs.
    const QStringList left =
        QDir(QDir(app).filePath(QLatin1Char('.') + key)).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left,
             QStringList{CloudSyncLogic::changeFileName(CloudFolderMigration::updateNoticeKey())});
    const auto notice = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(
        QDir(app).filePath(QLatin1Char('.') + key + QLatin1Char('/') + left.first())));
    QVERIFY(notice);
    QVERIFY(notice->versionDatabase() > a.provider->systemInfoSnapshot()->versionNumber());
    QCOMPARE(uncarried(QDir(app).filePath(key), QDateTime::currentDateTime()), QStringList());
    QCOMPARE(
        uncarried(QDir(app).filePath(QStringLiteral("accounts")), QDateTime::currentDateTime()),
        QStringList());
}

// A change file the sync program loses is written again by the machine holding its row within
// the re-check period, so a machine that joins afterwards from the profile's whole copy gets
// every row.
void CloudSharedFolderTest::lostChangeFileIsWrittenAgainForAJoiningMachine()
{
    CloudSyncLogic::setRecheckIntervalForTesting(300);
    Machines m;
    QVERIFY(m.a->cloud().startiCloud());
    const auto payee = m.a->addPayee(QStringLiteral("Made before the other joined"));
    QVERIFY(payee);
    m.a->settle();
    const QString changeFile =
        QDir(changeFolderOf(m.container.path(), m.a->account()->primaryKey()))
            .filePath(CloudSyncLogic::changeFileName(payee->primaryKey()));
    QVERIFY(QFileInfo::exists(changeFile));

    QVERIFY(QFile::remove(changeFile));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(changeFile), 30000);

    QVERIFY(m.b.launch() && m.b.one(QStringLiteral("start")) == yes());
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + payee->primaryKey()),
             QStringLiteral("Made before the other joined"));
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
    CloudSyncLogic::setRecheckIntervalForTesting(0);
}

// The profile's change-file folder cannot be written into: the profile row says so and why,
// and once it can, the waiting change arrives and the row says the sync is in step.
void CloudSharedFolderTest::unwritableSubfolderIsShownAndCatchesUp()
{
    CloudSyncLogic::setSendIntervalForTesting(200);
    ProfileCloud cloud;
    test::CloudInstallation& a = *cloud.installation;
    QVERIFY(a.cloud().startiCloud());
    a.settle();
    QVERIFY(cloud.settle());
    const QString folder = changeFolderOf(cloud.container.path(), a.account()->primaryKey());
    const QString writeError = Strings::text("CloudFolderWriteErrorText").arg(QString());

    std::shared_ptr<Payee> payee;
    {
        UnwritableFolder unwritable(folder);
        QVERIFY(unwritable.isDone());
        payee = a.addPayee(QStringLiteral("Waits for the folder"));
        QVERIFY(payee);
        a.cloud().writeToiCloud();
        QTRY_VERIFY_WITH_TIMEOUT(cloud.logic().iCloudStatusText().startsWith(writeError), 30000);
        QVERIFY(cloud.logic().iCloudStatusText().size() > writeError.size());
        QVERIFY(unwritable.restore());
    }
    const QString changeFile =
        QDir(folder).filePath(CloudSyncLogic::changeFileName(payee->primaryKey()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(changeFile), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.logic().iCloudStatusText(), Strings::text("CloudInStepText"),
                              30000);
    CloudSyncLogic::setSendIntervalForTesting(0);
}

QTEST_MAIN(CloudSharedFolderTest)
#include "tst_cloudsharedfolder.moc"
