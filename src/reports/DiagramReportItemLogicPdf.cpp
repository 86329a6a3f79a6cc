/*
 * Gathers what a report shows and turns it into PDF pages that go to a file, to a print job or
 * into a layout in memory. pdfReportData comes first: it takes the period and chart groups and
 * counts the rows, but leaves a reader for the rows themselves. The page builder calls that reader
 * later, section by section, while it lays out pages. File export, and printing with charts,
 * gather under the export filter, swapped into the settings' report filter for that step alone.
 * The reader carries its own copy of the condition, so pages can be made after the filter is back.
 */
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/JobProgress.h"
#include "foundation/Log.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/PdfReportBuilder.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "storage/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>
#include <variant>

namespace dorvask {

namespace {

// Rows read at a time while the pages are laid out.
constexpr int kPdfRowPageSize = 500;

// Rounds down, not toward zero, so a moment before the reference date stays within its own second:
// -0.5 becomes -1, where a plain cast would give 0.
qint64 pdfWholeSeconds(const QDateTime& date)
{
    return static_cast<qint64>(std::floor(datewithstring::timeInterval(date)));
}

const QString& pdfFileName()
{
    static const QString name = QStringLiteral("DorvaskExport.pdf");
    return name;
}

// The report filter's values, in the order the export filter's values stand in for them.
const QStringList& pdfReportFilterKeys()
{
    static const QStringList keys{
        settingskeys::kReportsBeginDate,       settingskeys::kReportsEndDate,
        settingskeys::kReportsCashFlow,        settingskeys::kReportsClassType,
        settingskeys::kReportsCategory,        settingskeys::kReportsPayee,
        settingskeys::kReportsTransactionType, settingskeys::kReportsClearedType};
    return keys;
}

// Paired by position with pdfReportFilterKeys: entry i here stands in for entry i there. A key
// added to one list needs its partner at the same place in the other; the payee, for example, is
// at index 5 in both.
const QStringList& pdfExportFilterKeys()
{
    static const QStringList keys{
        settingskeys::kExportBeginDate,       settingskeys::kExportEndDate,
        settingskeys::kExportCashFlow,        settingskeys::kExportClassType,
        settingskeys::kExportCategory,        settingskeys::kExportPayee,
        settingskeys::kExportTransactionType, settingskeys::kExportClearedType};
    return keys;
}

// The export filter stands in for the report filter while it lives: the report computations
// read only the report filter. Storing report accounts also stores the future-balance
// selection, so that is kept with the report values, and every value goes back as it was
// stored (an absent one absent again) on every way out. The settings file is not written with
// the borrowed values in it.
class PdfReportFilterExchange
{
public:
    explicit PdfReportFilterExchange(std::shared_ptr<SettingsHandler> settings)
        : m_settings(std::move(settings))
        , m_hold(m_settings.get())
    {
        if (!m_settings)
            return;
        m_keptKeys = pdfReportFilterKeys();
        m_keptKeys.append(settingskeys::kFutureBalanceArray);
        m_kept = m_settings->storedValues(m_keptKeys);

        const QVariantMap exportValues = m_settings->storedValues(pdfExportFilterKeys());
        QVariantMap standIns;
        for (qsizetype i = 0; i < pdfExportFilterKeys().size(); ++i) {
            const auto found = exportValues.constFind(pdfExportFilterKeys().at(i));
            if (found != exportValues.constEnd())
                standIns.insert(pdfReportFilterKeys().at(i), *found);
        }
        m_settings->storeValues(pdfReportFilterKeys(), standIns, true);
    }
    ~PdfReportFilterExchange()
    {
        // The destructor body runs before the members go, so the values are back before m_hold
        // ends. m_settings is declared first and so destroyed last, after the hold that was given
        // its pointer.
        if (m_settings)
            m_settings->storeValues(m_keptKeys, m_kept, true);
    }
    // A copy would put the kept values back a second time, perhaps over a filter changed since.
    PdfReportFilterExchange(const PdfReportFilterExchange&) = delete;
    PdfReportFilterExchange& operator=(const PdfReportFilterExchange&) = delete;

private:
    std::shared_ptr<SettingsHandler> m_settings;
    BaseSettingsHandler::WriteHold m_hold;
    QStringList m_keptKeys;
    QVariantMap m_kept;
};

// Whether the file was written; with no file left when it was not.
bool makePdfFile(DiagramReportItemLogic& logic, int mode)
{
    const QString path = logic.pdfPrintFileName();
    if (path.isEmpty())
        return false;
    const PdfReportLayout layout = logic.pdfLayout(mode);
    // The tests run left to right: a layout without pages is not written at all, and a write that
    // reports success still counts as failed when there is no file at the path.
    const bool written =
        !layout.pages.isEmpty() && writePdfReportLayout(layout, path) && QFileInfo(path).isFile();
    if (!written) {
        qWarning("Error creating PDF");
        // An older report under the name must not go out in place of this one.
        if (QFileInfo(path).isFile())
            QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace

QString DiagramReportItemLogic::pdfPrintFileName() const
{
    // The result is empty without a DatabaseProvider or an account folder, and the callers take
    // that as nothing to write, print or remove.
    const auto* store = dynamic_cast<const DatabaseProvider*>(provider());
    if (store == nullptr)
        return {};
    const QString folder = store->accountPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(pdfFileName());
}

PdfReportLayout DiagramReportItemLogic::pdfLayout(int mode)
{
    return guarded("pdfLayout", PdfReportLayout(), [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return PdfReportLayout();
        PdfReportBuilder builder(store->formatters(), defaultCurrencySymbol());
        return builder.build(pdfReportData(mode));
    });
}

// Lays nothing out and loads no rows: readPdfRowsBySection counts them and leaves the function
// that reads them later. After a cancel the result may hold chart groups but has neither rows nor
// transaction types.
PdfReportData DiagramReportItemLogic::pdfReportData(int mode, const JobProgress* progress)
{
    return guarded("pdfReportData", PdfReportData(), [&] {
        BaseProvider* store = provider();
        const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
        PdfReportData data;
        if (!settings)
            return data;
        data.withCharts = mode != kPdfModeReport;
        // The period in the title follows the mode, while the rows are chosen by the report
        // filter's dates. With charts, the two agree while the export filter is lent to the
        // report, as fileNameExportPdf and printReport arrange.
        data.begin = data.withCharts ? settings->exportBeginDate() : settings->reportsBeginDate();
        data.end = data.withCharts ? settings->exportEndDate() : settings->reportsEndDate();
        if (data.withCharts) {
            const DiagramList groups = dataPlanActual(data.begin, data.end);
            data.incomeGroup = groups.value(0);
            data.expenseGroup = groups.value(1);
        }
        // Reading the rows is the other long part; a cancel meanwhile spares it.
        if (progress != nullptr && progress->isCancelled())
            return data;
        readPdfRowsBySection(data);
        // With no selection stored the list is empty, which the builder takes as all types.
        data.transactionTypes =
            settings->reportsTransactionType().value_or(QList<std::shared_ptr<TransactionType>>());
        return data;
    });
}

void DiagramReportItemLogic::readPdfRowsBySection(PdfReportData& data)
{
    BaseProvider* store = provider();
    const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
    if (!settings || transactionLogic() == nullptr)
        return;
    // The report's rows as its list shows them, taken under the filter in force now: the pages
    // read them later, when the filter may be another.
    const QDateTime begin = settings->reportsBeginDate();
    const QDateTime end = settings->reportsEndDate();
    // Without a usable period the reader stays unset, and the builder's hasRows then looks to
    // data.transactions, which nothing here fills.
    if (!begin.isValid() || !end.isValid() || end < begin)
        return;
    const Condition condition = conditionForReportOnlyRegister(true);
    QByteArray where = " FROM `transactions` WHERE `isDeleted` = 0 AND `date` >= ? AND `date` < ? "
                       "AND `transactionTypePrimaryKey` <> ? AND `transactionTypePrimaryKey` <> ?";
    // The values follow the order of the question marks: begin, end, the two types left out, then
    // the condition's own; the reader adds its section's key last. The end bound is the start of
    // the next day and is excluded: for an end of 31 March at any hour, a row at 23:59:59 that day
    // is in and one at midnight on 1 April is out.
    QList<BoundValue> values{
        pdfWholeSeconds(begin), pdfWholeSeconds(end.date().addDays(1).startOfDay()),
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance),
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment)};
    if (!condition.text.isEmpty()) {
        where += " AND " + condition.text.toUtf8();
        for (const QString& bound : condition.keys)
            values.append(bound);
    }

    // How many rows each section has, for the page breaks before the list and the share done.
    {
        Statement statement =
            store->prepareStatement("SELECT `transactionTypePrimaryKey`, count(*)" + where +
                                    " GROUP BY `transactionTypePrimaryKey`");
        if (!statement || !bindValues(statement, values))
            return;
        QHash<QString, qint64> counts;
        for (int rc = sqlite3_step(statement.get()); rc != SQLITE_DONE;
             rc = sqlite3_step(statement.get())) {
            if (rc != SQLITE_ROW) {
                logMessage(QStringLiteral("The report rows could not be counted: %1")
                               .arg(QString::fromUtf8(sqlite3_errstr(rc))));
                return;
            }
            const auto* key = sqlite3_column_text(statement.get(), 0);
            counts.insert(key != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(key))
                                         : QString(),
                          sqlite3_column_int64(statement.get(), 1));
        }
        // A type with no rows is missing from the grouped result, so value() gives 0 and the
        // builder skips its section. The array position is the type's identifier.
        for (qint32 identifier = 0; identifier < qint32(data.sectionSizes.size()); ++identifier)
            data.sectionSizes.at(std::size_t(identifier)) =
                counts.value(TransactionType::primaryKeyForIndentifier(identifier));
    }

