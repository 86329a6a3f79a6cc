/*
 * Checks the export of transactions as CSV, QIF and PDF report from the query down to the files,
 * mails and alerts it leaves. A fixture opens a profile with one account under a fixed clock, so
 * the names of the export files are known beforehand; the cases fill the table, set the period and
 * run ExportLogic either in line or beside the window through runBeside(). PdfExportLogic can put
 * a small file in place of the real report, and PageReadWatch holds the reading of rows until
 * Cancel was pressed. Results are read from the documents folder, the fake mail composer and the
 * fixture's shell.
 */
#include "export/ExportLogic.h"
#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/FolderRoom.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "reports/ReportTestFixture.h"
#include "reports/ReportTransaction.h"
#include "storage/SettingsKeys.h"
#include "support/FakeMailComposer.h"
#include "support/ScopedTimeZone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

using namespace dorvask;
using test::day;

namespace {

namespace keys = settingskeys;

// The settings a report export borrows for its run. Together with the list below they are read
// before and after it, so an export setting that is not listed here goes unchecked.
const QStringList& exportKeys()
{
    static const QStringList list{keys::kExportBeginDate,       keys::kExportEndDate,
                                  keys::kExportCashFlow,        keys::kExportClassType,
                                  keys::kExportCategory,        keys::kExportPayee,
                                  keys::kExportTransactionType, keys::kExportClearedType};
    return list;
}

const QStringList& reportAndFutureKeys()
{
    static const QStringList list{
        keys::kReportsBeginDate,       keys::kReportsEndDate,     keys::kReportsCashFlow,
        keys::kReportsClassType,       keys::kReportsCategory,    keys::kReportsPayee,
        keys::kReportsTransactionType, keys::kReportsClearedType, keys::kFutureBalanceArray};
    return list;
}

// Folders are listed as well, since a folder can stand at an export's name. Sorting by name puts
// the numbered parts 1 and 2 in their order.
QStringList exportFiles()
{
    return QDir(DocumentsFolder::path())
        .entryList({QStringLiteral("Dorvask export*")},
                   QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives empty bytes, so a comparison with expected content fails.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString documentsFile(const QString& name)
{
    return QDir(DocumentsFolder::path()).filePath(name);
}

// Rows of a CSV file: its lines after the header.
int csvRows(const QString& path)
{
    // Counts line ends, so it fits rows without a line break inside a field, such as those of
    // insertMany(). 1001 line ends are 1000 rows under one header; an empty or unreadable file
    // gives 0.
    const QByteArray bytes = bytesOf(path);
    const int lines = int(bytes.count('\n'));
    return lines > 0 ? lines - 1 : 0;
}

bool isValidUtf8(const QByteArray& bytes)
{
    // The decoder works when its result is turned into a QString, so the unused conversion is
    // needed: before it, hasError() has seen no bytes.
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(bytes));
    return !decoder.hasError();
}

// An export whose PDF report comes from the test: a file it writes itself, a path without a
// file, or the report logic's own.
class PdfExportLogic : public ExportLogic
{
public:
    // Gives the path of the report for a mode; an empty path means that no report was made.
    // Without a maker the base class makes the report.
    std::function<QString(int mode)> maker;

    // Calls the base class by name. A maker can use it to get the real report without coming back
    // to itself through the override.
    QString ownPdfFile(int mode) { return ExportLogic::exportPdfFile(mode); }

protected:
    QString exportPdfFile(int mode) override
    {
        return maker ? maker(mode) : ExportLogic::exportPdfFile(mode);
    }
};

// The file goes into a folder of its own, out of sight of exportFiles(), and under a name unlike
// that of an export, so a check can tell the made report from the exported one. An empty path is
// returned when it cannot be written.
QString writePdfStandIn()
{
    const QString folder = documentsFile(QStringLiteral(".made"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("DorvaskExport.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("%PDF-1.4\n%%EOF\n") <= 0)
        return {};
    return path;
}

// Adds to the report fixture what an export needs: a fixed moment, a cash account and a mail
// composer that keeps the mails. Rows are written by SQL, so deleted rows, other class types and
// thousands of rows are within reach.
struct Fixture : test::ReportFixture
{
    Fixture()
    {
        // Export names carry the moment; a fixed one names them alike in every run.
        Clock::fix(QDateTime(QDate(2014, 12, 25), QTime(15, 45)));
        // The account needs an open profile; when either is not there, ready() is false and the
        // case stops before it uses a null account.
        if (isValid())
            account = addAccount(Balance::kCash, QStringLiteral("Checking"));
    }
    // The fixed clock is global and would otherwise stay for the next case.
    ~Fixture() { Clock::reset(); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] bool ready() const { return isValid() && account != nullptr; }

    void exportPeriod(const QDateTime& begin, const QDateTime& end)
    {
        // Sets the period of the export's own filter. The end names a day: rows up to the end of
        // that day are exported even when the time given is midnight.
        settings->setExportBeginDate(begin);
        settings->setExportEndDate(end);
    }

    // `count` registered expenses of the account in one statement, a minute apart from the
    // first of May 2024 on.
    bool insertMany(int count)
    {
        // Row i lies i minutes after the base, so 10,000 rows reach not quite seven days into May
        // and stay in a period of that month. The keys ROW-1, ROW-2 and so on would repeat with a
        // second call, so call this once per profile.
        const qint64 base = day(2024, 5, 1).toSecsSinceEpoch();
        return profile->exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `transactionClassType`) "
                "SELECT 'ROW-' || i, 10, %2 + i * 60, '%3', '%4', 0 FROM n")
                .arg(count)
                .arg(base)
                .arg(types->getTransactionTypeByIdentifier(TransactionType::Expense)->primaryKey(),
                     account->primaryKey()));
    }

    // What a case says about a row. A null first means the fixture's account, a null second means
    // that the row has no other side.
    struct Raw
    {
        QString payee;
        QDateTime date;
        qint32 type = TransactionType::Expense;
        qint32 rowClass = Transaction::Registered;
        bool deleted = false;
        std::shared_ptr<Balance> first;
        std::shared_ptr<Balance> second;
    };
    static Raw raw(const QString& payee, const QDateTime& date,
                   qint32 type = TransactionType::Expense,
                   qint32 rowClass = Transaction::Registered, bool deleted = false,
                   std::shared_ptr<Balance> first = nullptr,
                   std::shared_ptr<Balance> second = nullptr)
    {
        Raw row;
        row.payee = payee;
        row.date = date;
        row.type = type;
        row.rowClass = rowClass;
        row.deleted = deleted;
        row.first = std::move(first);
        row.second = std::move(second);
        return row;
    }

    // A row written straight into the table, with a stored payee of that name.
    bool insert(const Raw& row)
    {
        // The payee is stored first because the row refers to its key; without it nothing is
        // inserted. A row with a second account carries 25 on both sides, and one without has a
        // second sum of 0 and an empty key.
        const auto payee = addPayee(row.payee);
        return payee &&
               profile->exec(
                   QStringLiteral(
                       "INSERT INTO `transactions` (`primaryKey`, `sum`, `secondSum`, `date`, "
                       "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                       "`secondCashFlowPrimaryKey`, `payeePrimaryKey`, `transactionClassType`, "
                       "`isDeleted`) VALUES ('%1', 25, %2, %3, '%4', '%5', '%6', '%7', %8, %9)")
                       .arg(newKey())
                       .arg(row.second ? 25 : 0)
                       .arg(row.date.toSecsSinceEpoch())
                       .arg(types->getTransactionTypeByIdentifier(row.type)->primaryKey(),
                            (row.first ? row.first : account)->primaryKey(),
                            row.second ? row.second->primaryKey() : QString(), payee->primaryKey())
                       .arg(row.rowClass)
                       .arg(row.deleted ? 1 : 0));
    }

    std::shared_ptr<Balance> account;
    // Takes the place of the mail composer for as long as the fixture lives; mail.composer lists
    // what was handed to it.
    test::ScopedFakeMailComposer mail;
};

// Every export file of the documents folder with its bytes.
QMap<QString, QByteArray> exportFileBytes()
{
    // A map by name can be compared as a whole, so two exports are equal when names, number and
    // bytes agree.
    QMap<QString, QByteArray> files;
    for (const QString& name : exportFiles())
        files.insert(name, bytesOf(documentsFile(name)));
    return files;
}

// What lies in the profile's folder under the report's name, its temporary copies included.
QStringList reportFilesBeside(const QString& reportPath)
{
    // The pattern is the report's full name with anything after it, so copies that add an ending
    // to the name are found too, hidden ones included.
    const QFileInfo report(reportPath);
    return report.dir().entryList({report.fileName() + QLatin1Char('*')},
                                  QDir::Files | QDir::Hidden);
}

// Watches the pages of rows the profile's connection reads while it lives: the second page waits
// until the user has pressed Cancel, as a long export would still be reading then, and every page
// read from the press on is counted.
class PageReadWatch
{
public:
    // SQLite keeps one trace callback for a connection and hands the pointer to this object back
    // to it. The watch must therefore stay where it is, and a second one on the same connection
    // would push it out.
    explicit PageReadWatch(sqlite3* database)
        : m_database(database)
    {
        sqlite3_trace_v2(m_database, SQLITE_TRACE_STMT, &PageReadWatch::onStatement, this);
    }
    // Takes the callback away before the object it points to is gone. The connection must still be
    // open, so a watch has to end before its profile.
    ~PageReadWatch() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }
    PageReadWatch(const PageReadWatch&) = delete;
    PageReadWatch& operator=(const PageReadWatch&) = delete;

    // Releases the waiting page. Call it after the press has reached the export, so that the
    // reading goes on with the cancel already known.
    void cancelPressed() { m_pressed.store(true); }
    [[nodiscard]] int pagesReadAfterCancel() const { return m_afterCancel.load(); }

private:
    // Runs on the thread that executes the statement, as the statement begins. For this kind of
    // event SQLite passes the SQL text as the last argument.
    static int onStatement(unsigned, void* context, void*, void* sql)
    {
        auto* self = static_cast<PageReadWatch*>(context);
        const char* text = static_cast<const char*>(sql);
        // A page is known by its text: a select from transactions with a limit. Other statements
        // pass uncounted and without waiting.
        if (text == nullptr || std::strstr(text, "FROM `transactions`") == nullptr ||
            std::strstr(text, " LIMIT ") == nullptr)
            return 0;
        // fetch_add() gives the old number, so the second page sees 1 + 1 = 2 and waits. The limit
        // of 60 seconds ends the wait when no press comes, so the case can fail instead of
        // hanging.
        if (self->m_pages.fetch_add(1) + 1 == 2) {
            QElapsedTimer waited;
            waited.start();
            while (!self->m_pressed.load() && waited.elapsed() < 60000)
                QThread::yieldCurrentThread();
        }
        // The held page counts itself after the press, which makes one page read after the cancel.
        // A further page would make it two, and the case allows one.
        if (self->m_pressed.load())
            self->m_afterCancel.fetch_add(1);
        return 0;
    }

    sqlite3* m_database;
    std::atomic<int> m_pages{0};
    std::atomic<int> m_afterCancel{0};
    std::atomic<bool> m_pressed{false};
};

// Runs an export beside the window to its end, as the event loop of the program would; what it
// answered at the end, or nothing when it never ended. The longest wait between two ticks of a
// 10 ms timer on this thread meanwhile goes to `longestGapMs`, and the most processor time this
// thread spent between two ticks to `longestBusyMs`: on a busy machine a wait may be long because
// the thread was not scheduled, but only work done on this thread keeps the window from ticking.
struct BesideRun
{
    // Empty when the export did not start or did not end within the limit, which is different from
    // false, the answer of an export that failed or was cancelled.
    std::optional<bool> outcome;
    qint64 longestGapMs = 0;
    qint64 longestBusyMs = 0;
};

// Processor time of the calling thread alone, in whole milliseconds: 2 s and 350,000,000 ns give
// 2350. It has to be called on the thread that is measured.
qint64 threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// start gets the callback for the end and tells whether the export began. meanwhile runs once
// after the start, before this thread handles events again, so what it finds is the state right
// after the start.
BesideRun runBeside(const std::function<bool(std::function<void(bool)>)>& start,
                    const std::function<void()>& meanwhile = {})
{
    BesideRun run;
    QElapsedTimer sinceTick;
    qint64 cpuAtTick = threadCpuMs();
    QTimer ticker;
    ticker.setInterval(10);
    // Each tick closes one span: restart() gives the time since the last tick and begins the next.
    // Spans count until the outcome is known, as later ones do not belong to the export.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 cpu = threadCpuMs();
        if (!run.outcome) {
            run.longestGapMs = std::max(run.longestGapMs, sinceTick.restart());
            run.longestBusyMs = std::max(run.longestBusyMs, cpu - cpuAtTick);
        }
        cpuAtTick = cpu;
    });
    // Ticker and stopwatch run before the export starts, so work done inside start() itself
    // lengthens the first span and is measured.
    ticker.start();
    sinceTick.start();
    if (!start([&run](bool done) { run.outcome = done; }))
        return run;
    if (meanwhile)
        meanwhile();
    QElapsedTimer waited;
    waited.start();
    // qWait() runs the event loop, which the ticker and the end of the export both need. After 120
    // seconds the outcome is returned empty.
    while (!run.outcome && waited.elapsed() < 120000)
        QTest::qWait(5);
    return run;
}

