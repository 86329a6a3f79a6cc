/*
 * Drives the running program through its work with files: importing statements, exporting, making
 * and restoring a backup, cancelling a long export, and starting with a statement as argument. One
 * Journey starts before the first test and is shared by them all, so the profile, the documents
 * folder and the screen carry over from test to test, and each test has to find its way back to
 * the tools tab. The screens are worked through their visible texts, while results are checked
 * behind them, in the open profile's balances and in the files on disk. The helpers fetch the open
 * profile anew on each call, because a restore or a restart can replace it.
 */
#include "Journey.h"
#include "app/AppDelegate.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/Balance.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/WaitView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sqlite3.h>

#include <optional>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

namespace {

// The account every new profile starts with.
const QString kWallet = QStringLiteral("Wallet");

// The row is found by its full text, so the two titles must be joined here just as the profile
// screen joins them. Waits and clicks share this one helper, and a changed separator needs
// changing only here.
QString backupRowTitle()
{
    return QStringLiteral("%1 / %2").arg(Strings::text("BackupDialogTitle"),
                                         Strings::text("RestoreBackupDialogTitle"));
}

// The balance of the new profile's first account, as the open profile holds it now.
std::optional<double> walletSum()
{
    // Asked for on each call and not kept, since a restore opens the profile again. The local
    // shared_ptr holds the provider alive while the raw logic pointer taken from it is in use.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr)
        return std::nullopt;
    for (const std::shared_ptr<Balance>& balance : balances->arrayAllCashAssets()) {
        if (balance && balance->name() == kWallet)
            return balance->sum();
    }
    // No open profile or no such account gives an empty result and not 0. An empty optional never
    // equals one that holds a sum, so the wait after a restore cannot end while the wallet is
    // missing.
    return std::nullopt;
}

// The segment titles on screen that are cut short, empty when every one shows whole: the
// segmented controls draw their titles themselves and elide a long one.
QString cutSegmentTitles(const Journey& journey)
{
    QStringList cut;
    // The titles are measured in bold 13, so the check holds only as long as the controls draw
    // them in that same font.
    const QFontMetricsF metrics(KitDrawing::boldSystemFont(13));
    for (const UICustomSegmentedControl* control : journey.visible<UICustomSegmentedControl>()) {
        const QList<UICustomSegmentedControl::Item> items = control->items();
        for (int i = 0; i < items.size(); ++i) {
            const double room = control->titleRect(i).width();
            // One pixel of slack absorbs fractional text widths: in a room of 80 px a title of
            // 80.6 px passes, and one of 81.4 px is reported with its room.
            if (metrics.horizontalAdvance(items.at(i).title) > room + 1)
                cut << QStringLiteral("\"%1\" has %2 px").arg(items.at(i).title).arg(room);
        }
    }
    return cut.join(QStringLiteral(", "));
}

// Stands in for the desktop's file manager: what the program asks to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // The handler is registered for the whole process, and Qt calls it by the slot's name, so
    // "open" here must match the slot below. While this object lives, file URLs given to
    // QDesktopServices end up in the list and no real file manager starts.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Without this, QDesktopServices would go on holding a handler whose object is gone.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    OpenedUrls(const OpenedUrls&) = delete;
    OpenedUrls& operator=(const OpenedUrls&) = delete;