    // The query text and values are copied in, so a later change of filter does not reach the
    // reader. The logic object is held by bare pointer and must outlive it. False means that
    // reading failed; a reader told to stop early still answers true.
    data.readSection = [this, where, values](qint32 identifier,
                                             const PdfReportData::RowPage& page) {
        return guarded("readPdfSection", false, [&] {
            BaseProvider* store = provider();
            TransactionLogic* transactions = transactionLogic();
            if (store == nullptr || transactions == nullptr)
                return false;
            QList<BoundValue> bound = values;
            bound.append(TransactionType::primaryKeyForIndentifier(identifier));
            // Each page starts after the last row of the one before, found by its key (stored
            // date, then row id, the list's own order), which costs the same wherever it lies.
            std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)> lastDate(
                nullptr, &sqlite3_value_free);
            qint64 lastRowId = 0;
            for (;;) {
                QByteArray sql =
                    "SELECT *, `date`, `rowid`" + where + " AND `transactionTypePrimaryKey` = ?";
                // After a last row at date 100 and rowid 7, this takes (100, 6) and (99, 50) but
                // not (100, 8). Without the first test a row at (101, 3), already read, would come
                // back because of its lower rowid.
                if (lastDate)
                    sql += " AND `date` <= ? AND (`date` < ? OR `rowid` < ?)";
                sql += " ORDER BY `date` DESC, `rowid` DESC LIMIT ?";
                Statement statement = store->prepareStatement(sql);
                if (!statement || !bindValues(statement, bound))
                    return false;
                // SQLite counts parameters from 1. With four fixed values, none from the condition
                // and the section's key, bound has 5 entries: the first page puts the limit at 6,
                // a later one the date at 6 and 7, the rowid at 8 and the limit at 9.
                int next = int(bound.size()) + 1;
                if (lastDate) {
                    sqlite3_bind_value(statement.get(), next++, lastDate.get());
                    sqlite3_bind_value(statement.get(), next++, lastDate.get());
                    sqlite3_bind_int64(statement.get(), next++, lastRowId);
                }
                sqlite3_bind_int64(statement.get(), next, kPdfRowPageSize);
                // The date and rowid were selected after the star, so they are the last two
                // columns however many the table has.
                const int keyColumn = sqlite3_column_count(statement.get()) - 2;
                TransactionList rows;
                int stepped = 0;
                for (int rc = sqlite3_step(statement.get()); rc != SQLITE_DONE;
                     rc = sqlite3_step(statement.get())) {
                    if (rc != SQLITE_ROW) {
                        logMessage(QStringLiteral("The report rows could not be read: %1")
                                       .arg(QString::fromUtf8(sqlite3_errstr(rc))));
                        return false;
                    }
                    // A column's value does not survive the next step, so it is copied. The copy
                    // keeps its stored type, so the next query compares it as the table holds it;
                    // reset frees the copy made for the row before.
                    lastDate.reset(
                        sqlite3_value_dup(sqlite3_column_value(statement.get(), keyColumn)));
                    lastRowId = sqlite3_column_int64(statement.get(), keyColumn + 1);
                    // Counted apart from rows, because a row that yields no Transaction is left
                    // out there, and a full page would then look like the last one.
                    ++stepped;
                    // Read for the pages only: the rows stay out of the identity map, so each
                    // page of them is let go before the next one is read.
                    if (auto row = std::dynamic_pointer_cast<Transaction>(
                            transactions->getObjectWithStatement(statement, false)))
                        rows.append(std::move(row));
                }
                if (!rows.isEmpty() && !page(rows))
                    return true;
                // A page short of 500 is the last. A section of exactly 1000 rows takes a third
                // query, which finds nothing and ends here without a call to page.
                if (stepped < kPdfRowPageSize)
                    return true;
                // The copy fails when memory runs out; going on without it would read the first
                // page again, without end.
                if (!lastDate)
                    return false;
            }
        });
    };
}