// One step of an export done through the logic's own operations, told as a line to compare.
using ExportStep = std::function<QString(Fixture&, ExportLogic&)>;

// A coffee on the second and a salary on the third of May 2024 in the fixture's account, newest
// first as the register hands them to an export.
ExportLogic::RowList coffeeAndSalary(Fixture& f)
{
    ExportLogic::RowList rows;
    const auto coffee = f.add({TransactionType::Expense, f.account, 3.5, day(2024, 5, 2), nullptr,
                               f.addPayee(QStringLiteral("Coffee"))});
    const auto salary = f.add({TransactionType::Income, f.account, 2000, day(2024, 5, 3), nullptr,
                               f.addPayee(QStringLiteral("Salary"))});
    // The salary comes first in the list although it is the later row, so the expected order
    // Coffee, Salary shows that the text was turned to oldest first. A row that could not be
    // stored gives an empty list, and the comparison fails.
    for (const auto& t : {salary, coffee}) {
        if (!t)
            return {};
        auto row = std::make_shared<ReportTransaction>();
        row->setTransaction(t);
        row->setDate(t->date());
        row->setCashFlow(t->cashFlow());
        rows.append(row);
    }
    return rows;
}

// The fixture's payees in the order the lines of an export text name them.
QString payeesInOrder(const QString& text)
{
    QStringList named;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (const QString& payee : {QStringLiteral("Coffee"), QStringLiteral("Salary")}) {
            if (line.contains(payee))
                named.append(payee);
        }
    }
    return named.join(QStringLiteral(", "));
}

