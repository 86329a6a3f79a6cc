/*
 * Writes the filtered transactions as CSV or QIF files, or the report as a PDF, and then tells the
 * user where they are or mails them. The start methods send the slow part through runBeside() to a
 * serial queue and finish on the main thread; their counterparts do everything in the caller's
 * thread. Both CSV and QIF ways share the plan, the page writer and the hand-over. While a queued
 * export runs, m_feed is set and another start is refused. An export that fails in writing or is
 * cancelled removes the files it has listed as written.
 */
#include "export/ExportLogic.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/FolderRoom.h"
#include "foundation/JobProgress.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "foundation/WaitProgressFeed.h"
#include "logic/TransactionFilter.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "platform/MailComposer.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/PdfReportBuilder.h"
#include "reports/ReportTransaction.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

namespace keys = settingskeys;

// The export filter's values and the report filter's, in the order the report's are lent to the
// export.
const QStringList& exportFilterKeys()
{
    // This list and the report's pair by position: index 3, the class type here, receives the
    // class type there. A key added to one needs its partner at the same index in the other.
    static const QStringList list{keys::kExportBeginDate,       keys::kExportEndDate,
                                  keys::kExportCashFlow,        keys::kExportClassType,
                                  keys::kExportCategory,        keys::kExportPayee,
                                  keys::kExportTransactionType, keys::kExportClearedType};
    return list;
}

const QStringList& reportFilterKeys()
{
    static const QStringList list{keys::kReportsBeginDate,       keys::kReportsEndDate,
                                  keys::kReportsCashFlow,        keys::kReportsClassType,
                                  keys::kReportsCategory,        keys::kReportsPayee,
                                  keys::kReportsTransactionType, keys::kReportsClearedType};
    return list;
}

// Puts the export filter back as it was when this goes, whichever way the export ends.
class LentExportFilter
{
public:
    explicit LentExportFilter(std::shared_ptr<SettingsHandler> settings)
        : m_settings(std::move(settings))
        , m_saved(m_settings->storedValues(exportFilterKeys()))
    {
        const QVariantMap report = m_settings->storedValues(reportFilterKeys());
        QVariantMap lent;
        // The loop runs over the report's keys and uses the same index in the export's. A report
        // value that is not stored is left out of the loan instead of going in as an empty one.
        for (qsizetype i = 0; i < reportFilterKeys().size(); ++i) {
            const auto found = report.constFind(reportFilterKeys().at(i));
            if (found != report.constEnd())
                lent.insert(exportFilterKeys().at(i), found.value());
        }
        // The cleared state is the one export value whose change is announced.
        m_settings->storeValues(exportFilterKeys(), lent, true);
    }
    ~LentExportFilter() { m_settings->storeValues(exportFilterKeys(), m_saved, true); }
    // A copy would put the saved values back a second time, over whatever was stored in between.
    LentExportFilter(const LentExportFilter&) = delete;
    LentExportFilter& operator=(const LentExportFilter&) = delete;

private:
    // Declared before m_saved, whose initialiser already reads through it; members are initialised
    // in this order.
    std::shared_ptr<SettingsHandler> m_settings;
    QVariantMap m_saved;
};

// The transaction must not be null; writeCsvQifFiles() skips null entries before it calls this.
std::shared_ptr<ReportTransaction> exportRowOf(const std::shared_ptr<Transaction>& transaction)
{
    auto row = std::make_shared<ReportTransaction>();
    row->setTransaction(transaction);
    row->setDate(transaction->date());
    // Transfers are always seen from their first account, also when only the second one is in
    // the filter.
    row->setCashFlow(transaction->cashFlow());
    return row;
}

QString mailSubject()
{
    return Strings::text("EMailReportText").arg(QGuiApplication::applicationDisplayName());
}

void showExportAlert(const char* key)
{
    ShellHooks::current()->showErrorAlertWihMessage(Strings::text(key));
}

// The documents folder's path of a file name made here, or empty when the name would lead out
// of it.
QString filePathIn(const QString& folder, const QString& fileName)
{
    // Both kinds of slash are refused on every platform. The dots are compared with the whole name
    // only, so "a..b" passes and ".." does not.
    if (folder.isEmpty() || fileName.isEmpty() || fileName == QLatin1String(".") ||
        fileName == QLatin1String("..") || fileName.contains(QLatin1Char('/')) ||
        fileName.contains(QLatin1Char('\\')))
        return {};
    return QDir(folder).filePath(fileName);
}

