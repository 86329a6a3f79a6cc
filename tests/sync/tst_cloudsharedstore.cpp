/*
 * Checks the key-value store that devices share through the cloud folder: when it counts as
 * available, how entries of several devices sit side by side in it, and how a date written by
 * another device is read back. SharedStoreFixture points the process-wide settings at a temporary
 * container and registers the cloud transport, so that SharedKeyValueStore::current() works on
 * plist files in Dorvask/keyvalue. The tests write through that store or put another device's file
 * beside it, then read the merged result. Each test has its own fixture, whose end drops the
 * transport, the current store and the cloud switch.
 */
#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "platform/CloudContainer.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SharedKeyValueStore.h"
#include "support/TestDocuments.h"
#include "sync/CloudSharedKeyValueStore.h"
#include "sync/CloudSyncLogic.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvask;

namespace {

// Serves twice: as the name of the other device's file and, through cloudKey(), as the key of its
// entry.
const QString kOtherDevice = QStringLiteral("0F0E0D0C-0B0A-0908-0706-050403020100");

struct SharedStoreFixture
{
    test::TestDocuments docs;
    // The destructor's body runs before the members go, so this folder still exists while the
    // transport and the store are dropped.
    QTemporaryDir container;

    SharedStoreFixture()
    {
        UserDefaults::standard().setObject(container.path(), CloudContainer::folderKey());
        BaseSettingsHandler::setUseiCloud(true);
        CloudSyncLogic::registerTransport();
    }
    ~SharedStoreFixture()
    {
        // Maker and current store are static; left set, they could hand the next test a store
        // bound to this fixture's deleted folder.
        SyncTransport::setMaker(nullptr);
        SharedKeyValueStore::setCurrent(nullptr);
        BaseSettingsHandler::setUseiCloud(false);
    }
    QString keyValueFolder() const
    {
        return QDir(container.path()).filePath(QStringLiteral("Dorvask/keyvalue"));
    }
    // Another device's file, as its own program writes it.
    bool writeOtherDevice(const QVariantMap& keys) const
    {
        // The file nests three levels: key, entry name, then "value" and "written". An entry
        // canReview = 0 becomes canReview: {value: 0, written: now - 60}, a minute older than what
        // the test writes itself.
        QVariantMap root;
        for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
            QVariantMap entries;
            const QVariantMap values = key->toMap();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                entries.insert(it.key(), QVariantMap{{QStringLiteral("value"), it.value()},
                                                     {QStringLiteral("written"),
                                                      Clock::nowSecondsSince1970() - 60}});
            root.insert(key.key(), entries);
        }
        // mkpath() also succeeds on a folder that exists, so this can be called again; the write
        // is skipped when the folder cannot be made.
        return QDir().mkpath(keyValueFolder()) &&
               propertylist::writeFile(
                   QDir(keyValueFolder()).filePath(kOtherDevice + QStringLiteral(".plist")), root,
                   propertylist::Format::Binary);
    }
};

} // namespace

class CloudSharedStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void storeFollowsCloudSynchronisation_data();
    void storeFollowsCloudSynchronisation();
    void entriesTravelBetweenDevices();
    void reviewDatesOfOtherDevicesAreRead();
};

void CloudSharedStoreTest::storeFollowsCloudSynchronisation_data()
{
    // Availability needs both the switch and the folder: the first row has both, and each of the
    // others lacks one.
    QTest::addColumn<bool>("useCloud");
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<bool>("available");
    QTest::newRow("on, with a folder") << true << true << true;
    QTest::newRow("switched off") << false << true << false;
    QTest::newRow("folder gone") << true << false << false;
}

