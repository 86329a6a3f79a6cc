/*
 * Tests how CloudUserAccountSyncLogic keeps its status word, words it for the user, and decides
 * whether the cloud runs. Each test builds its own ProfileCloud, sets the applied flag
 * (useiCloud), the wanted flag (useiCloudFromUserDefaults) or the chosen folder, and calls
 * startiCloudIfNeed. That start works off the calling path, so a test settles it before reading
 * results and then polls for offers, which may reach the shell later. Answering an offer sends the
 * flow on: the cloud starts again, stays off, or the profiles are deleted. Settings, folder
 * chooser and backup hook are static, so tests reach them without an object.
 */
#include "ProfileCloud.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/CloudContainer.h"
#include "storage/Backuper.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace dorvask;
using test::ProfileCloud;

namespace {

using Status = CloudUserAccountSyncLogic;

// Waits for the start's work and for what it handed to the main thread.
bool settleStart(ProfileCloud& cloud)
{
    return cloud.settle();
}

// Keeps the shell's order and drops offers with other tags, so a size check counts one kind of
// question even when another offer is waiting beside it.
QList<AlertOffer> offersTagged(const ProfileCloud& cloud, int tag)
{
    QList<AlertOffer> found;
    for (const AlertOffer& offer : cloud.shell->offers()) {
        if (offer.tag == tag)
            found.append(offer);
    }
    return found;
}

// Gives the position in the shell's whole list, which is what answerOffer is passed; a position in
// the list from offersTagged could point at a different offer. The first match wins, and -1 means
// that no such offer is there.
int offerIndex(const ProfileCloud& cloud, int tag)
{
    const QList<AlertOffer> offers = cloud.shell->offers();
    for (int i = 0; i < offers.size(); ++i) {
        if (offers.at(i).tag == tag)
            return i;
    }
    return -1;
}

// A folder is chosen here, but the path names a subfolder that the test never makes, so the
// setting is filled while its folder is absent.
void useMissingContainer(const ProfileCloud& cloud)
{
    UserDefaults::standard().setObject(cloud.container.path() + QStringLiteral("/missing"),
                                       CloudContainer::folderKey());
}

// No folder chosen at all; a chosen folder that is away is another case (tst_cloudfolderhabits).
void useNoContainer()
{
    UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each slot from the one of the
// same name ending in _data, so such a pair has to be renamed together.
class CloudProfileSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void statusWord_data();
    void statusWord();
    void statusText_data();
    void statusText();
    void threadsKeepTheirOwnBits();
    void bothFlagsOffDoNothing();
    void noContainerShowsOneAlert();
    void switchedOffAsksWhatToKeep_data();
    void switchedOffAsksWhatToKeep();
    void continueWithoutContainerAsksForAFolder();
    void failedBackupLeavesTheCloudOff();
};

void CloudProfileSwitchTest::statusWord_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("increase");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("stored");
    // In the four decrease rows, clearing a bit takes 16 and 32 along with it: 38 less 2 gives 4
    // and not 36, and 42 less 16 gives 10 and not 26.
    QTest::newRow("decrease 2 on 2+4+32") << 2 + 4 + 32 << false << 2 << 4 << true;
    QTest::newRow("decrease 8 on 1+8+16") << 1 + 8 + 16 << false << 8 << 1 << true;
    QTest::newRow("decrease 4 on 1+4+16") << 1 + 4 + 16 << false << 4 << 1 << true;
    QTest::newRow("decrease 16 on 2+8+32") << 2 + 8 + 32 << false << 16 << 2 + 8 << true;
    // 12 already holds 8, so the word stays the same and nothing is stored.
    QTest::newRow("increase 8 on 12") << 12 << true << 8 << 12 << false;
    QTest::newRow("increase 16 on 6") << 6 << true << 16 << 22 << true;
    // One new bit is enough for a store: 2 joined with 6 gives 6, and both bits go in with a
    // single store.
    QTest::newRow("increase 2+4 on 2") << 2 << true << 2 + 4 << 6 << true;
}