QString documentsFilePath(const QString& fileName)
{
    return filePathIn(DocumentsFolder::path(), fileName);
}

// One export file written whole into the folder; its path, or empty when it could not be
// written. Any thread.
QString writeExportFile(const QString& folder, const QString& text, int type,
                        const QString& fileName)
{
    // Cleaned first and checked afterwards, so a name of which nothing is left ends in an empty
    // path and is refused.
    const QString path = filePathIn(folder, stringhelpers::sanitizeFileNameString(fileName));
    if (path.isEmpty() || !QDir().mkpath(folder))
        return {};
    // exists() follows a link and is false when the link's target is gone; isSymLink() catches
    // that case, so such a link counts as standing too.
    const QFileInfo standing(path);
    // Export names are chosen free; whatever stands under one now is the user's and stays.
    if (standing.exists() || standing.isSymLink()) {
        logMessage(QStringLiteral("Export: %1 is there already and is kept").arg(path));
        return {};
    }

    QByteArray bytes;
    if (type == ExportLogic::kTypeCsv) {
        // The byte-order mark is how spreadsheets tell UTF-8 from the locale's code page.
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    }
    bytes += text.toUtf8();

    // The steps run from left to right and stop at the first that fails. A short write counts as a
    // failure just as an error does, and then nothing is committed.
    RoomCheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commitIfWhole()) {
        logMessage(
            QStringLiteral("Export: %1 could not be written: %2").arg(path, file.errorString()));
        return {};
    }
    return path;
}

// The files read back as the mail's attachments; nothing when one could not be read. Any
// thread.
std::optional<QList<MailAttachment>>
readAttachments(const QStringList& paths, const QString& mimeType, const QString& attachmentName)
{
    // All or nothing: one unreadable file drops those already read, so a mail never goes out with
    // a part of the export.
    QList<MailAttachment> attachments;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            logMessage(QStringLiteral("Export: %1 could not be read back: %2")
                           .arg(path, file.errorString()));
            return std::nullopt;
        }
        // A given name goes to each file in the list, so it suits the single PDF, whose working
        // name the receiver should not see. CSV and QIF exports pass an empty name and each file
        // keeps its own.
        attachments.append(
            MailAttachment{attachmentName.isEmpty() ? QFileInfo(path).fileName() : attachmentName,
                           mimeType, file.readAll()});
    }
    return attachments;
}

// What a CSV or QIF export needs once the filter has been read on the main thread.
struct CsvQifPlan
{
    int type = ExportLogic::kTypeCsv;
    TransactionFilter filter;
    QString folder;
    QString baseName;
    QString extension;
    // Shared ownership keeps the provider alive for as long as the worker holds the plan, also
    // when the profile is closed meanwhile. The two plain pointers below were obtained through it.
    std::shared_ptr<BaseProvider> provider;
    TransactionLogic* transactions = nullptr;
    DiagramReportItemLogic* report = nullptr;
};

// Reads all settings in the caller's thread, so the worker needs only the plan. Nothing comes back
// when no profile is open or one of the logics is missing; the callers answer that with the export
// alert and write no file.
std::optional<CsvQifPlan> planCsvQif(int type, DiagramReportItemLogic* report)
{
    CsvQifPlan plan;
    plan.type = type;
    plan.provider = OpenProfile::dataProvider();
    const std::shared_ptr<SettingsHandler> settings =
        plan.provider ? plan.provider->settingsHandler() : nullptr;
    plan.transactions =
        plan.provider ? plan.provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    plan.report = report;
    if (!settings || plan.transactions == nullptr || plan.report == nullptr)
        return std::nullopt;

    TransactionFilter& filter = plan.filter;
    filter.classes = {Transaction::Registered, Transaction::Imported};
    filter.from = settings->exportBeginDate();
    filter.to = settings->exportEndDate();
    // For this and the four lists below, a value that is not set becomes an empty list.
    filter.accounts = settings->exportCashFlow().value_or(QList<std::shared_ptr<Balance>>());
    filter.classTypes = settings->exportClassType().value_or(QList<std::shared_ptr<ClassType>>());
    filter.categories = settings->exportCategory().value_or(QList<std::shared_ptr<Categories>>());
    filter.payees = settings->exportPayee().value_or(QList<std::shared_ptr<Payee>>());
    filter.transactionTypes =
        settings->exportTransactionType().value_or(QList<std::shared_ptr<TransactionType>>());
    // Opening balances and adjustments go out too: a register read elsewhere starts from them.
    filter.showSystemTransaction = true;
    filter.clearedTransaction = settings->exportClearedType();

    // One name for every file of the export, taken once at its start.
    plan.extension =
        type == ExportLogic::kTypeQif ? QStringLiteral(".qif") : QStringLiteral(".csv");
    // Looked for before the first file is written. Asked again for a later file, the search would
    // find the export's own first part and move on to another name.
    plan.baseName = ExportLogic::freeExportBaseName(Clock::now(), plan.extension);
    plan.folder = DocumentsFolder::path();
    return plan;
}