// A file of the documents folder holding the text.
QString writeDocument(const QString& name, const QByteArray& bytes)
{
    QFile file(documentsFile(name));
    // The path is given back when all bytes were taken; otherwise the empty text tells of the
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName()
                                                                                : QString();
}

// What handing files over did: its answer, the alerts, the mails with their attachments and
// which of the files are still there.
QString handOverOutcome(Fixture& f, bool answer, const QStringList& paths)
{
    // The files have been handed over when this runs, as answer is the result of that. Everything
    // seen goes into one line, so a single comparison also catches a mail or alert too many and a
    // file removed or left.
    QStringList mails;
    for (const MailMessage& mail : f.mail.composer->mails()) {
        QStringList attached;
        for (const MailAttachment& attachment : mail.attachments)
            attached.append(attachment.fileName + QLatin1Char(' ') + attachment.mimeType);
        mails.append(attached.join(QStringLiteral(", ")));
    }
    QStringList kept;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            kept.append(QFileInfo(path).fileName());
    }
    return QStringLiteral("%1; alerts: %2; mails: %3; kept: %4")
        .arg(answer ? QStringLiteral("true") : QStringLiteral("false"),
             f.shell->errorAlerts().join(QStringLiteral(" | ")), mails.join(QStringLiteral(" | ")),
             kept.join(QStringLiteral(", ")));
}

} // namespace

// Lets a step travel in the columns of a test table. The macro has to stand outside the
// namespaces.
Q_DECLARE_METATYPE(ExportStep)

class ExportLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void largeExportsAreCutIntoNumberedFiles_data();
    void largeExportsAreCutIntoNumberedFiles();
    void fileNameIsTheIsoMomentWithoutCommaOrColons();
    void onlyRegisteredAndImportedRowsOfTheWholeLastDayGoOut();
    void queryFailingAfterThePageLeavesNoFileAndMailsNothing();
    void whatStandsAtTheNameIsKeptAndTheExportTakesTheNext_data();
    void whatStandsAtTheNameIsKeptAndTheExportTakesTheNext();
    void csvIsUtf8WithByteOrderMarkAndQifWithout();
    void mailCarriesSubjectBodyAndTheFiles_data();
    void mailCarriesSubjectBodyAndTheFiles();
    void mailOutcomeIsTold_data();
    void mailOutcomeIsTold();
    void pdfReportIsSharedOrRefused_data();
    void pdfReportIsSharedOrRefused();
    void reportExportLendsTheReportFilterAndPutsEverythingBack_data();
    void reportExportLendsTheReportFilterAndPutsEverythingBack();
    void exportBesideTheWindowKeepsItTickingAndWritesTheSameBytes_data();
    void exportBesideTheWindowKeepsItTickingAndWritesTheSameBytes();
    void cancelledExportLeavesNothingAndTheNextOneCompletes_data();
    void cancelledExportLeavesNothingAndTheNextOneCompletes();
    void pdfIntoAFillingFolderFailsOnceAndLeavesNoPart_data();
    void pdfIntoAFillingFolderFailsOnceAndLeavesNoPart();
    void stepsOfAnExportAnswerAsTheExportDoes_data();
    void stepsOfAnExportAnswerAsTheExportDoes();
};

void ExportLogicTest::initTestCase()
{
    // The subject of the mails is expected to carry this name, so it is set before the first case.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dorvask"));
}

void ExportLogicTest::largeExportsAreCutIntoNumberedFiles_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("rowsPerFile");

    QTest::newRow("one row: no number") << 1 << QList<int>{1};
    QTest::newRow("999: one file without a number") << 999 << QList<int>{999};
    // A file holds 1000 rows, so row 1001 opens a second one. At 2000 both are full and no empty
    // third file may follow.
    QTest::newRow("1001: files 1 and 2") << 1001 << QList<int>{1000, 1};
    QTest::newRow("2000: files 1 and 2 only") << 2000 << QList<int>{1000, 1000};
}

void ExportLogicTest::largeExportsAreCutIntoNumberedFiles()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, rowsPerFile);

    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(rows));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));

    ExportLogic logic;
    QVERIFY(logic.exportDataWithType(ExportLogic::kTypeCsv, ExportLogic::kMethodMail,
                                     ExportLogic::kModeExport));

    const QStringList files = exportFiles();
    QCOMPARE(files.size(), rowsPerFile.size());
    const bool numbered = rowsPerFile.size() > 1;
    // Cuts off " 1.csv", six characters, or ".csv", four, to get the name shared by the files.
    const QString base = files.first().chopped(numbered ? 6 : 4);
    QCOMPARE(base,
             stringhelpers::sanitizeFileNameString(ExportLogic::exportBaseName(Clock::now())));
    const QList<MailMessage> mails = f.mail.composer->mails();
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().attachments.size(), rowsPerFile.size());
    for (qsizetype i = 0; i < rowsPerFile.size(); ++i) {
        const QString name =
            numbered ? QStringLiteral("%1 %2.csv").arg(base).arg(i + 1) : base + ".csv";
        QCOMPARE(files.at(i), name);
        // The attachments follow the files' order, so the part numbers run from 1 in the mail as
        // well.
        QCOMPARE(mails.first().attachments.at(i).fileName, name);
        QCOMPARE(mails.first().attachments.at(i).mimeType, QStringLiteral("text/plain"));
        QCOMPARE(csvRows(documentsFile(name)), rowsPerFile.at(i));
    }
    QVERIFY(f.shell->errorAlerts().isEmpty());
}

