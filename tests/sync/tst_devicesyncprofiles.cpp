// A device sync of a generated profile of realistic shape (the household's plan with its sold car
// and paid-off loan, repeating templates and automatic ones, budget lines, statement imports,
// receipts) with a small profile, both in this process on loopback: afterwards both profiles
// hold the same rows of every kind the sync carries.

#include "FakeSyncUi.h"
#include "ProfileRows.h"
#include "SmallProfile.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "make-profile/ProfileMaker.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"
#include "sync/DeviceSyncRegistry.h"
#include "sync/SyncPicker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

constexpr int kTimeout = 600000;
// Large enough for every kind the generator writes; each size writes the whole household
// plan, whose rows on a sold asset and a paid-off loan are what a sync once lost.
constexpr int kGeneratedTransactions = 10000;

const QString kGreater = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000000");
const QString kLesser = QStringLiteral("00000000-0000-4000-8000-000000000000");

struct Side
{
    Side(std::shared_ptr<DatabaseProvider> provider, const QString& installation)
    {
        SyncPickerContext context;
        context.provider = std::move(provider);
        context.installationId = installation;
        context.deviceName = installation.left(4);
        picker = std::make_unique<SyncPicker>(&ui, context);
        done = std::make_unique<QSignalSpy>(picker.get(), &SyncPicker::finished);
    }
    test::FakeSyncUi ui;
    std::unique_ptr<SyncPicker> picker;
    std::unique_ptr<QSignalSpy> done;
};

} // namespace

class DeviceSyncProfilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothHoldTheSameRowsOfEveryKind_data();
    void bothHoldTheSameRowsOfEveryKind();

private:
    // The generated profile's documents folder, copied for each case.
    std::unique_ptr<test::TestDocuments> m_generated;
};

void DeviceSyncProfilesTest::initTestCase()
{
    registerLogics();
    registerDeviceSyncLogics();
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    m_generated = std::make_unique<test::TestDocuments>();
    const ProfileMaker::Result made = ProfileMaker::make(kGeneratedTransactions, 20);
    QVERIFY2(made.ok, qPrintable(made.error));
}

void DeviceSyncProfilesTest::cleanupTestCase()
{
    m_generated.reset();
    ShellHooks::setCurrent(nullptr);
}

void DeviceSyncProfilesTest::bothHoldTheSameRowsOfEveryKind_data()
{
    QTest::addColumn<bool>("generatedSendsFirst");
    // The side with the lesser identifier sends first: the generated profile on either one.
    QTest::newRow("the generated profile sends first") << true;
    QTest::newRow("the small profile sends first") << false;
}

void DeviceSyncProfilesTest::bothHoldTheSameRowsOfEveryKind()
{
    QFETCH(bool, generatedSendsFirst);
    test::TestDocuments documents;
    QVERIFY(test::copyFolderTree(m_generated->path(), documents.path()));
    Backuper::setCreateBackupForTesting([](const QString&, bool) { return true; });
    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    auto generated = DatabaseProvider::open(ProfileMaker::profileKey());
    auto small = test::openSmallProfile();
    QVERIFY(generated && small);
    const test::ProfileRows before = test::ProfileRows::read(generated->accountPath());
    QVERIFY(before.count(QStringLiteral("transactions")) > kGeneratedTransactions);
    QVERIFY(before.count(QStringLiteral("attachments")) > 0);

    {
        Side mine(generated, generatedSendsFirst ? kLesser : kGreater);
        Side theirs(small, generatedSendsFirst ? kGreater : kLesser);
        mine.picker->startPicker();
        theirs.picker->startPicker();
        QVERIFY(mine.ui.session && theirs.ui.session);
        theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(theirs.ui.questionOpen || mine.ui.questionOpen, kTimeout);
        if (theirs.ui.questionOpen)
            theirs.ui.choose(0);
        else
            mine.ui.choose(0);
        QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
        QCOMPARE(mine.done->first().first().toBool(), true);
        QCOMPARE(theirs.done->first().first().toBool(), true);
        mine.picker->waitForWork();
        theirs.picker->waitForWork();
    }

    const test::ProfileRows here = test::ProfileRows::read(generated->accountPath());
    const test::ProfileRows there = test::ProfileRows::read(small->accountPath());
    const QStringList differences = here.differencesFrom(there);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 40).join(QLatin1Char('\n'))));
    // Nothing of the generated profile was lost on the way, the rows on the sold car and the
    // paid-off loan included.
    QVERIFY(there.holdsAllOf(before));
    QVERIFY(here.count(QStringLiteral("transactions")) > before.count("transactions"));

    small.reset();
    generated.reset();
    OpenProfile::setAccountProvider(nullptr);
    Backuper::setCreateBackupForTesting(nullptr);
}

QTEST_MAIN(DeviceSyncProfilesTest)
#include "tst_devicesyncprofiles.moc"
