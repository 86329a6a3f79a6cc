/*
 * Switches the cloud on, moves it, takes its folder away and switches it off through the profile
 * sheet, and checks the settings and the files behind each step. A chooser set in initTestCase()
 * stands in for the folder dialog: it answers m_answer and counts its calls in m_asked. The test
 * functions build on one another in the order they are declared, since they share one program, its
 * settings and the folders in m_folders. The helpers open and close the sheet, read its cloud row
 * and work out where the profile's record lies.
 */
#include "Journey.h"
#include "app/AppDelegate.h"
#include "app/CloudFolderChoice.h"
#include "app/ProfileViewController.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "foundation/Version.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SharedKeyValueStore.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UILabel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

// The cloud as a user switches it on: the profile sheet's box asks for a folder that a sync
// program keeps in step, takes only one it can use, shows it with the state of the sync, and
// lets the user move to another folder later. The folder dialog is answered by the test.
class CloudJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // Has to run first, while the program's first start is fresh and no folder is set.
    void firstStartWithoutAFolderOffersNoCloud();
    void tickingWithoutAFolderExplainsAndCancelLeavesItOff();
    void aFolderTheCloudCannotUseIsRefusedWithTheReason_data();
    void aFolderTheCloudCannotUseIsRefusedWithTheReason();
    // Stores the folder that the functions after it start from; run alone, those would find none.
    void aChosenFolderIsStoredAndTheCloudStarts();
    void aMissingFolderShowsInTheRowAndDeletesNothing();
    void theFolderCanBeChangedAndBothKeepTheProfile();
    void firstStartOffersTheCloudWhenAFolderIsSet();

private:
    [[nodiscard]] bool clickButton(const QString& text);
    [[nodiscard]] bool clickCloudBox();
    [[nodiscard]] bool openProfileSheet();
    [[nodiscard]] bool closeProfileSheet();
    [[nodiscard]] ProfileViewController* sheet() const;
    [[nodiscard]] QString rowDetail() const;
    [[nodiscard]] bool waitForRowDetail(const QString& part, bool shown);
    [[nodiscard]] bool waitForRowFolder(const QString& folder);
    [[nodiscard]] QString openProfileKey() const;
    [[nodiscard]] QString recordIn(const QString& folder) const;
    [[nodiscard]] int profileCount() const;

    Journey m_journey;
    // Parent of the cloud folders the test makes; QTemporaryDir removes it with its contents when
    // the test object goes.
    QTemporaryDir m_folders;
    // What the folder dialog answers, and how often it was asked.
    QString m_answer;
    // Counts over the whole run and is not set back between functions.
    int m_asked = 0;
};

void CloudJourney::initTestCase()
{
    QVERIFY(m_folders.isValid());
    // As the program's entry point does: a version to tell a first start by, and the real
    // cloud, on folders of the test.
    QCoreApplication::setApplicationVersion(QLatin1String(kApplicationVersion));
    // The transport and the chooser are set before start(), so the program finds both from its
    // first moment.
    CloudSyncLogic::registerTransport();
    // The lambda keeps a pointer to this test object, which is why cleanupTestCase() takes it out
    // again.
    CloudFolderChoice::setChooser([this](QWidget*, const QString&) {
        ++m_asked;
        return m_answer;
    });
    STEP(m_journey, m_journey.start());
    // start() may also end at the login screen; the functions below need the tab bar.
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_journey.program()->tabBarController() != nullptr; },
                             QStringLiteral("the tab bar")));
}

void CloudJourney::cleanupTestCase()
{
    // The program goes first, so it cannot ask the chooser after that has been removed.
    m_journey.quit();
    CloudFolderChoice::setChooser(nullptr);
}

void CloudJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

bool CloudJourney::clickButton(const QString& text)
{
    // Several widgets can show the same text, a sheet's title and its button for instance. A whole
    // button is preferred, and the plain click on the text is left for when there is none.
    for (const Target& target : m_journey.findAll(text)) {
        if (target.part.isEmpty() && qobject_cast<QAbstractButton*>(target.widget.data()))
            return m_journey.click(target);
    }
    return m_journey.click(text);
}