void ExportLogicTest::fileNameIsTheIsoMomentWithoutCommaOrColons()
{
    // An American region would write this moment with slashes, a comma and a colon. The name must
    // not depend on that: it stays year first, with a dash for the colon.
    const test::ScopedTimeZone zone("America/New_York",
                                    QLocale(QLocale::English, QLocale::UnitedStates));
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(1));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));

    ExportLogic logic;
    QVERIFY(logic.exportDataWithType(ExportLogic::kTypeQif, ExportLogic::kMethodFileSharing,
                                     ExportLogic::kModeExport));
    // The same in every language and region, sorting by date.
    QCOMPARE(exportFiles(), QStringList{QStringLiteral("Dorvask export 2014-12-25 15-45.qif")});
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("iTunesExportSuccessfull")});
    // The message names the file it made, and with it the folder to show.
    QCOMPARE(f.shell->savedFiles().size(), 1);
    QCOMPARE(QFileInfo(f.shell->savedFiles().first().value(0)).fileName(),
             QStringLiteral("Dorvask export 2014-12-25 15-45.qif"));
}

// Gives each row a payee that names its case and reads the payees back from the file, so a wrong
// list tells at once which rule broke.
void ExportLogicTest::onlyRegisteredAndImportedRowsOfTheWholeLastDayGoOut()
{
    // The last day of summer time in Berlin has 25 hours.
    const test::ScopedTimeZone zone("Europe/Berlin");
    Fixture f;
    QVERIFY(f.ready());
    const auto other = f.addAccount(Balance::kCash, QStringLiteral("Other"));
    QVERIFY(other);
    const QDateTime inside = day(2022, 10, 20);
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("registered"), inside)));
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("imported"), inside, TransactionType::Income,
                                  Transaction::Imported)));
    QVERIFY(
        f.insert(Fixture::raw(QStringLiteral("opening"), inside, TransactionType::OpeningBalance)));
    QVERIFY(f.insert(
        Fixture::raw(QStringLiteral("adjustment"), inside, TransactionType::BalanceAdjustment)));
    // The account filter looks at both sides of a transfer: the money comes from the other account
    // into the filtered one, and the row goes out.
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("into the filtered account"), inside,
                                  TransactionType::Transfer, Transaction::Registered, false, other,
                                  f.account)));
    QVERIFY(
        f.insert(Fixture::raw(QStringLiteral("late on the long day"), day(2022, 10, 30, 23, 30))));
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("planned"), inside, TransactionType::Expense,
                                  Transaction::Planned)));
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("automatic"), inside, TransactionType::Expense,
                                  Transaction::Automatic)));
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("template"), inside, TransactionType::Expense,
                                  Transaction::Template)));
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("deleted"), inside, TransactionType::Expense,
                                  Transaction::Registered, true)));
    QVERIFY(f.insert(Fixture::raw(QStringLiteral("next day"), day(2022, 10, 31, 0, 30))));
    QVERIFY(
        f.insert(Fixture::raw(QStringLiteral("other account only"), inside,
                              TransactionType::Expense, Transaction::Registered, false, other)));
    // The end is given as midnight of 30 October, yet the whole local day counts. That day begins
    // in summer time; adding 24 hours would end it at 23:00 and lose the row at 23:30, while 00:30
    // of the 31st must stay out.
    f.exportPeriod(day(2022, 10, 1, 0, 0), day(2022, 10, 30, 0, 0));
    f.settings->setExportCashFlow({f.account});

    ExportLogic logic;
    QVERIFY(logic.exportDataWithType(ExportLogic::kTypeQif, ExportLogic::kMethodFileSharing,
                                     ExportLogic::kModeExport));
    const QStringList files = exportFiles();
    QCOMPARE(files.size(), 1);
    const QString qif = QString::fromUtf8(bytesOf(documentsFile(files.first())));
    QStringList payees;
    for (const QString& line : qif.split(QLatin1Char('\n'))) {
        // In QIF a line that starts with P names the payee. Opening balance and adjustment rows
        // are listed there under the name of their type and not under their stored payee.
        if (line.startsWith(QLatin1Char('P')))
            payees.append(line.mid(1));
    }
    payees.sort();
    QCOMPARE(payees,
             (QStringList{QStringLiteral("Balance Adjustment"), QStringLiteral("OpeningBalance"),
                          QStringLiteral("imported"), QStringLiteral("into the filtered account"),
                          QStringLiteral("late on the long day"), QStringLiteral("registered")}));
}

void ExportLogicTest::queryFailingAfterThePageLeavesNoFileAndMailsNothing()
{
    Fixture f;
    QVERIFY(f.ready());
    // 2300 rows need three files, so the query goes on after the first one.
    QVERIFY(f.insertMany(2300));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));

    ExportLogic logic;
    int written = 0;
    // The logic is both sender and receiver, so the slot runs inside the export, between the first
    // file and the next page.
    connect(&logic, &ExportLogic::fileWritten, &logic, [&](const QString& path) {
        QVERIFY(QFileInfo(path).isFile());
        // The table is gone before the second page is read.
        if (++written == 1)
            QVERIFY(f.profile->exec(QStringLiteral("ALTER TABLE `transactions` RENAME TO `gone`")));
    });
    QVERIFY(!logic.exportDataWithType(ExportLogic::kTypeCsv, ExportLogic::kMethodMail,
                                      ExportLogic::kModeExport));
    // The table gets its name back before the checks, so that the profile is whole again whatever
    // they find.
    QVERIFY(f.profile->exec(QStringLiteral("ALTER TABLE `gone` RENAME TO `transactions`")));

    // One file was really written, and still none is left: a failing export takes its finished
    // files away, mails nothing and tells of it once.
    QCOMPARE(written, 1);
    QCOMPARE(exportFiles(), QStringList());
    QVERIFY(f.mail.composer->mails().isEmpty());
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ExportWriteErrorMessage")});
}

void ExportLogicTest::whatStandsAtTheNameIsKeptAndTheExportTakesTheNext_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QStringList>("standing");

    const QString base = QStringLiteral("Dorvask export 2014-12-25 15-45");
    QTest::newRow("CSV over a file of the same minute")
        << ExportLogic::kTypeCsv << ".csv" << false << QStringList{base + ".csv"};
    // Three rows give one file without a number, whose own name is free here. Still the name
    // counts as taken, as a part 2 of the same minute belongs to another export.
    QTest::newRow("CSV over a numbered part of the same minute")
        << ExportLogic::kTypeCsv << ".csv" << false << QStringList{base + " 2.csv"};
    QTest::newRow("QIF over a folder and a second export")
        << ExportLogic::kTypeQif << ".qif" << true << QStringList{base + ".qif", base + " (2).qif"};
    QTest::newRow("PDF over a file of the same minute")
        << ExportLogic::kTypePdfReport << ".pdf" << false << QStringList{base + ".pdf"};
}