// How many rows the export will write, for the wait window's share; 0 when unknown.
qint64 exportRowCount(const CsvQifPlan& plan)
{
    Statement statement =
        plan.transactions->statementTransactionArrayOfTypes(plan.filter, 0, 0, true);
    // A count that cannot be read does not stop the export; only the total stays at 0.
    if (!statement || plan.provider->sqlite3_step(statement) != SQLITE_ROW)
        return 0;
    return sqliteColumnInt64(statement.get(), 0, plan.provider->database());
}

} // namespace

// Stands outside the unnamed namespaces because ExportLogic's own methods take it as a parameter.
// The worker fills it and the main thread reads it afterwards, so the two never use it at the same
// time and it needs no lock.
struct ExportOutcome
{
    // Paths in the order of writing. They stay listed after a failure, since this list is what the
    // clean-up removes.
    QStringList written;
    bool failed = false;
    // runBeside() looks at this before anything else: a cancelled export loses its files without
    // an alert, a failed one shows the alert.
    bool cancelled = false;
    // For the log.
    QString reason;
    // Read on the worker for a mail, so the main thread only hands them on.
    std::optional<QList<MailAttachment>> attachments;
};

namespace {

// Writes the files of a CSV or QIF export page by page; any one thread. Each file written whole
// is told to `written` at once.
void writeCsvQifFiles(const CsvQifPlan& plan, ExportOutcome& outcome, JobProgress& progress,
                      const std::function<void(const QString&)>& written);

} // namespace

namespace {

// Deletes nothing itself. After a failure or a cancel the files written so far stay in
// outcome.written, and the caller decides about them.
void writeCsvQifFiles(const CsvQifPlan& plan, ExportOutcome& outcome, JobProgress& progress,
                      const std::function<void(const QString&)>& written)
{
    // Set before the first page comes, as advance() counts towards it. The number comes from a
    // query of its own.
    progress.setTotal(exportRowCount(plan));
    // The CSV's running balances walk on from one file to the next.
    DiagramReportItemLogic::CsvBalanceCarry carry;
    const bool read = plan.transactions->transactionArrayOfTypes(
        plan.filter,
        [&](const TransactionLogic::TransactionList& page, bool last, bool error) {
            // Pages may still arrive after a failure or a cancel. They are passed over, so no file
            // follows a gap.
            if (outcome.failed || outcome.cancelled)
                return;
            if (progress.isCancelled()) {
                outcome.cancelled = true;
                return;
            }
            if (error) {
                outcome.failed = true;
                return;
            }
            // The empty page that closes a paged export has nothing to write.
            if (last && page.isEmpty() && !outcome.written.isEmpty())
                return;
            // An export of one page gets the bare name; in a longer one the first file is numbered
            // as well. With base X, a single last page gives X.csv, while three pages give X
            // 1.csv, X 2.csv and X 3.csv, as written.size() is 0, 1 and 2 before each.
            // freeExportBaseName() looks for exactly these forms.
            const QString name = last && outcome.written.isEmpty()
                                     ? plan.baseName
                                     : plan.baseName + QLatin1Char(' ') +
                                           QString::number(outcome.written.size() + 1);
            ExportLogic::RowList rows;
            rows.reserve(page.size());
            for (const auto& transaction : page) {
                if (transaction)
                    rows.append(exportRowOf(transaction));
            }
            // The pages have to be turned into text in their order, since each CSV page starts
            // from what the one before left in carry. QIF does not use it.
            const QString text = plan.type == ExportLogic::kTypeQif
                                     ? plan.report->createReportQIF(rows, true)
                                     : plan.report->createReportCSV(rows, carry);
            const QString path =
                writeExportFile(plan.folder, text, plan.type, name + plan.extension);
            // Also the case when a file of that name has appeared since the plan was made: it is
            // kept and the export fails.
            if (path.isEmpty()) {
                outcome.failed = true;
                return;
            }
            outcome.written.append(path);
            // Moves on only once the page's file stands, by the full page size, null entries
            // included.
            progress.advance(page.size());
            if (written)
                written(path);
        },
        [&progress] { return progress.isCancelled(); });
    // A read that ends early because of the cancel function also returns false. The cancel is
    // asked first, so that it is not marked as a failure in the next step.
    if (!read && progress.isCancelled())
        outcome.cancelled = true;
    if (!read && !outcome.cancelled)
        outcome.failed = true;
    // mid(1) drops the dot of the extension: a CSV export that breaks off in its third file logs
    // "the csv export stopped after 2 files".
    if (outcome.failed)
        outcome.reason = QStringLiteral("the %1 export stopped after %2 files")
                             .arg(plan.extension.mid(1))
                             .arg(outcome.written.size());
}

} // namespace