bool DiagramReportItemLogic::layOutPdfReport(const PdfReportData& data, const PdfPageSink& sink,
                                             JobProgress* progress, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error != nullptr && error->isEmpty())
            *error = reason;
        return false;
    };
    BaseProvider* store = provider();
    if (store == nullptr)
        return fail(QStringLiteral("no open profile"));
    return guarded("layOutPdfReport", false, [&] {
        PdfReportBuilder builder(store->formatters(), defaultCurrencySymbol());
        if (builder.build(data, sink, progress))
            return true;
        // The builder gives the same false for a cancel as for its other stops, so the cancel is
        // asked about first.
        if (progress != nullptr && progress->isCancelled())
            return fail(QStringLiteral("cancelled"));
        return fail(QStringLiteral("a page was refused"));
    });
}

bool DiagramReportItemLogic::writePdfReport(const PdfReportData& data, const QString& path,
                                            JobProgress* progress, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error != nullptr)
            *error = reason;
        return false;
    };
    if (provider() == nullptr || path.isEmpty())
        return fail(QStringLiteral("no open profile"));
    return guarded("writePdfReport", false, [&] {
        PdfReportFileWriter writer(
            path, QSizeF(PdfReportBuilder::kPageWidth, PdfReportBuilder::kPageHeight));
        const PdfPageSink sink = [&](const PdfLayoutPage& page) {
            return (progress == nullptr || !progress->isCancelled()) && writer.addPage(page);
        };
        QString built;
        if (!layOutPdfReport(data, sink, progress, &built)) {
            if (progress != nullptr && progress->isCancelled())
                return fail(QStringLiteral("cancelled"));
            // The writer's own error tells more than the general reason from layOutPdfReport, so
            // it is preferred when there is one.
            return fail(writer.errorString().isEmpty() ? built : writer.errorString());
        }
        if (!writer.finish())
            return fail(writer.errorString());
        return true;
    });
}