void ExportLogicTest::whatStandsAtTheNameIsKeptAndTheExportTakesTheNext()
{
    QFETCH(int, type);
    QFETCH(QString, extension);
    QFETCH(bool, folder);
    QFETCH(QStringList, standing);

    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(3));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));
    for (const QString& name : standing) {
        if (folder) {
            QVERIFY(QDir().mkpath(documentsFile(name)));
        } else {
            QFile file(documentsFile(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("the user's"), qint64(10));
        }
    }

    PdfExportLogic logic;
    QString made;
    // Keeps the path, as the made report has to be gone once it was shared. For the types that
    // need no report made stays empty.
    logic.maker = [&](int) { return made = writePdfStandIn(); };
    QVERIFY(
        logic.exportDataWithType(type, ExportLogic::kMethodFileSharing, ExportLogic::kModeExport));

    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("iTunesExportSuccessfull")});
    for (const QString& name : standing) {
        if (folder)
            QVERIFY(QFileInfo(documentsFile(name)).isDir());
        else
            QCOMPARE(bytesOf(documentsFile(name)), QByteArray("the user's"));
    }
    // One standing name leads to (2), two lead to (3), since the second of them already holds (2).
    const QString next = QStringLiteral("Dorvask export 2014-12-25 15-45 (%1)%2")
                             .arg(standing.size() + 1)
                             .arg(extension);
    QStringList expected = standing + QStringList{next};
    expected.sort();
    QCOMPARE(exportFiles(), expected);
    // The user's text has ten bytes, so more than that shows that the new file has content of its
    // own.
    QVERIFY(bytesOf(documentsFile(next)).size() > 10);
    if (!made.isEmpty())
        QVERIFY(!QFileInfo::exists(made));
}

void ExportLogicTest::csvIsUtf8WithByteOrderMarkAndQifWithout()
{
    Fixture f;
    QVERIFY(f.ready());
    // The payee has signs beyond ASCII, quotes, separators and a line break, which puts both the
    // encoding and the quoting to work.
    QVERIFY(f.insert(
        Fixture::raw(QString::fromUtf8("Café \"Grün\", €; 5\" pipe\r\nnext"), day(2024, 5, 3))));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));

    ExportLogic logic;
    QVERIFY(logic.exportDataWithType(ExportLogic::kTypeCsv, ExportLogic::kMethodFileSharing,
                                     ExportLogic::kModeExport));
    QVERIFY(logic.exportDataWithType(ExportLogic::kTypeQif, ExportLogic::kMethodFileSharing,
                                     ExportLogic::kModeExport));
    const QStringList files = exportFiles();
    QCOMPARE(files.size(), 2);
    for (const QString& name : files) {
        const QByteArray bytes = bytesOf(documentsFile(name));
        const bool csv = name.endsWith(QLatin1String(".csv"));
        // The flag is the expected value: the mark has to be there for CSV and must be absent for
        // QIF. It is cut off before the decoding, so the text alone is judged.
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), csv);
        QVERIFY2(isValidUtf8(csv ? bytes.mid(3) : bytes), qPrintable(name));
    }
}

void ExportLogicTest::mailCarriesSubjectBodyAndTheFiles_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mimeType");

    QTest::newRow("CSV") << ExportLogic::kTypeCsv << QStringLiteral("text/plain");
    QTest::newRow("QIF") << ExportLogic::kTypeQif << QStringLiteral("text/plain");
    QTest::newRow("PDF report") << ExportLogic::kTypePdfReport << QStringLiteral("application/pdf");
}

void ExportLogicTest::mailCarriesSubjectBodyAndTheFiles()
{
    QFETCH(int, type);
    QFETCH(QString, mimeType);

    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(2));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));

    PdfExportLogic logic;
    logic.maker = [](int) { return writePdfStandIn(); };
    QVERIFY(logic.exportDataWithType(type, ExportLogic::kMethodMail, ExportLogic::kModeExport));

    const QList<MailMessage> mails = f.mail.composer->mails();
    QCOMPARE(mails.size(), 1);
    const MailMessage& mail = mails.first();
    // The same text serves three times: as subject, as plain body and inside a heading of the HTML
    // body.
    const QString subject = Strings::text("EMailReportText").arg(QStringLiteral("Dorvask"));
    QCOMPARE(mail.subject, subject);
    QVERIFY(mail.subject.contains(QStringLiteral("Dorvask")));
    QCOMPARE(mail.htmlBody, QStringLiteral("<h3>%1</h3>").arg(subject));
    QCOMPARE(mail.body, subject);
    QCOMPARE(mail.attachments.size(), 1);
    const MailAttachment& attachment = mail.attachments.first();
    QCOMPARE(attachment.mimeType, mimeType);
    // Mailed files stay in the documents folder; the PDF in the profile's.
    if (type == ExportLogic::kTypePdfReport) {
        // The attachment carries the export's name, although the made file is called
        // DorvaskExport.pdf.
        QCOMPARE(attachment.fileName, QStringLiteral("Dorvask export 2014-12-25 15-45.pdf"));
        QCOMPARE(attachment.data, QByteArray("%PDF-1.4\n%%EOF\n"));
    } else {
        QCOMPARE(exportFiles(), QStringList{attachment.fileName});
        QCOMPARE(attachment.data, bytesOf(documentsFile(attachment.fileName)));
    }
    QVERIFY(f.shell->errorAlerts().isEmpty());
    QVERIFY(f.shell->alerts().isEmpty());
}

void ExportLogicTest::mailOutcomeIsTold_data()
{
    QTest::addColumn<bool>("canSend");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("errorAlerts");
    QTest::addColumn<QStringList>("alerts");

    const QString eml = QStringLiteral("/documents/Dorvask report.eml");
    QTest::newRow("sent: nothing to say")
        << true << int(MailResult::Status::Sent) << QStringList() << QStringList();
    QTest::newRow("saved as .eml: where")
        << true << int(MailResult::Status::Saved) << QStringList()
        << QStringList{Strings::text("MailSavedMessage").arg(eml)};
    QTest::newRow("failed: why") << true << int(MailResult::Status::Failed)
                                 << QStringList{QStringLiteral("mail program crashed")}
                                 << QStringList();
    QTest::newRow("no mail program: files kept")
        << false << int(MailResult::Status::Sent)
        << QStringList{Strings::text("EmailNotConfiguredMessage")} << QStringList();
}