void CloudProfileSwitchTest::statusWord()
{
    QFETCH(int, start);
    QFETCH(bool, increase);
    QFETCH(int, bits);
    QFETCH(int, expected);
    QFETCH(bool, stored);
    ProfileCloud cloud;
    CloudUserAccountSyncLogic& logic = cloud.logic();
    logic.setStatusiCloudSync(start);
    // Counted after the starting word is set, so that setting it does not add to the difference
    // checked below.
    const int stores = logic.statusStoresForTesting();
    if (increase)
        logic.increaseStatusiCloudSync(bits);
    else
        logic.decreaseStatusiCloudSync(bits);
    QCOMPARE(logic.statusiCloudSync(), expected);
    QCOMPARE(logic.statusStoresForTesting() - stores, stored ? 1 : 0);
}

void CloudProfileSwitchTest::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("key");
    // The rows fix which text wins when several bits are set: 3 reads as off, 34 and 18 as
    // restoring, 36 as the error, while 4 and 8 alone share the loading text.
    QTest::newRow("off wins") << 1 + 2 << QStringLiteral("iCloudSettingsOffTitle");
    QTest::newRow("restoring") << 2 + 32 << QStringLiteral("WaitViewTypeRestoreBackupString");
    QTest::newRow("restoring over error")
        << 2 + 16 << QStringLiteral("WaitViewTypeRestoreBackupString");
    QTest::newRow("error over loading") << 32 + 4 << QStringLiteral("ErrorDownloadingiCloudData");
    QTest::newRow("profile files loading") << 4 << QStringLiteral("DownloadingiCloudData");
    QTest::newRow("change files loading") << 8 << QStringLiteral("DownloadingiCloudData");
    QTest::newRow("in step") << 0 << QStringLiteral("CloudInStepText");
}

void CloudProfileSwitchTest::statusText()
{
    QFETCH(int, status);
    QFETCH(QString, key);
    ProfileCloud cloud;
    // The start's own work (the first whole upload among it) holds the indicator while it runs.
    QVERIFY(cloud.settle());
    cloud.logic().setStatusiCloudSync(status);
    // Setting the word does not raise the indicator; that happens when the text is asked for,
    // which is why the count is checked on both sides of that call.
    QCOMPARE(cloud.shell->syncIndicatorCount(), 0);
    QCOMPARE(cloud.logic().iCloudStatusText(), Strings::text(key.toLatin1().constData()));
    // While something is going on the indicator is up, raised from 0 by the text itself.
    const bool busy = status != 0 && (status & Status::kStatusOff) == 0;
    QCOMPARE(cloud.shell->syncIndicatorCount(), busy ? 1 : 0);
    (void)cloud.logic().iCloudStatusText();
    // Asking again must not raise it a second time, or the count would grow with every redraw and
    // a single lowering could not bring it back to 0.
    QCOMPARE(cloud.shell->syncIndicatorCount(), busy ? 1 : 0);
}

// Three threads change different bits of one word. If reading, changing and storing the word were
// not one step, a thread could write back an old copy and lose a neighbour's bit.
void CloudProfileSwitchTest::threadsKeepTheirOwnBits()
{
    ProfileCloud cloud;
    CloudUserAccountSyncLogic& logic = cloud.logic();
    // Each thread ends with its bit as given here, after many rounds of raising and clearing.
    const QList<std::pair<int, bool>> threads = {{2, true}, {4, false}, {8, true}};
    std::vector<std::thread> running;
    for (const auto& [bit, endsSet] : threads) {
        // The init captures copy the pair into the thread's own lambda, because the loop's
        // bindings are gone by the time the thread may run.
        running.emplace_back([&logic, bit = bit, endsSet = endsSet] {
            for (int round = 0; round < 20000; ++round) {
                logic.increaseStatusiCloudSync(bit);
                logic.decreaseStatusiCloudSync(bit);
            }
            if (endsSet)
                logic.increaseStatusiCloudSync(bit);
        });
    }
    for (std::thread& thread : running)
        thread.join();
    // The threads for 2 and 8 end by raising their bits and the one for 4 ends by clearing, so 10
    // is the one right result whatever the interleaving.
    QCOMPARE(logic.statusiCloudSync(), 2 + 8);
    QVERIFY(cloud.settle());
}

void CloudProfileSwitchTest::bothFlagsOffDoNothing()
{
    ProfileCloud cloud;
    BaseSettingsHandler::setUseiCloud(false);
    QVERIFY(cloud.settle());
    // Taken after the settle, so work left from building the fixture or switching off is not
    // blamed on the start under test.
    const int refreshes = cloud.shell->refreshes();
    const QStringList calls = cloud.shell->calls();
    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));
    QCOMPARE(cloud.shell->refreshes(), refreshes);
    QCOMPARE(cloud.shell->calls(), calls);
    QCOMPARE(cloud.logic().statusiCloudSync(), 0);
    QVERIFY(!cloud.installation->cloud().isRunning());
}

