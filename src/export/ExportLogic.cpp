#include "export/ExportLogic.h"

#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "logic/TransactionFilter.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "platform/MailComposer.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/ReportTransaction.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>

namespace dorvask {

namespace {

namespace keys = settingskeys;

// The export filter's values and the report filter's, in the order the report's are lent to the
// export.
const QStringList& exportFilterKeys()
{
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
        for (qsizetype i = 0; i < reportFilterKeys().size(); ++i) {
            const auto found = report.constFind(reportFilterKeys().at(i));
            if (found != report.constEnd())
                lent.insert(exportFilterKeys().at(i), found.value());
        }
        // The cleared state is the one export value whose change is announced.
        m_settings->storeValues(exportFilterKeys(), lent, true);
    }
    ~LentExportFilter() { m_settings->storeValues(exportFilterKeys(), m_saved, true); }
    LentExportFilter(const LentExportFilter&) = delete;
    LentExportFilter& operator=(const LentExportFilter&) = delete;

private:
    std::shared_ptr<SettingsHandler> m_settings;
    QVariantMap m_saved;
};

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
QString documentsFilePath(const QString& fileName)
{
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
        fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return {};
    return QDir(DocumentsFolder::path()).filePath(fileName);
}

} // namespace

ExportLogic::ExportLogic(QObject* parent)
    : QObject(parent)
{}

ExportLogic::~ExportLogic() = default;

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
    return QStringLiteral("Dorvask export ") + moment.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
}

QString ExportLogic::freeExportBaseName(const QDateTime& moment, const QString& extension)
{
    const QString stamped = exportBaseName(moment);
    const QDir folder(DocumentsFolder::path());
    const QStringList standing =
        folder.entryList({stamped + QLatin1Char('*')},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto isTaken = [&](const QString& base) {
        const QRegularExpression part(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(base) + QStringLiteral("( [0-9]+)?") +
            QRegularExpression::escape(extension)));
        return std::any_of(standing.cbegin(), standing.cend(),
                           [&part](const QString& name) { return part.match(name).hasMatch(); });
    };
    QString base = stamped;
    for (int copy = 2; isTaken(base); ++copy)
        base = QStringLiteral("%1 (%2)").arg(stamped).arg(copy);
    return base;
}

QString ExportLogic::exportPdfFileName(const QDateTime& moment)
{
    return exportBaseName(moment) + QStringLiteral(".pdf");
}

DiagramReportItemLogic* ExportLogic::reportLogic()
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    return provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
}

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

    const QDateTime moment = Clock::now();
    if (method == kMethodMail)
        return mailFiles({made}, QStringLiteral("application/pdf"), exportPdfFileName(moment));

    const QString pdf = QStringLiteral(".pdf");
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
    showExportAlert("iTunesExportSuccessfull");
    return true;
}

bool ExportLogic::loadDataCSVQif(int type, int method)
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    const std::shared_ptr<SettingsHandler> settings =
        provider ? provider->settingsHandler() : nullptr;
    auto* transactions = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (!settings || transactions == nullptr || reportLogic() == nullptr) {
        failExport({});
        return false;
    }

    TransactionFilter filter;
    filter.classes = {Transaction::Registered, Transaction::Imported};
    filter.from = settings->exportBeginDate();
    filter.to = settings->exportEndDate();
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
    const QString extension = type == kTypeQif ? QStringLiteral(".qif") : QStringLiteral(".csv");
    const QString baseName = freeExportBaseName(Clock::now(), extension);
    QStringList written;
    bool failed = false;
    // The CSV's running balances walk on from one file to the next.
    DiagramReportItemLogic::CsvBalanceCarry carry;

    const bool read = transactions->transactionArrayOfTypes(
        filter, [&](const TransactionLogic::TransactionList& page, bool last, bool error) {
            if (failed)
                return;
            if (error) {
                failed = true;
                return;
            }
            // The empty page that closes a paged export has nothing to write.
            if (last && page.isEmpty() && !written.isEmpty())
                return;
            const QString name =
                last && written.isEmpty()
                    ? baseName
                    : baseName + QLatin1Char(' ') + QString::number(written.size() + 1);
            RowList rows;
            rows.reserve(page.size());
            for (const auto& transaction : page) {
                if (transaction)
                    rows.append(exportRowOf(transaction));
            }
            DiagramReportItemLogic* report = reportLogic();
            const QString text = type == kTypeQif    ? createQIF(rows)
                                 : report != nullptr ? report->createReportCSV(rows, carry)
                                                     : QString();
            const QString path = saveString(text, type, name + extension);
            if (path.isEmpty()) {
                failed = true;
                return;
            }
            written.append(path);
            emit fileWritten(path);
        });

    if (!read || failed) {
        logMessage(QStringLiteral("Export: the %1 export stopped after %2 files")
                       .arg(extension.mid(1))
                       .arg(written.size()));
        failExport(written);
        return false;
    }
    return saveFile(written, method);
}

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

QString ExportLogic::saveString(const QString& text, int type, const QString& fileName)
{
    const QString path = documentsFilePath(stringhelpers::sanitizeFileNameString(fileName));
    if (path.isEmpty() || !DocumentsFolder::ensureExists())
        return {};
    const QFileInfo standing(path);
    // Export names are chosen free; whatever stands under one now is the user's and stays.
    if (standing.exists() || standing.isSymLink()) {
        logMessage(QStringLiteral("Export: %1 is there already and is kept").arg(path));
        return {};
    }

    QByteArray bytes;
    if (type == kTypeCsv) {
        // The byte-order mark is how spreadsheets tell UTF-8 from the locale's code page.
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    }
    bytes += text.toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logMessage(
            QStringLiteral("Export: %1 could not be written: %2").arg(path, file.errorString()));
        return {};
    }
    return path;
}

bool ExportLogic::saveFile(const QStringList& paths, int method)
{
    if (method == kMethodFileSharing) {
        showExportAlert("iTunesExportSuccessfull");
        return true;
    }
    return mailFiles(paths, QStringLiteral("text/plain"));
}

bool ExportLogic::mailFiles(const QStringList& paths, const QString& mimeType,
                            const QString& attachmentName)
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
    message.htmlBody = QStringLiteral("<h3>%1</h3>").arg(message.subject.toHtmlEscaped());
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            logMessage(QStringLiteral("Export: %1 could not be read back: %2")
                           .arg(path, file.errorString()));
            failExport(paths);
            return false;
        }
        message.attachments.append(
            MailAttachment{attachmentName.isEmpty() ? QFileInfo(path).fileName() : attachmentName,
                           mimeType, file.readAll()});
    }
    // The answer needs nothing of this object, which may be gone by then.
    composer->send(message, m_delegate.data(), &ExportLogic::mailComposeController);
    return true;
}

void ExportLogic::mailComposeController(const MailResult& result)
{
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

void ExportLogic::failExport(const QStringList& writtenPaths)
{
    for (const QString& path : writtenPaths) {
        if (QFileInfo(path).isFile() && !QFile::remove(path))
            logMessage(QStringLiteral("Export: %1 could not be removed").arg(path));
    }
    showExportAlert("ExportWriteErrorMessage");
}

} // namespace dorvask