bool CloudJourney::clickCloudBox()
{
    // The same title may stand on a label too; only the check box itself is accepted.
    for (const Target& target : m_journey.findAll(Strings::text("UseiCloudLongTitle"))) {
        if (qobject_cast<UICheckButton*>(target.widget.data()) != nullptr)
            return m_journey.click(target);
    }
    // expect(false) records a reason and a screenshot, which a bare false would leave out of
    // why().
    return m_journey.expect(false, QStringLiteral("the cloud box is shown"));
}

bool CloudJourney::openProfileSheet()
{
    // Leaves the loop after the first tab found. When no tab shows the title, the click on the
    // account button below decides whether the step works.
    for (const Target& target : m_journey.findAll(Strings::text("AdditionalPageTitle"))) {
        if (qobject_cast<QTabBar*>(target.widget.data()) != nullptr) {
            if (!m_journey.click(target))
                return false;
            break;
        }
    }
    return m_journey.click(Strings::text("AccountTitle")) &&
           m_journey.waitForText(Strings::text("UseiCloudLongTitle"));
}

bool CloudJourney::closeProfileSheet()
{
    // The sheet counts as closed when its cloud title is gone, the same text that tells
    // openProfileSheet() it is up.
    return clickButton(Strings::text("CloseButtonTitle")) &&
           m_journey.waitForNoText(Strings::text("UseiCloudLongTitle"));
}

// Looked up afresh at each call and null while no sheet is shown, so callers hold no pointer to a
// closed sheet.
ProfileViewController* CloudJourney::sheet() const
{
    const QList<ProfileViewController*> shown = m_journey.visible<ProfileViewController>();
    return shown.isEmpty() ? nullptr : shown.first();
}

QString CloudJourney::rowDetail() const
{
    // An absent sheet or label gives an empty text instead of a crash, which matters because the
    // wait below calls this again and again.
    ProfileViewController* profile = sheet();
    UILabel* detail = profile ? profile->iCloudCell()->detailTextLabel() : nullptr;
    return detail ? detail->text() : QString();
}

bool CloudJourney::waitForRowDetail(const QString& part, bool shown)
{
    // With shown false the wait ends as soon as the part is absent, and an empty row meets that as
    // well. The limit is 30 seconds, twice the usual one.
    return m_journey.waitUntil(
        [this, part, shown] { return rowDetail().contains(part) == shown; },
        QStringLiteral("the cloud row %1 \"%2\" (it shows \"%3\")")
            .arg(shown ? QStringLiteral("to show") : QStringLiteral("to drop"), part, rowDetail()),
        30000);
}

bool CloudJourney::waitForRowFolder(const QString& folder)
{
    const auto shownFolder = [this] {
        // The row may shorten a long path, so the whole folder is read from the tooltip. A row
        // without text counts as showing no folder, whatever its tooltip says.
        ProfileViewController* profile = sheet();
        UILabel* detail = profile ? profile->iCloudCell()->detailTextLabel() : nullptr;
        return detail && !detail->text().isEmpty() ? detail->toolTip() : QString();
    };
    // The tooltip is compared in the system's own notation, hence the conversion of the
    // separators.
    return m_journey.waitUntil(
        [shownFolder, folder] { return shownFolder() == QDir::toNativeSeparators(folder); },
        QStringLiteral("the cloud row to show the folder %1").arg(folder), 30000);
}

QString CloudJourney::openProfileKey() const
{
    // The list's last account is taken as the open profile; without a list or an account the key
    // is empty.
    const std::shared_ptr<AccountDataProvider> list = m_journey.program()->accountProvider();
    const std::shared_ptr<UserAccount> last = list ? list->lastAccount() : nullptr;
    return last ? last->primaryKey() : QString();
}

QString CloudJourney::recordIn(const QString& folder) const
{
    // For a profile with the key K this is the file K.data in the account folder below the given
    // cloud folder.
    return QDir(folder).filePath(CloudUserAccountSyncLogic::accountFolder() + QLatin1Char('/') +
                                 openProfileKey() + QStringLiteral(".data"));
}

int CloudJourney::profileCount() const
{
    const std::shared_ptr<AccountDataProvider> list = m_journey.program()->accountProvider();
    ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
    // No list counts as zero profiles, so a list that has gone missing shows up as a difference
    // when counts are compared.
    return logic ? int(logic->arrayObject().size()) : 0;
}