ExportLogic::ExportLogic(QObject* parent)
    : QObject(parent)
{}

ExportLogic::~ExportLogic()
{
    // A screen closed under a running export: it stops at its next row, and the queue's end
    // waits only for that.
    cancelExport();
}

bool ExportLogic::isExportRunning() const
{
    // True from runBeside() until its main-thread part drops the feed. That happens before the
    // files are handed over, so the done callback may already start the next export. The exports
    // in the caller's thread do not set it.
    return m_feed != nullptr;
}

// Only asks for the end. The worker notices it later, and the files are removed in the main-thread
// part of runBeside(). Without a running export it does nothing.
void ExportLogic::cancelExport()
{
    if (m_feed)
        m_feed->progress()->cancel();
}

// Static, because the end of a queued export calls it also when the object is gone. A path that
// names no file any more is passed over in silence, and one failed removal does not keep the
// others from going.
void ExportLogic::removeFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile() && !QFile::remove(path))
            logMessage(QStringLiteral("Export: %1 could not be removed").arg(path));
    }
}

// True means the export is queued and done comes later on the main thread, unless this object goes
// first. False means nothing was queued, and done is dropped without a call.
bool ExportLogic::startExportWithType(int type, int method, int mode,
                                      std::function<void(bool)> done)
{
    if (isExportRunning())
        return false;
    if (type == kTypeCsv || type == kTypeQif)
        return startCsvQif(type, method, std::move(done));
    if (type == kTypePdfReport && method != kMethodPrint) {
        // A missing report logic is not handled here: the loan is then null and startPdf() refuses
        // the export with the alert.
        DiagramReportItemLogic* report = reportLogic();
        return startPdf(method, mode,
                        report != nullptr ? report->lendExportFilterToReport() : nullptr,
                        std::move(done));
    }
    // Printing goes through printReport(); no caller asks for another kind.
    ShellHooks::current()->hideWaitWindow();
    return false;
}

bool ExportLogic::startExportReportDataWithType(int type, int method, int mode,
                                                std::function<void(bool)> done)
{
    if (isExportRunning())
        return false;
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    const std::shared_ptr<SettingsHandler> settings =
        provider ? provider->settingsHandler() : nullptr;
    if (!settings) {
        ShellHooks::current()->hideWaitWindow();
        return false;
    }
    // For CSV and QIF the loan may end at this return although the worker has hardly begun:
    // planCsvQif() has copied the filter into the plan by then. A PDF reads its rows on the
    // worker, so its loan has to last longer and takes the way below.
    if (type != kTypePdfReport || method == kMethodPrint) {
        const LentExportFilter lent(settings);
        return startExportWithType(type, method, mode, std::move(done));
    }
    // The report filter goes into the export filter and from there back into the report
    // filter; both stay lent until the rows have been read.
    struct Lent
    {
        explicit Lent(std::shared_ptr<SettingsHandler> settings)
            : exportFilter(std::move(settings))
        {}
        LentExportFilter exportFilter;
        // Goes first, as the report filter was lent last.
        std::shared_ptr<void> reportFilter;
    };
    // The order matters: the report's values have to be in the export filter before that filter is
    // lent to the report, or the report would be made with the user's own export filter.
    auto lent = std::make_shared<Lent>(settings);
    if (DiagramReportItemLogic* report = reportLogic())
        lent->reportFilter = report->lendExportFilterToReport();
    // startPdf() takes the loan as a shared pointer to void, which still runs the destructor of
    // Lent when the last holder lets go.
    return startPdf(method, mode, lent, std::move(done));
}