void CloudProfileSwitchTest::noContainerShowsOneAlert()
{
    ProfileCloud cloud;
    useNoContainer();
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);

    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));
    // The first alert is still unanswered here, so this second start must not add another; the
    // count below stays at 1.
    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));

    QCOMPARE(cloud.logic().alertsShownForTesting(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(offersTagged(cloud, Status::kTagNotAvailable).size(), 1, 30000);
    const AlertOffer alert = offersTagged(cloud, Status::kTagNotAvailable).first();
    QCOMPARE(alert.title, Strings::text("iCloudSettingsOffTitle"));
    QVERIFY(alert.message.isEmpty());
    QCOMPARE(alert.cancelButtonTitle, Strings::text("OkButtonTitle"));
    // Masked, because this check concerns the off bit alone and says nothing about the others.
    QCOMPARE(cloud.logic().statusiCloudSync() & Status::kStatusOff, Status::kStatusOff);
    QCOMPARE(cloud.logic().iCloudStatusText(), Strings::text("iCloudSettingsOffTitle"));
    QVERIFY(!cloud.installation->cloud().isRunning());

    // Once answered, the next start may show it again.
    QVERIFY(cloud.shell->answerOffer(offerIndex(cloud, Status::kTagNotAvailable), 0));
    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));
    QCOMPARE(cloud.logic().alertsShownForTesting(), 2);
}

void CloudProfileSwitchTest::switchedOffAsksWhatToKeep_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("cloudOnAfter");
    QTest::addColumn<bool>("profilesKept");
    // Button 0 is the cancel button, titled as continue; 1 and 2 are the first and second of
    // otherButtonTitles, so a button's number is one more than its place in that list.
    QTest::newRow("continue") << 0 << true << true;
    QTest::newRow("keep") << 1 << false << true;
    QTest::newRow("delete") << 2 << false << false;
}

void CloudProfileSwitchTest::switchedOffAsksWhatToKeep()
{
    QFETCH(int, button);
    QFETCH(bool, cloudOnAfter);
    QFETCH(bool, profilesKept);
    ProfileCloud cloud;
    // Read before the answer, since the delete row empties the account list and the path is still
    // needed to check that the folder is gone.
    const QString folder = cloud.account()->accountPath();
    // The user turned the switch off; the cloud is still applied.
    BaseSettingsHandler::setUseiCloudFromUserDefaults(false);
    // Applied but no longer wanted is the state that leads to the question; without this check the
    // test could pass its setup in another state.
    QVERIFY(BaseSettingsHandler::useiCloud());

    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));
    QTRY_COMPARE_WITH_TIMEOUT(offersTagged(cloud, Status::kTagSettingsOff).size(), 1, 30000);
    const AlertOffer alert = offersTagged(cloud, Status::kTagSettingsOff).first();
    const QString model = CloudUserAccountSyncLogic::modelName();
    QVERIFY(!model.isEmpty());
    QCOMPARE(alert.title, Strings::text("iCloudSettingsOffTitle"));
    QCOMPARE(alert.message, Strings::text("iCloudSettingsOffMessage").arg(model));
    QCOMPARE(alert.cancelButtonTitle, Strings::text("iCloudSettingsOffContinueButtonTitle"));
    QCOMPARE(alert.otherButtonTitles,
             QStringList({Strings::text("iCloudSettingsOffKeepButtonTitle").arg(model),
                          Strings::text("iCloudSettingsOffDeleteButtonTitle").arg(model)}));
    // QString::arg leaves a text without a placeholder as it is, so the comparison above would
    // hold even if the message never named the device. The check that the model is not empty keeps
    // this one meaningful.
    QVERIFY(alert.message.contains(model));
    QCOMPARE(cloud.logic().statusiCloudSync() & Status::kStatusOff, Status::kStatusOff);
    QVERIFY(!cloud.installation->cloud().isRunning());

    // The delete answer removes the profile's folder, so in that row the installation is closed
    // first.
    if (button == 2)
        cloud.installation->close();
    QVERIFY(cloud.shell->answerOffer(offerIndex(cloud, Status::kTagSettingsOff), button));
    QVERIFY(settleStart(cloud));

    QCOMPARE(BaseSettingsHandler::useiCloud(), cloudOnAfter);
    QCOMPARE(BaseSettingsHandler::useiCloudFromUserDefaults(), cloudOnAfter);
    QCOMPARE(QFileInfo::exists(folder), profilesKept);
    QCOMPARE(cloud.accounts().arrayObject().isEmpty(), !profilesKept);
    QCOMPARE(cloud.shell->calls().contains(QStringLiteral("reload account")), button == 2);
    if (cloudOnAfter) {
        // Started again: the change files move and "off" is no longer shown.
        QTRY_VERIFY_WITH_TIMEOUT(cloud.installation->cloud().isRunning(), 30000);
        // Once the cloud runs, loading bits may be set at any moment, so just the off bit is
        // checked. With the cloud off, the whole word has to be 0.
        QCOMPARE(cloud.logic().statusiCloudSync() & Status::kStatusOff, 0);
    } else {
        QCOMPARE(cloud.logic().statusiCloudSync(), 0);
    }
}