void ExportLogicTest::mailOutcomeIsTold()
{
    QFETCH(bool, canSend);
    QFETCH(int, status);
    QFETCH(QStringList, errorAlerts);
    QFETCH(QStringList, alerts);

    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(2));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));
    f.mail.composer->setCanSendMail(canSend);
    f.mail.composer->setResult(MailResult{MailResult::Status(status),
                                          QStringLiteral("/documents/Dorvask report.eml"),
                                          QStringLiteral("mail program crashed")});

    ExportLogic logic;
    // The answer says whether mail could be sent at all, not how the mail ended: a crash is told
    // by an alert, but the export itself still answers true.
    QCOMPARE(logic.exportDataWithType(ExportLogic::kTypeCsv, ExportLogic::kMethodMail,
                                      ExportLogic::kModeExport),
             canSend);
    QCOMPARE(f.shell->errorAlerts(), errorAlerts);
    QCOMPARE(f.shell->alerts(), alerts);
    QCOMPARE(f.mail.composer->mails().size(), canSend ? 1 : 0);
    // Whatever became of the mail, the exported file stays in the documents folder.
    QCOMPARE(exportFiles().size(), 1);
}

// The column made tells the maker what to do: file writes a report, missing gives a path with
// nothing there and none gives an empty path.
void ExportLogicTest::pdfReportIsSharedOrRefused_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("oldFileThere");
    QTest::addColumn<bool>("exported");
    QTest::addColumn<QStringList>("errorAlerts");

    const QStringList shared{Strings::text("iTunesExportSuccessfull")};
    const QStringList failed{Strings::text("ExportWriteErrorMessage")};
    QTest::newRow("shared") << "file" << ExportLogic::kMethodFileSharing << false << true << shared;
    QTest::newRow("shared over an older one")
        << "file" << ExportLogic::kMethodFileSharing << true << true << shared;
    QTest::newRow("not made") << "none" << ExportLogic::kMethodFileSharing << true << false
                              << failed;
    QTest::newRow("path without a file")
        << "missing" << ExportLogic::kMethodMail << false << false << failed;
    QTest::newRow("print is left to the screens")
        << "file" << ExportLogic::kMethodPrint << false << false << QStringList();
}

void ExportLogicTest::pdfReportIsSharedOrRefused()
{
    QFETCH(QString, made);
    QFETCH(int, method);
    QFETCH(bool, oldFileThere);
    QFETCH(bool, exported);
    QFETCH(QStringList, errorAlerts);

    Fixture f;
    QVERIFY(f.ready());
    const QString target = documentsFile(ExportLogic::exportPdfFileName(Clock::now()));
    const QString shared =
        documentsFile(oldFileThere ? QStringLiteral("Dorvask export 2014-12-25 15-45 (2).pdf")
                                   : QFileInfo(target).fileName());
    if (oldFileThere) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("old") == 3);
    }

    PdfExportLogic logic;
    QString madePath;
    logic.maker = [&](int mode) {
        // Answers for the report mode alone, so the export must pass the mode on as it got it;
        // another mode would find no report.
        if (mode != ExportLogic::kModeReport)
            return QString();
        if (made == QLatin1String("file"))
            madePath = writePdfStandIn();
        else if (made == QLatin1String("missing"))
            madePath = documentsFile(QStringLiteral(".made/none.pdf"));
        return madePath;
    };
    // The wait window is opened first, so the later check shows that the export closed it, also
    // when it failed.
    f.shell->showWaitWindowWithType(13);
    QCOMPARE(
        logic.exportDataWithType(ExportLogic::kTypePdfReport, method, ExportLogic::kModeReport),
        exported);

    QCOMPARE(f.shell->errorAlerts(), errorAlerts);
    QVERIFY(!f.shell->isWaitWindowShown());
    QVERIFY(f.mail.composer->mails().isEmpty());
    // An older report of the same minute is never replaced.
    if (oldFileThere)
        QCOMPARE(bytesOf(target), QByteArray("old"));
    // Sharing moves the made report to its new name. In the other rows nothing new may appear
    // under an export's name; printing answers false without an alert, because the screens do it.
    if (method == ExportLogic::kMethodFileSharing && exported) {
        QCOMPARE(bytesOf(shared), QByteArray("%PDF-1.4\n%%EOF\n"));
        QVERIFY(!QFileInfo::exists(madePath));
    } else {
        QCOMPARE(QFileInfo::exists(target), oldFileThere);
        QVERIFY(!QFileInfo::exists(shared) || shared == target);
    }
}

void ExportLogicTest::reportExportLendsTheReportFilterAndPutsEverythingBack_data()
{
    QTest::addColumn<QString>("made");

    QTest::newRow("mailed") << "file";
    QTest::newRow("report not made") << "none";
    QTest::newRow("the report logic's own report") << "own";
}

void ExportLogicTest::reportExportLendsTheReportFilterAndPutsEverythingBack()
{
    QFETCH(QString, made);

    Fixture f;
    QVERIFY(f.ready());
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(card);
    // Report and export filters differ in period, account and cleared type; if they were equal,
    // lending could not be seen.
    f.period(day(2021, 1, 1), day(2021, 3, 31));
    f.settings->setReportsCashFlow({card});
    f.settings->setReportsClearedType(2);
    f.settings->setFutureBalanceArray({f.account});
    // Some export values stored, the rest absent: absent ones must stay absent.
    f.exportPeriod(day(2020, 6, 1), day(2020, 6, 30));
    f.settings->setExportClearedType(1);
    // The snapshot covers both lists, so neither the borrowed settings nor the report's own may
    // change.
    const QVariantMap before = f.settings->storedValues(exportKeys() + reportAndFutureKeys());

    PdfExportLogic logic;
    QList<bool> lent;
    logic.maker = [&](int mode) {
        // The maker runs in the middle of the export, at the moment when the export settings
        // should hold the report's values.
        const auto accounts = f.settings->exportCashFlow();
        lent.append(f.settings->exportBeginDate() == f.settings->reportsBeginDate() &&
                    f.settings->exportEndDate() == f.settings->reportsEndDate() &&
                    f.settings->exportClearedType() == 2 && accounts && accounts->size() == 1 &&
                    accounts->first() == card);
        // The real report logic runs under the lent filter, which also shows that its work leaves
        // the settings as they were.
        if (made == QLatin1String("own"))
            return logic.ownPdfFile(mode);
        return made == QLatin1String("file") ? writePdfStandIn() : QString();
    };
    (void)logic.exportReportDataWithType(ExportLogic::kTypePdfReport, ExportLogic::kMethodMail,
                                         ExportLogic::kModeReport);

    QCOMPARE(lent, QList<bool>{true});
    QCOMPARE(f.settings->storedValues(exportKeys() + reportAndFutureKeys()), before);
    if (made == QLatin1String("file"))
        QCOMPARE(f.mail.composer->mails().size(), 1);
    else if (made == QLatin1String("none"))
        QVERIFY(f.mail.composer->mails().isEmpty());
}

void ExportLogicTest::exportBesideTheWindowKeepsItTickingAndWritesTheSameBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("CSV") << ExportLogic::kTypeCsv;
    QTest::newRow("QIF") << ExportLogic::kTypeQif;
}