    // In the order of the requests, repeats included, so a test can also tell that the folder was
    // opened only once.
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Gives bare file names sorted by name, without the folder, so callers join them with the folder
// before they touch a file. The pattern is a wildcard, subfolders are not searched, and a folder
// that does not exist gives an empty list.
QStringList filesOf(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// Runs SQL text on the open profile's connection, for the data a test needs behind the screens.
bool execOnOpenProfile(const QString& sql)
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider || provider->database() == nullptr)
        return false;
    char* error = nullptr;
    // The UTF-8 bytes are a temporary that lives until the end of this whole statement, which is
    // long enough for sqlite3_exec to read them.
    const int rc =
        sqlite3_exec(provider->database(), sql.toUtf8().constData(), nullptr, nullptr, &error);
    // SQLite allocates the error text, so it must be freed with its own function. After a success
    // the pointer is still null, which sqlite3_free accepts.
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

// `count` expenses of the wallet a minute apart inside the export period, enough for a report
// of hundreds of pages; their keys start with "LONG-".
bool addLongExport(int count)
{
    // The rows are written with plain SQL, past the logic classes, but their keys for the expense
    // type and the wallet come from the open profile. When the provider, its settings, the wallet
    // or the expense type is missing, nothing is written and the result is false.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
    auto* types = provider ? provider->logicFor<TransactionTypeLogic, TransactionType>() : nullptr;
    const std::shared_ptr<SettingsHandler> settings =
        provider ? provider->settingsHandler() : nullptr;
    if (balances == nullptr || types == nullptr || !settings)
        return false;
    std::shared_ptr<Balance> wallet;
    for (const std::shared_ptr<Balance>& balance : balances->arrayAllCashAssets()) {
        if (balance && balance->name() == kWallet)
            wallet = balance;
    }
    const auto expense = types->getTransactionTypeByIdentifier(TransactionType::Expense);
    if (!wallet || !expense)
        return false;
    // The recursive query counts i from 1 to `count` and makes one row for each. With 20000, the
    // keys run from LONG-1 to LONG-20000 and the dates from 60 s to 1,200,000 s after the start of
    // the export period, nearly 14 days. The first number is produced before the limit is tested,
    // so a count of 0 would still add one row.
    return execOnOpenProfile(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `transactionClassType`) "
            "SELECT 'LONG-' || i, 10, %2 + i * 60, '%3', '%4', 0 FROM n")
            .arg(count)
            .arg(settings->exportBeginDate().toSecsSinceEpoch())
            .arg(expense->primaryKey(), wallet->primaryKey()));
}

} // namespace

// Files in and out of a profile, as a new user meets them: a backup made and restored from the
// profile screen, an export into the documents folder, and the statement files of that folder
// opened from the import list.
class FilesJourney : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test and cleanupTestCase once after the last, while
    // cleanup runs after each test and each of its data rows.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // Tests run in the order they are declared. This one expects a documents folder without
    // statement files, so it has to come before the backup test, which leaves Checking.ofx there.
    void opensAStatementFileFromTheImportListAndClosesIt();
    // A slot ending in _data is not a test of its own: it fills the table of rows, and the test of
    // the same name then runs once for each row.
    void exportsIntoTheDocumentsFolder_data();
    void exportsIntoTheDocumentsFolder();
    void restoresABackupMadeBeforeAnImport();
    void cancelsALongExportWhileTheWindowKeepsAnswering();
    void opensAStatementFileFromElsewhere();
    // Last: it starts the program again.
    void opensTheStatementItWasStartedWith_data();
    void opensTheStatementItWasStartedWith();

private:
    // Clicks the button (not a title or a row) that shows the text.
    [[nodiscard]] bool clickButton(const QString& text);
    // Puts a statement file of the test fixtures into the documents folder under that name.
    [[nodiscard]] bool placeStatementFile(const QString& name);
    [[nodiscard]] bool openTools();
    // Leaves a statement's import screen and the list for the tools tab.
    [[nodiscard]] bool leaveStatement();
    // Clicks into the field that shows the placeholder and types the text there.
    [[nodiscard]] bool fillField(const QString& placeholder, const QString& text);

    // Shared by the tests, so what one leaves on screen, in the profile or in the documents folder
    // is what the next one meets.
    Journey m_journey;
};

void FilesJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
}

void FilesJourney::cleanupTestCase()
{
    m_journey.quit();
}

// A failed check leaves its test at once, perhaps with a sheet or a message still open. Recovering
// here keeps one failure from dragging the following tests with it.
void FilesJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

// Needed where a button shares its text with something else: ExportPageTitle is both what opens
// the export screen and the button that starts the export. The first target that is a whole button
// wins, and if there is none, the plain click by text decides.
bool FilesJourney::clickButton(const QString& text)
{
    for (const Target& target : m_journey.findAll(text)) {
        if (qobject_cast<QAbstractButton*>(target.widget) != nullptr && target.part.isEmpty())
            return m_journey.click(target);
    }
    return m_journey.click(text);
}