// The frame of both queued exports: work runs on the queue, then finish and done on the main
// thread. After a cancel finish is not called and done gets false. The caller has made sure that
// no export is running, since the feed is replaced here.
bool ExportLogic::runBeside(std::function<void(ExportOutcome&, JobProgress&)> work, Finish finish,
                            std::function<void(bool)> done)
{
    auto progress = std::make_shared<JobProgress>();
    m_feed = std::make_unique<WaitProgressFeed>(progress);
    // Made at the first export and kept for the later ones.
    if (!m_queue) {
        m_queue = std::make_unique<SerialQueue>(kQueueLabel);
        // The tasks hold callbacks and shared objects that belong to the main thread, so the queue
        // is told to let go of them there.
        m_queue->setReleasesTasksOnMainThread(true);
    }

    // The object may be deleted while the worker runs. The worker only carries this pointer along;
    // it is tested inside onMain().
    const QPointer<ExportLogic> self(this);
    m_queue->async([self, progress, work = std::move(work), finish = std::move(finish),
                    done = std::move(done)]() mutable {
        auto outcome = std::make_shared<ExportOutcome>();
        work(*outcome, *progress);
        onMain([self, progress, outcome, finish = std::move(finish),
                done = std::move(done)]() mutable {
            if (!self) {
                // Nobody is left to hand the files to.
                removeFiles(outcome->written);
                return;
            }
            // Dropped before finish and done, so that isExportRunning() is already false for
            // whatever they set off.
            self->m_feed.reset();
            const std::shared_ptr<ShellHooks> hooks = ShellHooks::current();
            bool handedOver = false;
            // A press of Cancel after the last row still counts: the user asked for nothing.
            if (outcome->cancelled || progress->isCancelled())
                removeFiles(outcome->written);
            else
                handedOver = finish(*outcome);
            hooks->hideWaitWindow();
            // Comes last, and nothing after it touches the object, so the callback may close the
            // screen that owns it.
            if (done)
                done(handedOver);
        });
    });
    return true;
}

bool ExportLogic::startCsvQif(int type, int method, std::function<void(bool)> done)
{
    std::optional<CsvQifPlan> plan = planCsvQif(type, reportLogic());
    if (!plan) {
        failExport({});
        return false;
    }
    const QPointer<ExportLogic> self(this);
    auto work = [self, plan = std::move(*plan), method](ExportOutcome& outcome,
                                                        JobProgress& progress) {
        // Each file is announced as soon as it stands, long before the export ends. The signal is
        // sent from the main thread, and only while the object lives.
        writeCsvQifFiles(plan, outcome, progress, [self](const QString& path) {
            onMain([self, path] {
                if (self)
                    emit self->fileWritten(path);
            });
        });
        // Only a complete export is read back. When that reading fails, the attachments stay unset
        // and mailFiles() tries once more before it gives up.
        if (!outcome.failed && !outcome.cancelled && method == kMethodMail)
            outcome.attachments =
                readAttachments(outcome.written, QStringLiteral("text/plain"), QString());
    };
    // The plain this is enough here, as runBeside() calls finish only after it has found the
    // object alive.
    Finish finish = [this, method](ExportOutcome& outcome) {
        return handOver(outcome, method, QStringLiteral("text/plain"), QString());
    };
    return runBeside(std::move(work), std::move(finish), std::move(done));
}