void CloudJourney::firstStartWithoutAFolderOffersNoCloud()
{
    // The noted version is the sign that the program has dealt with its first start. It depends on
    // the application version set in initTestCase().
    STEP(m_journey, m_journey.waitUntil(
                        [] { return !BaseSettingsHandler::lastWhatsNewAppVersion().isEmpty(); },
                        QStringLiteral("the first start to be noted")));
    // That something does not appear cannot be waited for, so half a second is allowed for an
    // offer to come up before its absence is checked.
    m_journey.settle(500);
    QVERIFY(!m_journey.isShown(Strings::text("iCloudFirstRunText")));
    QVERIFY(!m_journey.isShown(Strings::text("UseiCloudTitle")));
}

// Goes through both ways of backing out: Cancel at the explanation, where the dialog must not have
// been asked for, and a dialog that answers with no folder.
void CloudJourney::tickingWithoutAFolderExplainsAndCancelLeavesItOff()
{
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, m_journey.audit(QStringLiteral("profile sheet, cloud off")));
    STEP(m_journey, clickCloudBox());
    // One sentence on what is needed; the dialog comes only when asked for.
    STEP(m_journey, m_journey.waitForText(Strings::text("iCloudTuneTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("cloud folder explained")));
    m_journey.screenshot(QStringLiteral("look-cloud-folder-explained"));
    QCOMPARE(m_asked, 0);
    STEP(m_journey, clickButton(Strings::text("CancelButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("iCloudTuneTitle")));
    // The click must not leave a tick behind when the user backs out.
    QVERIFY(!sheet()->iCloudCell()->checkButton()->isChecked());
    QCOMPARE(m_asked, 0);

    // The dialog cancelled: the same.
    m_answer.clear();
    STEP(m_journey, clickCloudBox());
    STEP(m_journey, clickButton(Strings::text("ChooseCloudFolderButtonTitle")));
    // The count goes from 0 to 1 here, so no earlier function may have opened the dialog.
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_asked == 1; }, QStringLiteral("the folder dialog")));
    // Lets the program act on the empty answer before the checks that nothing has changed.
    m_journey.settle(200);
    QVERIFY(!sheet()->iCloudCell()->checkButton()->isChecked());
    // Looks at each place where a half-finished switch could remain: the stored folder, the saved
    // setting, the cloud's state and the shared store.
    QVERIFY(CloudFolderChoice::storedFolder().isEmpty());
    QVERIFY(!BaseSettingsHandler::useiCloudFromUserDefaults());
    QVERIFY(!BaseSettingsHandler::useiCloud());
    QVERIFY(!SharedKeyValueStore::current()->isAvailable());
    STEP(m_journey, closeProfileSheet());
}

// Qt Test calls this just before the test function, when the program is already running, so the
// messages and the documents path are those of this run.
void CloudJourney::aFolderTheCloudCannotUseIsRefusedWithTheReason_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    // The path is only named here and must stay uncreated, as the row is about a folder that is
    // not there.
    const QString missing = m_folders.filePath(QStringLiteral("unplugged"));
    QTest::newRow("missing") << missing << Strings::text("CloudFolderMissingMessage").arg(missing);
    // The administrator writes into any folder whatever its permissions; the kernel's own
    // folders take no new file from anyone.
    const QString readOnly = ::geteuid() == 0 ? QStringLiteral("/proc/self/fdinfo")
                                              : m_folders.filePath(QStringLiteral("read-only"));
    // The refusal names the folder, so the expected text is built with the very path the chooser
    // will answer.
    QTest::newRow("read-only") << readOnly
                               << Strings::text("CloudFolderReadOnlyMessage").arg(readOnly);
    // The program's own folder would mix the profiles' folders with the cloud's.
    const QString documents = DocumentsFolder::path();
    QTest::newRow("the program's own folder")
        << documents << Strings::text("CloudFolderOwnDataMessage").arg(documents);
    // A folder below the program's own is refused with the same message as that folder itself,
    // only with the longer path.
    const QString inside = QDir(documents).filePath(QStringLiteral("Sync"));
    QTest::newRow("inside the program's own folder")
        << inside << Strings::text("CloudFolderOwnDataMessage").arg(inside);
}

void CloudJourney::aFolderTheCloudCannotUseIsRefusedWithTheReason()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    // Prepares the folders that have to exist. For an ordinary user the read-only one is created
    // in the temporary directory; for the administrator the row uses a kernel folder that is there
    // already.
    if (QTest::currentDataTag() == QLatin1String("read-only") && ::geteuid() != 0) {
        QVERIFY(QDir().mkpath(folder));
        // Reading and entering stay allowed while writing is not, so the folder is refused for
        // being read-only and not for being unreadable.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (folder.endsWith(QLatin1String("Sync"))) {
        QVERIFY(QDir().mkpath(folder));
    }
    // Has to be set before the click on the choose button, which makes the program ask the
    // chooser.
    m_answer = folder;
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, clickCloudBox());
    STEP(m_journey, clickButton(Strings::text("ChooseCloudFolderButtonTitle")));
    STEP(m_journey, m_journey.waitForText(reason));
    STEP(m_journey, m_journey.audit(QStringLiteral("cloud folder refused")));
    STEP(m_journey, clickButton(Strings::text("OkButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(reason));
    // After the message is closed the cloud is still off and nothing is stored, so each row starts
    // from the same state.
    QVERIFY(!sheet()->iCloudCell()->checkButton()->isChecked());
    QVERIFY(CloudFolderChoice::storedFolder().isEmpty());
    QVERIFY(!BaseSettingsHandler::useiCloudFromUserDefaults());
    STEP(m_journey, closeProfileSheet());
}

void CloudJourney::aChosenFolderIsStoredAndTheCloudStarts()
{
    // A long name, as sync programs make them: the row shortens it, the hover shows it whole.
    const QString folder = m_folders.filePath(
        QStringLiteral("Nextcloud of the whole family at home/Shared money folder of the Smiths"));
    // The name holds a slash, so mkpath() creates two folders, one inside the other.
    QVERIFY(QDir().mkpath(folder));
    m_answer = folder;
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, clickCloudBox());
    STEP(m_journey, clickButton(Strings::text("ChooseCloudFolderButtonTitle")));
    // The cloud starts some time after the dialog has answered, so its state is waited for and the
    // stored folder is checked afterwards.
    STEP(m_journey, m_journey.waitUntil([] { return BaseSettingsHandler::useiCloud(); },
                                        QStringLiteral("the cloud to start"), 30000));
    QCOMPARE(CloudFolderChoice::storedFolder(), folder);
    STEP(m_journey,
         m_journey.waitUntil([this] { return sheet()->iCloudCell()->checkButton()->isChecked(); },
                             QStringLiteral("the box to show the cloud on")));
    // What the review prompt keeps across the user's computers is reachable from now on.
    QVERIFY(SharedKeyValueStore::current()->isAvailable());
    // The open profile goes into the folder for the other computers to find.
    STEP(m_journey,
         m_journey.waitUntil([this, folder] { return QFileInfo::exists(recordIn(folder)); },
                             QStringLiteral("the profile's record in the cloud folder"), 30000));
    STEP(m_journey, waitForRowFolder(folder));
    STEP(m_journey, m_journey.waitForText(Strings::text("ChangeCloudFolderButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("profile sheet, cloud on")));
    m_journey.screenshot(QStringLiteral("look-profile-sheet-cloud-on"));
    STEP(m_journey, closeProfileSheet());
}

void CloudJourney::aMissingFolderShowsInTheRowAndDeletesNothing()
{
    const QString folder = CloudFolderChoice::storedFolder();
    QVERIFY(!folder.isEmpty());
    // Renaming beside the old place makes the path vanish with its contents intact, so the same
    // folder can be put back later.
    const QString away = folder + QStringLiteral(".away");
    // Counted before the folder goes, to compare with the count while it is away.
    const int profiles = profileCount();
    STEP(m_journey, openProfileSheet());
    // Makes sure the warning is not there beforehand; otherwise its appearance below would prove
    // nothing.
    STEP(m_journey, waitForRowDetail(Strings::text("CloudFolderNotAvailableText"), false));

    // The sync program's disk is unplugged while the sheet is up.
    QVERIFY(QDir().rename(folder, away));
    // The sheet stays open, so the row has to notice the change by itself.
    STEP(m_journey, waitForRowDetail(Strings::text("CloudFolderNotAvailableText"), true));
    STEP(m_journey, m_journey.audit(QStringLiteral("cloud folder not available")));
    m_journey.screenshot(QStringLiteral("look-cloud-folder-not-available"));
    QCOMPARE(profileCount(), profiles);
    // The profile's database lies in a folder named with a dot and the profile's key, inside the
    // documents folder. It has to outlast the loss of the cloud folder.
    QVERIFY(QFileInfo::exists(
        DocumentsFolder::filePath(QLatin1Char('.') + openProfileKey() + "/database.sql")));

    // Besides showing that the row recovers, this restores the folder that the next function
    // starts from.
    QVERIFY(QDir().rename(away, folder));
    STEP(m_journey, waitForRowDetail(Strings::text("CloudFolderNotAvailableText"), false));
    QVERIFY(QFileInfo::exists(recordIn(folder)));
    STEP(m_journey, closeProfileSheet());
}

// Moves the cloud from the first folder to a second one and checks that the record is then in
// both.
void CloudJourney::theFolderCanBeChangedAndBothKeepTheProfile()
{
    const QString first = CloudFolderChoice::storedFolder();
    const QString second = m_folders.filePath(QStringLiteral("Syncthing"));
    QVERIFY(QDir().mkpath(second));
    const int profiles = profileCount();
    m_answer = second;
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, clickButton(Strings::text("ChangeCloudFolderButtonTitle")));
    // The three conditions have to hold together: the new path is stored, the cloud is running,
    // and the profile has been written to the new folder. The path alone could change before the
    // move is finished.
    STEP(m_journey, m_journey.waitUntil(
                        [this, second] {
                            return CloudFolderChoice::storedFolder() == second &&
                                   BaseSettingsHandler::useiCloud() &&
                                   QFileInfo::exists(recordIn(second));
                        },
                        QStringLiteral("the cloud to move to the new folder"), 30000));
    STEP(m_journey, waitForRowFolder(second));
    // Nothing of the old folder is deleted, nor any profile here.
    QVERIFY(QFileInfo::exists(recordIn(first)));
    // The move must neither drop a profile here nor add the one found in the new folder a second
    // time.
    QCOMPARE(profileCount(), profiles);
    STEP(m_journey, closeProfileSheet());
}

void CloudJourney::firstStartOffersTheCloudWhenAFolderIsSet()
{
    // Switched off, keeping the profiles here.
    STEP(m_journey, openProfileSheet());
    // The cloud is on at this point, so the same click that ticked the box before now asks to
    // switch it off.
    STEP(m_journey, clickCloudBox());
    // The button's caption has a place for the model name, which has to be filled in the same way
    // to match the shown text.
    const QString keep = Strings::text("iCloudSettingsOffKeepButtonTitle")
                             .arg(CloudUserAccountSyncLogic::modelName());
    STEP(m_journey, m_journey.waitForText(keep, 30000));
    STEP(m_journey, clickButton(keep));
    // The restart below needs a cloud that is really off, so the end of the switch is waited for.
    STEP(m_journey, m_journey.waitUntil([] { return !BaseSettingsHandler::useiCloud(); },
                                        QStringLiteral("the cloud to stop"), 30000));
    STEP(m_journey, closeProfileSheet());

    // The next start counts as the first one of a machine whose cloud folder is set.
    BaseSettingsHandler::setLastWhatsNewAppVersion(QString());
    // Starts on the same documents folder, so the stored cloud folder is still known while the
    // noted version is empty.
    STEP(m_journey, m_journey.restart());
    // The offer that firstStartWithoutAFolderOffersNoCloud() found absent; what differs now is the
    // folder that is set.
    STEP(m_journey, m_journey.waitForText(Strings::text("iCloudFirstRunText"), 30000));
    STEP(m_journey, m_journey.audit(QStringLiteral("first run")));
    m_journey.screenshot(QStringLiteral("look-first-run"));
    // Accepting is enough to bring the cloud back: no folder is chosen here, as the stored one
    // serves.
    STEP(m_journey, clickButton(Strings::text("UseiCloudTitle")));
    STEP(m_journey, m_journey.waitUntil([] { return BaseSettingsHandler::useiCloud(); },
                                        QStringLiteral("the cloud to start again"), 30000));
}

QTEST_MAIN(CloudJourney)
#include "tst_cloudjourney.moc"