bool FilesJourney::placeStatementFile(const QString& name)
{
    const QString target = QDir(m_journey.documents().path()).filePath(name);
    // QFile::copy refuses to overwrite, so a file left from an earlier run has to go first. The
    // result is ignored because usually there is nothing to remove.
    QFile::remove(target);
    // The fixture is kept as .sgml and gets its .ofx name only here. If it cannot be found, the
    // source path is empty and the copy fails, which the caller sees as false.
    return QFile::copy(QFINDTESTDATA("../fixtures/ofx/statement1.sgml"), target);
}

// Waiting for the statement row after the click makes sure the tab has been built before the
// caller clicks anything in it.
bool FilesJourney::openTools()
{
    return m_journey.click(Strings::text("AdditionalPageTitle")) &&
           m_journey.waitForText(Strings::text("OfxTitle"));
}

// The order follows the screens: Cancel leaves the statement for the list, known by its button for
// opening a file, and only then does Close leave the list. The chain stops at the first step that
// fails.
bool FilesJourney::leaveStatement()
{
    return m_journey.click(Strings::text("CancelButtonTitle")) &&
           m_journey.waitForText(Strings::text("OfxOpenFileButtonTitle")) &&
           m_journey.click(Strings::text("CloseButtonTitle")) &&
           m_journey.waitForText(Strings::text("AboutButtonTitle"));
}

bool FilesJourney::fillField(const QString& placeholder, const QString& text)
{
    for (const Target& target : m_journey.findAll(placeholder)) {
        // The same text can also be found on something that is not a field, so only a line edit is
        // accepted. Select all and Backspace empty it first, so the typed text replaces what was
        // there and is not added to it.
        if (qobject_cast<QLineEdit*>(target.widget.data()) != nullptr) {
            return m_journey.click(target) && m_journey.press(Qt::Key_A, Qt::ControlModifier) &&
                   m_journey.press(Qt::Key_Backspace) && m_journey.type(text);
        }
    }
    return m_journey.fill(placeholder, text);
}

// Walks the import list without importing anything: empty list, one file, its help, the account
// picker and one line's editor, then out again by Cancel.
void FilesJourney::opensAStatementFileFromTheImportListAndClosesIt()
{
    Journey& journey = m_journey;
    // Without statement files the list says how they get there.
    STEP(journey, openTools());
    STEP(journey, journey.click(Strings::text("OfxTitle")));
    STEP(journey, journey.waitForText(Strings::text("OfxImportHelpText")));
    STEP(journey, journey.audit(QStringLiteral("no statement files")));
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));

    QVERIFY(placeStatementFile(QStringLiteral("Savings.ofx")));
    // The file was put in place while the list was closed, so this asks only that a newly opened
    // list finds it.
    STEP(journey, journey.click(Strings::text("OfxTitle")));
    STEP(journey, journey.waitForText(QStringLiteral("Savings.ofx")));
    STEP(journey, journey.waitForText(Strings::text("NewOfxTitle")));
    STEP(journey, journey.audit(QStringLiteral("statement files")));

    STEP(journey, journey.click(Strings::text("HelpButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("OfxImportHelpText")));
    STEP(journey, journey.audit(QStringLiteral("statement files help")));
    STEP(journey, journey.press(Qt::Key_Escape));
    STEP(journey, journey.waitForNoText(Strings::text("OfxImportHelpText")));

    STEP(journey, journey.click(QStringLiteral("Savings.ofx")));
    STEP(journey, journey.waitForText(Strings::text("SelectAllButton")));
    STEP(journey, journey.waitForText(kWallet));
    STEP(journey, journey.audit(QStringLiteral("statement import")));

    // The account the lines go to is chosen from a list of the accounts.
    STEP(journey, journey.click(kWallet));
    // The wallet's name is on the screen both before and after the list opens, so its text proves
    // nothing. The active popup is what shows that the list is there, and further down that it has
    // gone.
    STEP(journey, journey.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                                    QStringLiteral("the list of accounts")));
    STEP(journey, journey.audit(QStringLiteral("statement account picker")));
    // The list lies over the screen: its own row of the account comes first.
    STEP(journey, journey.click(kWallet));
    STEP(journey, journey.waitUntil([] { return QApplication::activePopupWidget() == nullptr; },
                                    QStringLiteral("the list of accounts to close")));

    // A line opens in its editor and comes back.
    STEP(journey, journey.click(QStringLiteral("ACMEHARDWARE POS PURCHASE STORE 12")));
    STEP(journey, journey.waitForText(Strings::text("MoreControllerTitle")));
    STEP(journey, journey.audit(QStringLiteral("statement line")));
    STEP(journey, journey.click(Strings::text("MoreControllerTitle")));
    STEP(journey, journey.waitForText(Strings::text("PayeeTitle")));
    STEP(journey, journey.audit(QStringLiteral("statement line, more")));
    // One Close is expected to lead from the line's second screen back to the lines, which are
    // recognised by their button for selecting all.
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("SelectAllButton")));

    STEP(journey, journey.click(Strings::text("CancelButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("NewOfxTitle")));
    STEP(journey, journey.waitForText(QStringLiteral("Savings.ofx")));
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));
    // Removing fails if the file is no longer there, so this also proves that opening and
    // cancelling a statement leaves its file alone.
    QVERIFY(
        QFile::remove(QDir(journey.documents().path()).filePath(QStringLiteral("Savings.ofx"))));
}