bool ExportLogic::startPdf(int method, int mode, std::shared_ptr<void> lentFilter,
                           std::function<void(bool)> done)
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    DiagramReportItemLogic* report = reportLogic();
    // The report is first made under this working name. It goes into the documents folder only in
    // finish, when it is complete.
    const QString made = report != nullptr ? report->pdfPrintFileName() : QString();
    if (!provider || made.isEmpty()) {
        failExport({});
        return false;
    }
    const QString attachmentName = exportPdfFileName(Clock::now());
    // The lambda is mutable because the loan is moved out of it. Left inside, it would last until
    // the task itself is released, and the filters would stay lent while the PDF is drawn.
    auto work = [provider, report, made, mode, method, attachmentName,
                 lentFilter = std::move(lentFilter)](ExportOutcome& outcome,
                                                     JobProgress& progress) mutable {
        const PdfReportData data = report->pdfReportData(mode, &progress);
        // The filters are the main thread's again as soon as the rows are read.
        onMain([lent = std::move(lentFilter)]() mutable { lent.reset(); });
        QString error;
        if (!report->writePdfReport(data, made, &progress, &error)) {
            // Writing returns false after a cancel too. This is asked first, so a cancel by the
            // user is not reported as a failed report.
            if (progress.isCancelled()) {
                outcome.cancelled = true;
                return;
            }
            outcome.failed = true;
            outcome.reason = QStringLiteral("the PDF report was not made: %1").arg(error);
            return;
        }
        // Listed only when the report is whole; from here on a cancel or a failed hand-over
        // removes it through this list.
        outcome.written = {made};
        if (method == kMethodMail)
            outcome.attachments =
                readAttachments(outcome.written, QStringLiteral("application/pdf"), attachmentName);
    };
    Finish finish = [this, method, attachmentName](ExportOutcome& outcome) {
        if (outcome.failed) {
            logMessage(QStringLiteral("Export: %1").arg(outcome.reason));
            failExport(outcome.written);
            return false;
        }
        // The mail takes the file from where it was made, and the receiver sees attachmentName.
        // Nothing is moved into the documents folder.
        if (method == kMethodMail)
            return handOver(outcome, method, QStringLiteral("application/pdf"), attachmentName);
        const QString made = outcome.written.value(0);
        const QString pdf = QStringLiteral(".pdf");
        if (!DocumentsFolder::ensureExists()) {
            failExport({made});
            return false;
        }
        // The name is looked for now and not at the start, so files that arrived while the report
        // was being made count as taken. Its time can therefore be later than the one in
        // attachmentName.
        const QString target = documentsFilePath(freeExportBaseName(Clock::now(), pdf) + pdf);
        // The name is free, and a rename never replaces what may have come there since.
        if (target.isEmpty() || !QFile::rename(made, target)) {
            logMessage(
                QStringLiteral("Export: the PDF report could not be moved to %1").arg(target));
            failExport({made});
            return false;
        }
        ShellHooks::current()->showSavedFilesAlert(Strings::text("iTunesExportSuccessfull"),
                                                   {target});
        return true;
    };
    return runBeside(std::move(work), std::move(finish), std::move(done));
}

bool ExportLogic::handOver(ExportOutcome& outcome, int method, const QString& mimeType,
                           const QString& attachmentName)
{
    // The alert and the removal of the files come from failExport(). The cancelled flag is not
    // looked at here; runBeside() has dealt with it before.
    if (outcome.failed) {
        logMessage(QStringLiteral("Export: %1").arg(outcome.reason));
        failExport(outcome.written);
        return false;
    }
    // Any method other than file sharing goes on to the mail.
    if (method == kMethodFileSharing) {
        ShellHooks::current()->showSavedFilesAlert(Strings::text("iTunesExportSuccessfull"),
                                                   outcome.written);
        return true;
    }
    return mailFiles(outcome.written, mimeType, attachmentName, std::move(outcome.attachments));
}

QObject* ExportLogic::delegate() const
{
    return m_delegate;
}

void ExportLogic::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

QString ExportLogic::exportBaseName(const QDateTime& moment)
{
    // Exact to the minute only: two exports within one minute get the same name here, and
    // freeExportBaseName() tells them apart. The time 14:07 is written 14-07, as a colon is not
    // allowed in Windows file names.
    return QStringLiteral("Dorvask export ") + moment.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
}