void ExportLogicTest::exportBesideTheWindowKeepsItTickingAndWritesTheSameBytes()
{
    QFETCH(int, type);
    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(10000));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));

    ExportLogic logic;
    QVERIFY(
        logic.exportDataWithType(type, ExportLogic::kMethodFileSharing, ExportLogic::kModeExport));
    // The run in line gives the bytes to compare with. Its ten files of 1000 rows are removed
    // afterwards, because the clock stands still and the second run would otherwise move on to
    // names with (2).
    const QMap<QString, QByteArray> inline_ = exportFileBytes();
    QCOMPARE(inline_.size(), 10);
    for (const QString& name : inline_.keys())
        QVERIFY(QFile::remove(documentsFile(name)));

    // Noted while the export runs and checked after it, as a failed check inside the lambda would
    // leave just the lambda.
    bool cancelOffered = false;
    const BesideRun run = runBeside(
        [&](std::function<void(bool)> done) {
            return logic.startExportWithType(type, ExportLogic::kMethodFileSharing,
                                             ExportLogic::kModeExport, std::move(done));
        },
        [&] { cancelOffered = f.shell->hasWaitCancel() && logic.isExportRunning(); });

    QCOMPARE(run.outcome, std::optional<bool>(true));
    // The window never works for 100 ms without ticking; a loaded machine may keep it from being
    // scheduled for a while, but a frozen window stands still for seconds.
    QVERIFY2(run.longestBusyMs <= 100, qPrintable(QString::number(run.longestBusyMs)));
    QVERIFY2(run.longestGapMs <= 2000, qPrintable(QString::number(run.longestGapMs)));
    QCOMPARE(exportFileBytes(), inline_);
    QVERIFY(cancelOffered);
    QVERIFY(!f.shell->hasWaitCancel());
    QVERIFY(!logic.isExportRunning());
    QCOMPARE(f.shell->errorAlerts(), QStringList(2, Strings::text("iTunesExportSuccessfull")));
}

void ExportLogicTest::cancelledExportLeavesNothingAndTheNextOneCompletes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("method");

    QTest::newRow("CSV into the folder")
        << ExportLogic::kTypeCsv << ExportLogic::kMethodFileSharing;
    QTest::newRow("QIF by mail") << ExportLogic::kTypeQif << ExportLogic::kMethodMail;
    QTest::newRow("PDF into the folder")
        << ExportLogic::kTypePdfReport << ExportLogic::kMethodFileSharing;
}

void ExportLogicTest::cancelledExportLeavesNothingAndTheNextOneCompletes()
{
    QFETCH(int, type);
    QFETCH(int, method);

    Fixture f;
    QVERIFY(f.ready());
    // 3000 rows are three pages and three files, so there is something left to skip when the
    // cancel comes after the first.
    QVERIFY(f.insertMany(3000));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));
    const QString reportPath = f.report->pdfPrintFileName();

    ExportLogic logic;
    f.shell->showWaitWindowWithType(13);
    auto watch = std::make_unique<PageReadWatch>(f.profile->provider().database());
    // The user presses Cancel once the first file is out, or for the PDF right away.
    connect(&logic, &ExportLogic::fileWritten, &logic, [&] {
        (void)f.shell->pressWaitCancel();
        // The press comes first and the release of the held page second, so the reading thread
        // goes on with the cancel already given.
        watch->cancelPressed();
    });
    const BesideRun cancelled = runBeside(
        [&](std::function<void(bool)> done) {
            return logic.startExportWithType(type, method, ExportLogic::kModeExport,
                                             std::move(done));
        },
        [&] {
            if (type == ExportLogic::kTypePdfReport) {
                // The press has to be accepted here: a Cancel that is not yet offered would let
                // the whole report be made.
                QVERIFY(f.shell->pressWaitCancel());
                watch->cancelPressed();
            }
        });

    QCOMPARE(cancelled.outcome, std::optional<bool>(false));
    // At most the page being read as Cancel was pressed; the rest stay unread.
    QVERIFY2(watch->pagesReadAfterCancel() <= 1,
             qPrintable(QString::number(watch->pagesReadAfterCancel())));
    // The count is read before this, as it goes with the watch; the next export then runs without
    // the callback.
    watch.reset();
    // A cancelled export is no failure: it leaves no file, no part of a report and no mail, and it
    // gives no message.
    QCOMPARE(exportFiles(), QStringList());
    QCOMPARE(reportFilesBeside(reportPath), QStringList());
    QCOMPARE(f.shell->errorAlerts(), QStringList());
    QCOMPARE(f.shell->alerts(), QStringList());
    QVERIFY(f.mail.composer->mails().isEmpty());
    QVERIFY(!f.shell->isWaitWindowShown());

    // Without this the first file of the second export would press Cancel again.
    disconnect(&logic, &ExportLogic::fileWritten, &logic, nullptr);
    const BesideRun again = runBeside([&](std::function<void(bool)> done) {
        return logic.startExportWithType(type, method, ExportLogic::kModeExport, std::move(done));
    });
    QCOMPARE(again.outcome, std::optional<bool>(true));
    QVERIFY(!f.shell->errorAlerts().contains(Strings::text("ExportWriteErrorMessage")));
    if (method == ExportLogic::kMethodMail) {
        QCOMPARE(f.mail.composer->mails().size(), 1);
        QCOMPARE(f.mail.composer->mails().first().attachments.size(), 3);
    } else {
        QCOMPARE(exportFiles().size(), type == ExportLogic::kTypePdfReport ? 1 : 3);
    }
}

void ExportLogicTest::pdfIntoAFillingFolderFailsOnceAndLeavesNoPart_data()
{
    QTest::addColumn<bool>("beside");

    QTest::newRow("beside the window") << true;
    QTest::newRow("in line") << false;
}

void ExportLogicTest::pdfIntoAFillingFolderFailsOnceAndLeavesNoPart()
{
    QFETCH(bool, beside);

    Fixture f;
    QVERIFY(f.ready());
    QVERIFY(f.insertMany(3000));
    f.exportPeriod(day(2024, 5, 1), day(2024, 5, 31));
    const QString reportPath = f.report->pdfPrintFileName();
    // Room for the first pages of a report of about a hundred.
    folderroom::setRoomForTesting(QFileInfo(reportPath).absolutePath(), 40 * 1024);
    // The room set for the folder is global, so it is given back at any return, also when a check
    // fails.
    const auto roomBack = qScopeGuard([] { folderroom::clearRoomForTesting(); });

    ExportLogic logic;
    f.shell->showWaitWindowWithType(13);
    // Starts as true, so the check below fails when no run sets it.
    bool exported = true;
    if (beside) {
        const BesideRun run = runBeside([&](std::function<void(bool)> done) {
            return logic.startExportWithType(ExportLogic::kTypePdfReport,
                                             ExportLogic::kMethodFileSharing,
                                             ExportLogic::kModeExport, std::move(done));
        });
        // The outcome is read after it is known to be there; an export that never ended stops
        // here.
        QVERIFY(run.outcome.has_value());
        exported = *run.outcome;
    } else {
        exported = logic.exportDataWithType(
            ExportLogic::kTypePdfReport, ExportLogic::kMethodFileSharing, ExportLogic::kModeExport);
    }

    QVERIFY(!exported);
    // The list holds one message, so the failure of the report and of the export around it is told
    // once.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ExportWriteErrorMessage")});
    QCOMPARE(reportFilesBeside(reportPath), QStringList());
    QCOMPARE(exportFiles(), QStringList());
    QVERIFY(!f.shell->isWaitWindowShown());
}