void FilesJourney::exportsIntoTheDocumentsFolder_data()
{
    // `format` is the segment to click and `pattern` finds the files made. `begins` must be the
    // very first bytes of each file, while `holds` may stand anywhere in it.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("begins");
    QTest::addColumn<QByteArray>("holds");
    // The CSV opens with the byte-order mark that tells spreadsheets it is UTF-8, and names the
    // account of each row; the QIF names the account's kind and ends each record; a new
    // profile's month holds its opening balance.
    QTest::newRow("CSV") << QStringLiteral("CSV") << QStringLiteral("Dorvask export*.csv")
                         << QByteArray("\xEF\xBB\xBF") << kWallet.toUtf8();
    QTest::newRow("QIF") << QStringLiteral("QIF") << QStringLiteral("Dorvask export*.qif")
                         << QByteArray("!Type:Cash") << QByteArray("\n^");
    // A PDF ends with the %%EOF marker, so looking for it as well as the header catches a file
    // whose writing stopped halfway.
    QTest::newRow("PDF") << QStringLiteral("PDF") << QStringLiteral("Dorvask export*.pdf")
                         << QByteArray("%PDF") << QByteArray("%%EOF");
}

void FilesJourney::exportsIntoTheDocumentsFolder()
{
    QFETCH(QString, format);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, begins);
    QFETCH(QByteArray, holds);
    Journey& journey = m_journey;
    const QString folder = journey.documents().path();
    // Files of an earlier run would match the same pattern and could pass the checks below even if
    // this export wrote nothing.
    for (const QString& old : filesOf(folder, pattern))
        QVERIFY(QFile::remove(QDir(folder).filePath(old)));

    STEP(journey, openTools());
    STEP(journey, journey.click(Strings::text("ExportPageTitle")));
    STEP(journey, journey.waitForText(Strings::text("ExportMethodTitle")));
    STEP(journey, journey.audit(QStringLiteral("export")));
    QVERIFY2(cutSegmentTitles(journey).isEmpty(), qPrintable(cutSegmentTitles(journey)));

    STEP(journey, journey.click(Strings::text("ReportFiltrTitle")));
    STEP(journey, journey.waitForText(Strings::text("BeginPeriodTitle")));
    STEP(journey, journey.audit(QStringLiteral("export filter")));
    // The filter's own close button lies in the popover, above the sheet's.
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForNoText(Strings::text("BeginPeriodTitle")));

    STEP(journey, journey.click(Strings::text("HelpButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("iTunesExportHelpText")));
    STEP(journey, journey.audit(QStringLiteral("export help")));
    STEP(journey, journey.press(Qt::Key_Escape));
    STEP(journey, journey.waitForNoText(Strings::text("iTunesExportHelpText")));

    STEP(journey, journey.click(format));
    STEP(journey, journey.click(Strings::text("ExportDocumentsFolderTitle")));
    // The screen's name and its button share this text, and a plain click could land on the wrong
    // one.
    STEP(journey, clickButton(Strings::text("ExportPageTitle")));
    STEP(journey, journey.waitForText(Strings::text("iTunesExportSuccessfull")));
    STEP(journey, journey.audit(QStringLiteral("export done")));
    // The message names what it made and offers the folder.
    STEP(journey, journey.expect(journey.canClick(Strings::text("ShowInFolderButtonTitle")),
                                 QStringLiteral("a way to the folder")));
    // The message has to be read while it is still open, before OK closes it.
    const QList<UICustomAlertView*> alerts = journey.visible<UICustomAlertView>();
    // With no file made, this loop checks nothing. That case is caught further down, where the
    // list of files must not be empty.
    for (const QString& name : filesOf(folder, pattern)) {
        STEP(journey, journey.expect(!alerts.isEmpty() && alerts.first()->message().contains(name),
                                     QStringLiteral("the name %1 in the message").arg(name)));
    }
    STEP(journey, journey.click(Strings::text("OkButtonTitle")));
    STEP(journey, journey.waitForNoText(Strings::text("iTunesExportSuccessfull")));

    const QStringList made = filesOf(folder, pattern);
    QVERIFY2(!made.isEmpty(),
             qPrintable(QStringLiteral("no %1 in %2: %3")
                            .arg(pattern, folder, QDir(folder).entryList().join(u", "))));
    // The pattern allows more than one file for an export, and each of them has to begin and
    // contain what its format asks for.
    for (const QString& name : made) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes.startsWith(begins), qPrintable(name));
        QVERIFY2(bytes.contains(holds), qPrintable(name));
    }

    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));
}