// The report filter stays swapped while a copy of the result lives, and dropping the last one puts
// it back. A shared_ptr to void still runs the destructor of the type it was made with.
std::shared_ptr<void> DiagramReportItemLogic::lendExportFilterToReport()
{
    BaseProvider* store = provider();
    return std::make_shared<PdfReportFilterExchange>(store != nullptr ? store->settingsHandler()
                                                                      : nullptr);
}

bool DiagramReportItemLogic::createPdf(int mode)
{
    return makePdfFile(*this, mode);
}

QString DiagramReportItemLogic::fileNameExportPdf(int mode)
{
    BaseProvider* store = provider();
    const QString path = pdfPrintFileName();
    if (path.isEmpty())
        return {};
    PdfReportData data;
    {
        // The exchange ends with this block, before the slow writing starts; the reader in data
        // keeps the dates and condition it was made with.
        const PdfReportFilterExchange exchange(store != nullptr ? store->settingsHandler()
                                                                : nullptr);
        data = pdfReportData(mode);
    }
    QString error;
    if (!writePdfReport(data, path, nullptr, &error)) {
        logMessage(QStringLiteral("Error creating PDF: %1").arg(error));
        // An older report under the name must not go out in place of this one.
        if (QFileInfo(path).isFile())
            QFile::remove(path);
        return {};
    }
    return path;
}