void CloudSharedStoreTest::storeFollowsCloudSynchronisation()
{
    QFETCH(bool, useCloud);
    QFETCH(bool, folderThere);
    QFETCH(bool, available);
    SharedStoreFixture f;
    BaseSettingsHandler::setUseiCloud(useCloud);
    // The setting then names a folder nobody made, as with a drive that was taken out; the real
    // container stays empty.
    if (!folderThere)
        UserDefaults::standard().setObject(f.container.filePath(QStringLiteral("unplugged")),
                                           CloudContainer::folderKey());
    const auto store = SharedKeyValueStore::current();
    QCOMPARE(store->isAvailable(), available);
    QCOMPARE(store->synchronize(), available);
    store->setObject(QVariantMap{{QStringLiteral("canReview"), 1}}, DeviceGetId::getDeviceId());
    // Looks in the real container in each row. A folder that was never made lists as empty, so the
    // unavailable rows expect 0 files there.
    QCOMPARE(QDir(f.keyValueFolder()).entryList(QDir::Files).size(), available ? 1 : 0);
    QCOMPARE(store->dictionaryRepresentation().contains(DeviceGetId::getDeviceId()), available);
}

void CloudSharedStoreTest::entriesTravelBetweenDevices()
{
    SharedStoreFixture f;
    // A whole second, so that comparing the date below does not depend on how finely the stored
    // form keeps milliseconds.
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    const QString profile = QStringLiteral("6FA459EA-EE8A-3CA4-894E-DB77E160355E");
    QVERIFY(f.writeOtherDevice(
        {{CloudSharedKeyValueStore::cloudKey(kOtherDevice),
          QVariantMap{{QStringLiteral("canReview"), qint64(0)}}},
         // A profile's own values share the folder and are no device's entry.
         {profile, QVariantMap{{QStringLiteral("Currency"), QStringLiteral("EUR")}}}}));
    const auto store = SharedKeyValueStore::current();
    const QString me = DeviceGetId::getDeviceId();
    store->setObject(QVariantMap{{QStringLiteral("canReview"), 1},
                                 {QStringLiteral("dateOfLastReviewFailure"), Clock::now()}},
                     me);
    // A later write of one entry keeps the other.
    Clock::advance(5);
    store->setObject(QVariantMap{{QStringLiteral("canReview"), 0}}, me);
    // A value the cloud folder cannot keep is left out; a key that cannot be a name too.
    store->setObject(QStringLiteral("plain text"), me);
    store->setObject(QVariantMap{{QStringLiteral("canReview"), 1}}, QStringLiteral("../x"));

    const QVariantMap all = store->dictionaryRepresentation();
    // The keys of a QVariantMap come sorted, and this device's id may fall on either side of the
    // fixed one, hence the sort. The exact match also shows that the profile's key and "../x" are
    // left out.
    QStringList devices{kOtherDevice, me};
    devices.sort();
    QCOMPARE(QStringList(all.keys()), devices);
    const QVariantMap mine = all.value(me).toMap();
    // The last valid write was 0; the plain text and the "../x" write came later, so neither may
    // have disturbed this entry.
    QCOMPARE(mine.value(QStringLiteral("canReview")).toLongLong(), 0);
    // The date was stored before the clock moved 5 seconds on, so it is now minus 5.
    QCOMPARE(mine.value(QStringLiteral("dateOfLastReviewFailure")).toDateTime(),
             Clock::now().addSecs(-5));
    QCOMPARE(all.value(kOtherDevice).toMap().value(QStringLiteral("canReview")).toLongLong(), 0);
}

void CloudSharedStoreTest::reviewDatesOfOtherDevicesAreRead()
{
    SharedStoreFixture f;
    const QDateTime reviewed = QDateTime::fromSecsSinceEpoch(1700000000);
    QVERIFY(f.writeOtherDevice({{CloudSharedKeyValueStore::cloudKey(kOtherDevice),
                                 QVariantMap{{QStringLiteral("dateOfLastReviewFailure"), reviewed},
                                             {QStringLiteral("canReview"), qint64(1)}}}}));
    // This test stores nothing for its own device, so the date has to come from the other device's
    // file.
    QCOMPARE(BaseSettingsHandler::lastDateOfAllReviewDates(), reviewed.toLocalTime());
}

QTEST_GUILESS_MAIN(CloudSharedStoreTest)
#include "tst_cloudsharedstore.moc"