QString ExportLogic::freeExportBaseName(const QDateTime& moment, const QString& extension)
{
    const QString stamped = exportBaseName(moment);
    const QDir folder(DocumentsFolder::path());
    // The folder is listed once and each candidate is compared with that list. Hidden and system
    // entries and folders count too, since they also occupy a name. A folder that does not exist
    // yet lists nothing, so the stamped name is free.
    const QStringList standing =
        folder.entryList({stamped + QLatin1Char('*')},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto isTaken = [&](const QString& base) {
        // With base B and .csv, both "B.csv" and "B 3.csv" make B taken; "B (2).csv" belongs to
        // another base and "B.qif" to another kind. The base is escaped because the brackets in "B
        // (2)" would otherwise be read as a group.
        const QRegularExpression part(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(base) + QStringLiteral("( [0-9]+)?") +
            QRegularExpression::escape(extension)));
        return std::any_of(standing.cbegin(), standing.cend(),
                           [&part](const QString& name) { return part.match(name).hasMatch(); });
    };
    QString base = stamped;
    // The first try is the plain name and the second already carries a 2. When "B.csv" and "B (2)
    // 1.csv" stand, the result is "B (3)". The list is finite, so the loop ends.
    for (int copy = 2; isTaken(base); ++copy)
        base = QStringLiteral("%1 (%2)").arg(stamped).arg(copy);
    return base;
}

// Only names the attachment of a mail, so it is not compared with the files in the folder.
QString ExportLogic::exportPdfFileName(const QDateTime& moment)
{
    return exportBaseName(moment) + QStringLiteral(".pdf");
}

// Asked anew at each use and not kept, so it follows a change of profile. Null when no profile is
// open.
DiagramReportItemLogic* ExportLogic::reportLogic()
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    return provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
}

// Does in the caller's thread what startExportWithType() queues, and returns once the files are
// handed over or given up. It has no progress feed, so cancelExport() does not reach it.
bool ExportLogic::exportDataWithType(int type, int method, int mode)
{
    if (type == kTypeCsv || type == kTypeQif)
        return loadDataCSVQif(type, method);
    if (type == kTypePdfReport)
        return exportPdf(method, mode);
    // No caller asks for another kind; it writes, moves and deletes nothing.
    ShellHooks::current()->hideWaitWindow();
    return false;
}

bool ExportLogic::exportReportDataWithType(int type, int method, int mode)
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    const std::shared_ptr<SettingsHandler> settings =
        provider ? provider->settingsHandler() : nullptr;
    if (!settings) {
        ShellHooks::current()->hideWaitWindow();
        return false;
    }
    // The whole export runs inside this scope, and the user's own export filter is back when the
    // call returns.
    const LentExportFilter lent(settings);
    return exportDataWithType(type, method, mode);
}

std::optional<PdfPrintJob> ExportLogic::printReport()
{
    DiagramReportItemLogic* report = reportLogic();
    if (report == nullptr)
        return std::nullopt;
    return report->printReport(DiagramReportItemLogic::kPdfModeExport);
}

// An empty answer means that no report could be made; exportPdf() turns it into the alert.
QString ExportLogic::exportPdfFile(int mode)
{
    DiagramReportItemLogic* report = reportLogic();
    return report != nullptr ? report->fileNameExportPdf(mode) : QString();
}

bool ExportLogic::exportPdf(int method, int mode)
{
    // Every way out of a PDF export takes the wait window down.
    const auto hideWait = qScopeGuard([] { ShellHooks::current()->hideWaitWindow(); });
    if (method == kMethodPrint) {
        // Printing goes through printReport(), whose job the screens present; a file made here
        // would only be left behind.
        return false;
    }

    const QString made = exportPdfFile(mode);
    if (made.isEmpty() || !QFileInfo(made).isFile()) {
        logMessage(QStringLiteral("Export: the PDF report was not made"));
        failExport({});
        return false;
    }

    // One moment serves both the attachment's name and the saved file's, so the two cannot fall
    // into different minutes.
    const QDateTime moment = Clock::now();
    if (method == kMethodMail)
        return mailFiles({made}, QStringLiteral("application/pdf"), exportPdfFileName(moment));

    const QString pdf = QStringLiteral(".pdf");
    // Failing here removes the finished PDF as well, since nobody would find it under its working
    // name.
    if (!DocumentsFolder::ensureExists()) {
        failExport({made});
        return false;
    }
    const QString target = documentsFilePath(freeExportBaseName(moment, pdf) + pdf);
    // The name is free, and a rename never replaces what may have come there since.
    if (target.isEmpty() || !QFile::rename(made, target)) {
        logMessage(QStringLiteral("Export: the PDF report could not be moved to %1").arg(target));
        failExport({made});
        return false;
    }
    ShellHooks::current()->showSavedFilesAlert(Strings::text("iTunesExportSuccessfull"), {target});
    return true;
}