// The wallet's sum is the yardstick: it is noted first, must change with the import and must come
// back with the restore. The backup is therefore made before the statement is imported.
void FilesJourney::restoresABackupMadeBeforeAnImport()
{
    Journey& journey = m_journey;
    const QString folder = journey.documents().path();
    const std::optional<double> before = walletSum();
    QVERIFY(before.has_value());
    // Backups may already be in the folder, so the new one is found by comparing the names before
    // and after.
    const QStringList backupsBefore = filesOf(folder, QStringLiteral("*.back"));

    // A backup from the profile screen.
    STEP(journey, openTools());
    STEP(journey, journey.click(Strings::text("AccountTitle")));
    STEP(journey, journey.waitForText(backupRowTitle()));
    STEP(journey, journey.click(backupRowTitle()));
    STEP(journey, journey.waitForText(Strings::text("NewBackupButtonTitle")));
    STEP(journey, journey.audit(QStringLiteral("backups")));
    {
        // The backups are where the file manager shows them, ready to be copied.
        OpenedUrls fileManager;
        STEP(journey, journey.click(Strings::text("iTunesButtonTitle")));
        STEP(journey, journey.waitUntil([&fileManager] { return !fileManager.urls.isEmpty(); },
                                        QStringLiteral("the documents folder to be opened")));
        QCOMPARE(fileManager.urls.size(), 1);
        // Both paths are resolved to their canonical form, because a temporary folder may be
        // reached through a symbolic link and the plain paths could then differ for the same
        // folder.
        QCOMPARE(QFileInfo(fileManager.urls.first().toLocalFile()).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());
    }

    STEP(journey, journey.click(Strings::text("NewBackupButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("BackupCreationSuccess")));
    STEP(journey, journey.audit(QStringLiteral("backup made")));
    STEP(journey, journey.click(Strings::text("OkButtonTitle")));
    QStringList made = filesOf(folder, QStringLiteral("*.back"));
    // What was there before is taken out: A.back before and A.back, B.back after leaves B.back.
    // Exactly one name must remain, and that check has to come before made.first(), which needs a
    // list that is not empty.
    for (const QString& old : backupsBefore)
        made.removeAll(old);
    QCOMPARE(made.size(), 1);
    std::shared_ptr<BackupFileInfo> backup;
    // The list shows a backup by its detail string and not by its file name, so the entry for the
    // new file is looked up here. Its text finds the row now and again when the backup is
    // restored.
    for (const std::shared_ptr<BackupFileInfo>& info : Backuper::getBackupFileInfoList()) {
        if (info->fileName == made.first())
            backup = info;
    }
    QVERIFY(backup);
    STEP(journey, journey.waitForText(backup->detailString()));
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(backupRowTitle()));
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));

    // A statement imported into the wallet after the backup.
    QVERIFY(placeStatementFile(QStringLiteral("Checking.ofx")));
    STEP(journey, journey.click(Strings::text("OfxTitle")));
    STEP(journey, journey.click(QStringLiteral("Checking.ofx")));
    STEP(journey, journey.waitForText(Strings::text("SelectAllButton")));
    STEP(journey, journey.waitForText(kWallet));
    STEP(journey, journey.click(Strings::text("SelectAllButton")));
    STEP(journey, clickButton(Strings::text("OfxImportButtonTitle")));
    // Compares the sum itself and not a message, so the test goes on only once the import has
    // reached the profile's balance.
    STEP(journey, journey.waitUntil([&before] { return walletSum() != before; },
                                    QStringLiteral("the statement in the wallet")));
    STEP(journey, journey.waitForText(Strings::text("OfxImported")));
    STEP(journey, journey.audit(QStringLiteral("statement files after the import")));
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));

    // The backup brings the wallet back as it was.
    STEP(journey, journey.click(Strings::text("AccountTitle")));
    STEP(journey, journey.click(backupRowTitle()));
    STEP(journey, journey.click(backup->detailString()));
    STEP(journey, journey.waitForText(Strings::text("YesButtonTitle")));
    STEP(journey, journey.audit(QStringLiteral("restore question")));
    STEP(journey, journey.click(Strings::text("YesButtonTitle")));
    // Exact equality is meant: the restored profile should give back the same number. While the
    // profile is being exchanged, walletSum() may be empty, which counts as not yet restored.
    STEP(journey, journey.waitUntil([&before] { return walletSum() == before; },
                                    QStringLiteral("the wallet as it was at the backup")));
    // The program opens the restored profile behind its start-up picture, then shows it.
    STEP(journey, journey.waitUntil(
                      [&journey] {
                          // Looked up anew at each poll, as the picture may appear or be deleted
                          // between two of them. No picture at all counts as finished, just like a
                          // hidden one.
                          const auto* picture = journey.window()->findChild<QWidget*>(
                              QStringLiteral("startupPicture"));
                          return picture == nullptr || !picture->isVisible();
                      },
                      QStringLiteral("the restored profile to show")));
    STEP(journey, openTools());
    STEP(journey, journey.audit(QStringLiteral("tools after the restore")));
    // The statement file stays in the documents folder, ready to be imported again.
    STEP(journey, journey.click(Strings::text("OfxTitle")));
    STEP(journey, journey.waitForText(QStringLiteral("Checking.ofx")));
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));
}