// Each step calls one operation of the logic and turns what it did into a line, so a row of the
// table holds both the call and its outcome. The captured texts are taken by value, as the steps
// run after this function has returned.
void ExportLogicTest::stepsOfAnExportAnswerAsTheExportDoes_data()
{
    QTest::addColumn<ExportStep>("step");
    QTest::addColumn<QString>("expected");

    const QByteArray bom("\xEF\xBB\xBF");
    const QString text = QStringLiteral("Date,Sum\n1,2\n");

    QTest::newRow("createCSV: a header, then the rows oldest first")
        << ExportStep([](Fixture& f, ExportLogic& logic) {
               const QString csv = logic.createCSV(coffeeAndSalary(f));
               return QStringLiteral("%1 lines: %2")
                   .arg(csv.count(QLatin1Char('\n')))
                   .arg(payeesInOrder(csv));
           })
        << "3 lines: Coffee, Salary";
    QTest::newRow("createCSV of no rows: the empty text")
        << ExportStep([](Fixture&, ExportLogic& logic) { return logic.createCSV({}); }) << "";
    QTest::newRow("createQIF: the export's account type, oldest first")
        << ExportStep([](Fixture& f, ExportLogic& logic) {
               // The export's own QIF option, not the report's accounts, names the register.
               f.settings->setQifAccountType(2);
               // The report's account is a cash account, so a type taken from there would not give
               // CCard.
               f.settings->setReportsCashFlow({f.account});
               const QString qif = logic.createQIF(coffeeAndSalary(f));
               return qif.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(": ") +
                      payeesInOrder(qif);
           })
        << "!Type:CCard: Coffee, Salary";
    QTest::newRow("createQIF of no rows: the empty text")
        << ExportStep([](Fixture&, ExportLogic& logic) { return logic.createQIF({}); }) << "";

    QTest::newRow("saveString of a CSV: UTF-8 after a byte-order mark")
        << ExportStep([text, bom](Fixture&, ExportLogic& logic) {
               const QString path = logic.saveString(text, ExportLogic::kTypeCsv, "a.csv");
               return QFileInfo(path).fileName() + QStringLiteral(" ") +
                      (bytesOf(path) == bom + text.toUtf8() ? "whole" : "differs");
           })
        << "a.csv whole";
    QTest::newRow("saveString of a QIF: plain UTF-8")
        << ExportStep([text](Fixture&, ExportLogic& logic) {
               const QString path = logic.saveString(text, ExportLogic::kTypeQif, "a.qif");
               return QFileInfo(path).fileName() + QStringLiteral(" ") +
                      (bytesOf(path) == text.toUtf8() ? "whole" : "differs");
           })
        << "a.qif whole";
    QTest::newRow("saveString over a file of the user's: no path, the file kept")
        << ExportStep([text](Fixture&, ExportLogic& logic) {
               const QString standing = writeDocument("a.csv", "the user's");
               const QString path = logic.saveString(text, ExportLogic::kTypeCsv, "a.csv");
               // An empty path comes before the bar, and the standing file is read afterwards to
               // show that it was not touched.
               return path + QStringLiteral("|") + QString::fromUtf8(bytesOf(standing));
           })
        << "|the user's";
    QTest::newRow("saveString of a name leading out: kept in the documents folder")
        << ExportStep([text](Fixture&, ExportLogic& logic) {
               const QString path = logic.saveString(text, ExportLogic::kTypeCsv, "../x.csv");
               // The relative path would begin with ../ if the file had left the documents folder.
               // The slash of the name becomes a dash, so ../x.csv is stored as ..-x.csv.
               return QDir(DocumentsFolder::path()).relativeFilePath(path);
           })
        << "..-x.csv";

    QTest::newRow("saveFile for file sharing: said, nothing mailed")
        << ExportStep([](Fixture& f, ExportLogic& logic) {
               const QStringList paths{writeDocument("a.csv", "1"), writeDocument("b.csv", "2")};
               return handOverOutcome(f, logic.saveFile(paths, ExportLogic::kMethodFileSharing),
                                      paths);
           })
        << QStringLiteral("true; alerts: %1; mails: ; kept: a.csv, b.csv")
               .arg(Strings::text("iTunesExportSuccessfull"));
    QTest::newRow("saveFile by mail: every file attached as plain text")
        << ExportStep([](Fixture& f, ExportLogic& logic) {
               const QStringList paths{writeDocument("a.csv", "1"), writeDocument("b.csv", "2")};
               return handOverOutcome(f, logic.saveFile(paths, ExportLogic::kMethodMail), paths);
           })
        << "true; alerts: ; mails: a.csv text/plain, b.csv text/plain; kept: a.csv, b.csv";
    QTest::newRow("saveFile by mail without a mail account: told, the files stay")
        << ExportStep([](Fixture& f, ExportLogic& logic) {
               f.mail.composer->setCanSendMail(false);
               const QStringList paths{writeDocument("a.csv", "1"), writeDocument("b.csv", "2")};
               return handOverOutcome(f, logic.saveFile(paths, ExportLogic::kMethodMail), paths);
           })
        << QStringLiteral("false; alerts: %1; mails: ; kept: a.csv, b.csv")
               .arg(Strings::text("EmailNotConfiguredMessage"));
    QTest::newRow("saveFile by mail of a file gone: nothing mailed, nothing left")
        << ExportStep([](Fixture& f, ExportLogic& logic) {
               const QStringList paths{writeDocument("a.csv", "1"), documentsFile("gone.csv")};
               // One file of the two is gone, so the list cannot be mailed whole; the other one is
               // removed as well and kept stays empty.
               return handOverOutcome(f, logic.saveFile(paths, ExportLogic::kMethodMail), paths);
           })
        << QStringLiteral("false; alerts: %1; mails: ; kept: ")
               .arg(Strings::text("ExportWriteErrorMessage"));
}

void ExportLogicTest::stepsOfAnExportAnswerAsTheExportDoes()
{
    QFETCH(ExportStep, step);
    QFETCH(QString, expected);

    // A new fixture for each row, so files, alerts and mails come from this step alone.
    Fixture f;
    QVERIFY(f.ready());
    ExportLogic logic;
    QCOMPARE(step(f, logic), expected);
}

QTEST_MAIN(ExportLogicTest)
#include "tst_exportlogic.moc"