bool ExportLogic::loadDataCSVQif(int type, int method)
{
    const std::optional<CsvQifPlan> plan = planCsvQif(type, reportLogic());
    if (!plan) {
        failExport({});
        return false;
    }
    ExportOutcome outcome;
    // Known only inside this call, so nothing cancels it and the export runs until it is done or
    // fails.
    JobProgress progress;
    writeCsvQifFiles(*plan, outcome, progress,
                     [this](const QString& path) { emit fileWritten(path); });
    return handOver(outcome, method, QStringLiteral("text/plain"), QString());
}

// Without an open profile the text is empty and no alert is shown. The same holds for createQIF().
QString ExportLogic::createCSV(const RowList& rows)
{
    DiagramReportItemLogic* report = reportLogic();
    return report != nullptr ? report->createReportCSV(rows) : QString();
}

QString ExportLogic::createQIF(const RowList& rows)
{
    DiagramReportItemLogic* report = reportLogic();
    return report != nullptr ? report->createReportQIF(rows, true) : QString();
}

// The name is cleaned on the way, so the file may be called something else than fileName; callers
// should go by the path returned. It is empty when the file could not be written or one of that
// name stands already.
QString ExportLogic::saveString(const QString& text, int type, const QString& fileName)
{
    return writeExportFile(DocumentsFolder::path(), text, type, fileName);
}

// Hands over files that already stand, by the same way as a finished export. When they are to be
// mailed and one cannot be read, mailFiles() removes all the paths given.
bool ExportLogic::saveFile(const QStringList& paths, int method)
{
    ExportOutcome outcome;
    outcome.written = paths;
    return handOver(outcome, method, QStringLiteral("text/plain"), QString());
}

// True means that the composer has taken the message, not that it was sent; the result arrives
// later in mailComposeController().
bool ExportLogic::mailFiles(const QStringList& paths, const QString& mimeType,
                            const QString& attachmentName,
                            std::optional<QList<MailAttachment>> attachments)
{
    const std::shared_ptr<MailComposer> composer = MailComposer::current();
    if (!composer->canSendMail()) {
        // The files stay where they are; the user may still take them from the folder.
        showExportAlert("EmailNotConfiguredMessage");
        return false;
    }

    MailMessage message;
    message.subject = mailSubject();
    message.body = message.subject;
    // The subject contains the program's display name, so it is escaped before it goes into the
    // markup.
    message.htmlBody = QStringLiteral("<h3>%1</h3>").arg(message.subject.toHtmlEscaped());
    if (!attachments)
        attachments = readAttachments(paths, mimeType, attachmentName);
    // Reached only after a reading attempt here has failed, whether or not the worker had tried
    // before.
    if (!attachments) {
        failExport(paths);
        return false;
    }
    message.attachments = std::move(*attachments);
    // The answer needs nothing of this object, which may be gone by then.
    composer->send(message, m_delegate.data(), &ExportLogic::mailComposeController);
    return true;
}

void ExportLogic::mailComposeController(const MailResult& result)
{
    // A sent mail needs no word. One that was only saved tells the user where its file lies, so
    // that it can still be sent by hand.
    switch (result.status) {
    case MailResult::Status::Sent:
        return;
    case MailResult::Status::Saved:
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("MailSavedMessage").arg(result.savedFilePath));
        return;
    case MailResult::Status::Failed:
        ShellHooks::current()->showErrorAlertWihMessage(result.errorDescription);
        return;
    }
}

// Called with an empty list when the export failed before it had made a file; then only the alert
// is shown.
void ExportLogic::failExport(const QStringList& writtenPaths)
{
    removeFiles(writtenPaths);
    showExportAlert("ExportWriteErrorMessage");
}

} // namespace dorvask