void CloudProfileSwitchTest::continueWithoutContainerAsksForAFolder()
{
    ProfileCloud cloud;
    const QString chosen = cloud.container.path();
    int asked = 0;
    // Stands in for the user's folder choice: it counts the calls and hands back the fixture's
    // real folder in place of the missing one.
    CloudUserAccountSyncLogic::setFolderChooser([&] {
        ++asked;
        return chosen;
    });
    useMissingContainer(cloud);
    BaseSettingsHandler::setUseiCloudFromUserDefaults(false);

    // No container and the switch off while applied: the cloud goes off and the user is asked.
    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));
    // The applied flag falls before any answer is given; the answer to continue then has to bring
    // both flags back.
    QVERIFY(!BaseSettingsHandler::useiCloud());
    QTRY_COMPARE_WITH_TIMEOUT(offersTagged(cloud, Status::kTagSettingsOff).size(), 1, 30000);

    QVERIFY(cloud.shell->answerOffer(offerIndex(cloud, Status::kTagSettingsOff), 0));
    QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 30000);
    QCOMPARE(UserDefaults::standard().objectForKey(CloudContainer::folderKey()).toString(), chosen);
    QTRY_VERIFY_WITH_TIMEOUT(cloud.installation->cloud().isRunning(), 30000);
    QVERIFY(BaseSettingsHandler::useiCloud());
    QVERIFY(BaseSettingsHandler::useiCloudFromUserDefaults());
}

void CloudProfileSwitchTest::failedBackupLeavesTheCloudOff()
{
    ProfileCloud cloud;
    BaseSettingsHandler::setUseiCloud(false);
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    const auto account = cloud.account();
    account->setTypeDownloadDatabase(2);
    // Saves the value as well, so the checks at the end can tell a change to the object in memory
    // from one to the stored account.
    QVERIFY(cloud.accounts().editAccountFromiCloud(account));
    int backups = 0;
    Backuper::setCreateBackupForTesting([&](const QString&, bool) {
        ++backups;
        return false;
    });

    cloud.logic().startiCloudIfNeed();
    QVERIFY(settleStart(cloud));
    // The hook refers to locals of this test. It is taken out before the first comparison because
    // a failing QCOMPARE returns at once and would leave it behind.
    Backuper::setCreateBackupForTesting(nullptr);

    QCOMPARE(backups, 1);
    QVERIFY(!BaseSettingsHandler::useiCloud());
    // The 2 survives in the object and in the store, so a failed backup does not use up the
    // pending download.
    QCOMPARE(account->typeDownloadDatabase(), 2);
    QCOMPARE(cloud.accounts().getAccount(account->primaryKey())->typeDownloadDatabase(), 2);
    QVERIFY(!cloud.installation->cloud().isRunning());
    // The user sees why, as after a backup made by hand.
    QTRY_VERIFY_WITH_TIMEOUT(!cloud.shell->offers().isEmpty(), 30000);
    QVERIFY(!cloud.shell->offers().last().title.isEmpty());
}

// The moc include has to follow the class, because a class with Q_OBJECT declared in a source file
// has its meta-object code compiled in that same file.
QTEST_MAIN(CloudProfileSwitchTest)
#include "tst_cloudprofileswitch.moc"