// Needs an export slow enough to be interrupted, so it first fills the profile with rows. It then
// resizes the window in the middle of the export, cancels, and checks that neither a message nor a
// file is left.
void FilesJourney::cancelsALongExportWhileTheWindowKeepsAnswering()
{
    Journey& journey = m_journey;
    const QString folder = journey.documents().path();
    const QString pattern = QStringLiteral("Dorvask export*.pdf");
    for (const QString& old : filesOf(folder, pattern))
        QVERIFY(QFile::remove(QDir(folder).filePath(old)));
    QVERIFY(addLongExport(20000));
    // Runs however the test ends, so a failed step does not leave 20000 expenses in the profile
    // for the tests that follow. The LONG- prefix is what tells these rows from the profile's own.
    const auto removeRows = qScopeGuard([] {
        (void)execOnOpenProfile(
            QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` LIKE 'LONG-%'"));
    });

    STEP(journey, openTools());
    STEP(journey, journey.click(Strings::text("ExportPageTitle")));
    STEP(journey, journey.waitForText(Strings::text("ExportMethodTitle")));
    STEP(journey, journey.click(QStringLiteral("PDF")));
    STEP(journey, journey.click(Strings::text("ExportDocumentsFolderTitle")));
    STEP(journey, clickButton(Strings::text("ExportPageTitle")));
    // The Cancel button shows that the export is under way; resizing before that would prove
    // nothing about a busy window.
    STEP(journey, journey.waitForText(Strings::text("CancelButtonTitle")));

    // The window answers while the report is written: it takes a new size, and the wait window
    // follows it and stays in front.
    const QSize size = journey.window()->size();
    STEP(journey, journey.resizeWindow(size - QSize(40, 30)));
    // Exactly one wait window may be visible, and it must fill the window from its top left
    // corner. If a window of 1000 x 700 shrinks to 960 x 670, the geometry asked for is 0, 0, 960,
    // 670. The size is read at each poll, so the check follows the window.
    const auto waitCoversTheWindow = [&journey] {
        const QList<WaitView*> waits = journey.visible<WaitView>();
        return waits.size() == 1 &&
               waits.first()->geometry() == QRect(QPoint(), journey.window()->size());
    };
    STEP(journey, journey.waitUntil(waitCoversTheWindow,
                                    QStringLiteral("the wait window covering the resized window")));
    STEP(journey, journey.audit(QStringLiteral("export running")));

    STEP(journey, clickButton(Strings::text("CancelButtonTitle")));
    // The report stops at its next row; the rows it is reading come first.
    STEP(journey, journey.waitForNoText(Strings::text("CancelButtonTitle"), 90000));
    STEP(journey, journey.expect(!journey.isShown(Strings::text("ExportWriteErrorMessage")) &&
                                     !journey.isShown(Strings::text("iTunesExportSuccessfull")),
                                 QStringLiteral("no message after a cancel")));
    // The folder was cleared of these files at the start, so one found now would be the unfinished
    // report.
    STEP(journey, journey.expect(filesOf(folder, pattern).isEmpty(),
                                 QStringLiteral("no PDF left after a cancel")));

    // The sheet is usable again at once.
    STEP(journey, journey.click(Strings::text("CloseButtonTitle")));
    STEP(journey, journey.waitForText(Strings::text("AboutButtonTitle")));
    // The window is shared with the tests that follow, so it gets its earlier size back.
    STEP(journey, journey.resizeWindow(size));
}

void FilesJourney::opensAStatementFileFromElsewhere()
{
    Journey& journey = m_journey;
    // The folder and the original in it are deleted when the test ends, so only the copy in the
    // documents folder needs the guard below.
    QTemporaryDir downloads;
    const QString original = QDir(downloads.path()).filePath(QStringLiteral("Elsewhere.ofx"));
    QVERIFY(QFile::copy(QFINDTESTDATA("../fixtures/ofx/statement1.sgml"), original));
    const QString copy = QDir(journey.documents().path()).filePath(QStringLiteral("Elsewhere.ofx"));
    const auto removeCopy = qScopeGuard([&copy] { QFile::remove(copy); });

    STEP(journey, openTools());
    STEP(journey, journey.click(Strings::text("OfxTitle")));
    STEP(journey, journey.click(Strings::text("OfxOpenFileButtonTitle")));
    // Filled in by the poll below. It is a plain pointer to a field the dialog owns, so it is of
    // use only while the dialog is open.
    QLineEdit* fileName = nullptr;
    STEP(journey, journey.waitUntil(
                      [&journey, &fileName] {
                          for (QLineEdit* field : journey.visible<QLineEdit>()) {
                              // Line edits of the program's own screens may be visible too; the
                              // one wanted is the one whose window is a file dialog. This relies
                              // on Qt's own dialog, since a native one has no widgets to find.
                              if (qobject_cast<QFileDialog*>(field->window()) != nullptr)
                                  fileName = field;
                          }
                          return fileName != nullptr;
                      },
                      QStringLiteral("the file dialog")));
    m_journey.screenshot(QStringLiteral("look-open-statement-file"));
    STEP(journey, journey.click(fileName));
    STEP(journey, journey.type(original, 5));
    // Return takes the completion the dialog offers for the typed path, or the path itself.
    STEP(journey, journey.press(Qt::Key_Return));
    STEP(journey, journey.waitForText(Strings::text("SelectAllButton")));
    STEP(journey, journey.waitForText(QStringLiteral("Elsewhere.ofx")));
    // Opening a file from elsewhere must copy it and not move it, so both paths have to exist.
    STEP(journey, journey.expect(QFile::exists(copy) && QFile::exists(original),
                                 QStringLiteral("a copy in the documents folder, the file kept")));
    STEP(journey, journey.audit(QStringLiteral("statement opened from elsewhere")));
    STEP(journey, leaveStatement());
}

void FilesJourney::opensTheStatementItWasStartedWith_data()
{
    QTest::addColumn<bool>("pin");
    QTest::newRow("profile without a PIN") << false;
    QTest::newRow("profile with a PIN") << true;
}

// Each row restarts the program with the statement as its argument. With a PIN, the statement must
// stay hidden until the login and appear after it; without one, it appears by itself.
void FilesJourney::opensTheStatementItWasStartedWith()
{
    QFETCH(bool, pin);
    Journey& journey = m_journey;
    const QString kPin = QStringLiteral("2468");
    QTemporaryDir downloads;
    const QString original = QDir(downloads.path()).filePath(QStringLiteral("Started.ofx"));
    QVERIFY(QFile::copy(QFINDTESTDATA("../fixtures/ofx/statement1.sgml"), original));
    const QString copy = QDir(journey.documents().path()).filePath(QStringLiteral("Started.ofx"));
    const auto removeCopy = qScopeGuard([&copy] { QFile::remove(copy); });
    // Set and taken away behind the screens: the profile journey types a PIN in.
    const auto setPin = [&journey](const QString& typed) {
        const std::shared_ptr<AccountDataProvider> list = journey.program()->accountProvider();
        const std::shared_ptr<UserAccount> profile = list ? list->lastAccount() : nullptr;
        // The PIN is stored through editAccount, which is reached by casting the account logic to
        // this class. A missing list or a logic of another type gives null, and setPin then
        // reports false before it changes the profile.
        auto* profiles = list ? dynamic_cast<UserAccountSyncLogic*>(list->accountLogic()) : nullptr;
        if (!profile || profiles == nullptr)
            return false;
        profile->setPassword(typed);
        return profiles->editAccount(profile, false);
    };
    if (pin)
        QVERIFY(setPin(kPin));
    // Guards run in reverse order, so the PIN goes first, then the copy, then the temporary
    // folder. The program is checked because a failed restart may leave none, and only the row
    // that set a PIN takes it away.
    const auto removePin = qScopeGuard([&journey, &setPin, pin] {
        if (pin && journey.program() != nullptr)
            (void)setPin(QString());
    });

    // As the file manager starts it: the statement file is the program's argument.
    STEP(journey, journey.restart(Journey::Placement::JourneySize, {original}));
    if (pin) {
        STEP(journey, journey.waitForText(Strings::text("AccountPasswordPlaceholder")));
        // Waits out the delay after which a loaded statement is shown, plus 100 ms. Without it,
        // the next check would pass merely because it looked too early.
        QTest::qWait(AppDelegate::kShowLoadedOfxDelayMs + 100);
        STEP(journey, journey.expect(!journey.isShown(Strings::text("SelectAllButton")),
                                     QStringLiteral("no statement before the PIN")));
        STEP(journey, fillField(Strings::text("AccountPasswordPlaceholder"), kPin));
        STEP(journey, clickButton(Strings::text("LoginButtonTitle")));
    }
    // Both rows meet here, one straight from the start and the other after the login. The longer
    // limit of 30 s leaves time for the program to open the profile first.
    STEP(journey, journey.waitForText(Strings::text("SelectAllButton"), 30000));
    STEP(journey, journey.waitForText(QStringLiteral("Started.ofx")));
    STEP(journey, journey.expect(QFile::exists(copy) && QFile::exists(original),
                                 QStringLiteral("a copy in the documents folder, the file kept")));
    STEP(journey, journey.audit(pin ? QStringLiteral("statement given at start, after the PIN")
                                    : QStringLiteral("statement given at start")));
    STEP(journey, leaveStatement());
}

// Creates the application object that the widgets need and runs the private slots as tests. Two
// classes in this source declare Q_OBJECT, so the moc output has to be included after them.
QTEST_MAIN(FilesJourney)
#include "tst_filesjourney.moc"