std::optional<PdfPrintJob> DiagramReportItemLogic::printReport(int mode)
{
    Analytics::instance().logEvent(QStringLiteral("PrintReport"));
    auto* store = dynamic_cast<DatabaseProvider*>(provider());
    const std::shared_ptr<DatabaseProvider> profile =
        store != nullptr ? store->weak_from_this().lock() : nullptr;
    const QString path = pdfPrintFileName();
    if (!profile || path.isEmpty())
        return std::nullopt;

    PdfPrintJob job;
    job.pageSize = QSizeF(PdfReportBuilder::kPageWidth, PdfReportBuilder::kPageHeight);
    job.jobName = QStringLiteral("DorvaskExport");
    // A waiting job holds the profile weakly and so does not keep it open. begin takes a strong
    // hold and passes it to the page maker; if the profile has gone by then, the page maker is
    // empty.
    job.filePath = path;
    // The pages go straight to the printer as they are laid out: a file of them first would
    // only double the work of a long report.
    job.begin = [this, weakProfile = std::weak_ptr<DatabaseProvider>(profile),
                 mode]() -> PdfPageMaker {
        std::shared_ptr<DatabaseProvider> held = weakProfile.lock();
        if (!held)
            return {};
        // Lent in begin, since the page maker may run off the main thread. The plain report mode
        // already uses the report filter, and resetting its null pointer later does nothing.
        std::shared_ptr<void> lent = mode == kPdfModeReport ? nullptr : lendExportFilterToReport();
        // mutable, because the run gives lent away. The page maker is good for one run with
        // charts: a second would gather under the user's own report filter.
        return [this, held = std::move(held), lent = std::move(lent),
                mode](const PdfPageSink& sink, JobProgress& progress, QString* error) mutable {
            const PdfReportData data = pdfReportData(mode, &progress);
            // The filters are the main thread's again as soon as the report has read them.
            if (isMainThread())
                lent.reset();
            else
                onMain([lent = std::move(lent)]() mutable { lent.reset(); });
            return layOutPdfReport(data, sink, &progress, error);
        };
    };
    return job;
}

void DiagramReportItemLogic::completePrint()
{
    const QString path = pdfPrintFileName();
    if (!path.isEmpty() && QFileInfo(path).isFile())
        QFile::remove(path);
}

} // namespace dorvask
