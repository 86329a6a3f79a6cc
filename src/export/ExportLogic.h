#pragma once

#include "reports/PdfReportLayout.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class DiagramReportItemLogic;
class JobProgress;
class SerialQueue;
class WaitProgressFeed;
// How an export ended: the files it wrote and whether it failed or was cancelled.
struct ExportOutcome;
class ReportTransaction;
struct MailAttachment;
struct MailResult;

// Sends the transactions of the export filter out as CSV or QIF files or as the PDF report, by
// mail or into the documents folder for file sharing. Main thread only; each export reads the
// filter afresh and tells the user how it ended. An export that cannot write, read back or move
// one of its files leaves none of the files it wrote, mails nothing and says
// "ExportWriteErrorMessage".
//
// The start…() forms run the same export beside the window: rows are read and files written on
// the open profile's loading queue while the main thread keeps painting; the wait window shows
// the share done and a Cancel button. A cancelled export stops at its next row or page, leaves
// none of its files and says nothing.
class ExportLogic : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTypeCsv = 0;
    static constexpr int kTypeQif = 1;
    static constexpr int kTypePdfReport = 3;
    static constexpr int kMethodFileSharing = 0;
    static constexpr int kMethodMail = 1;
    static constexpr int kMethodPrint = 2;
    static constexpr int kModeExport = 0;
    static constexpr int kModeReport = 1;

    using RowList = QList<std::shared_ptr<ReportTransaction>>;

    explicit ExportLogic(QObject* parent = nullptr);
    ~ExportLogic() override;

    // The screen a mail is asked for from; held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // One export under the stored export filter; true when its files were written and handed
    // over.
    bool exportDataWithType(int type, int method, int mode);
    // The same under the report filter; the export filter is as before afterwards.
    bool exportReportDataWithType(int type, int method, int mode);
    // The same exports beside the window. They answer at once: false, with the user told, when
    // the export could not start (another one runs, no profile is open); `done` then is not
    // called. Otherwise `done` (when given) gets the outcome on the main thread once the user
    // was told, false also when the export was cancelled. The wait window is taken down at the
    // end either way.
    bool startExportWithType(int type, int method, int mode, std::function<void(bool)> done = {});
    bool startExportReportDataWithType(int type, int method, int mode,
                                       std::function<void(bool)> done = {});
    [[nodiscard]] bool isExportRunning() const;
    // The running export stops at its next row or page; nothing without one.
    void cancelExport();

    // The PDF report of the export filter made for printing; nothing when it could not be made.
    [[nodiscard]] std::optional<PdfPrintJob> printReport();

    // Reads, writes and hands over a CSV (0) or QIF (1) export.
    bool loadDataCSVQif(int type, int method);
    [[nodiscard]] QString createCSV(const RowList& rows);
    [[nodiscard]] QString createQIF(const RowList& rows);
    // Writes one file into the documents folder; its path, or empty when it could not be
    // written.
    [[nodiscard]] QString saveString(const QString& text, int type, const QString& fileName);
    // Hands the written files over by the method, as a CSV or QIF export does: file sharing
    // tells the user they are in the folder; a mail attaches each as plain text.
    bool saveFile(const QStringList& paths, int method);

    // What the user hears of a mail handed to the composer: nothing when it went out, where it
    // was saved, or why it failed.
    static void mailComposeController(const MailResult& result);

    // "Dorvask export 2026-12-16 16-44": the moment in a form that sorts by date, reads the same
    // in every language and is a valid file name everywhere.
    [[nodiscard]] static QString exportBaseName(const QDateTime& moment);
    // The base name for an export of that moment that no file of the documents folder uses yet,
    // neither alone nor as a numbered part: a second export in the same minute becomes
    // "… (2)" and never replaces the first.
    [[nodiscard]] static QString freeExportBaseName(const QDateTime& moment,
                                                    const QString& extension);
    // The PDF report of an export at that moment.
    [[nodiscard]] static QString exportPdfFileName(const QDateTime& moment);

signals:
    // A file of the running export was written completely, in order.
    void fileWritten(const QString& path);

protected:
    // Makes the PDF report of the mode; its path, empty when it could not be made.
    [[nodiscard]] virtual QString exportPdfFile(int mode);

private:
    using Finish = std::function<bool(ExportOutcome&)>;

    [[nodiscard]] static DiagramReportItemLogic* reportLogic();
    bool exportPdf(int method, int mode);
    bool startCsvQif(int type, int method, std::function<void(bool)> done);
    bool startPdf(int method, int mode, std::shared_ptr<void> lentFilter,
                  std::function<void(bool)> done);
    // Runs work on the profile's loading queue under a fresh progress shown on the wait window,
    // then finish and done on the main thread.
    bool runBeside(std::function<void(ExportOutcome&, JobProgress&)> work, Finish finish,
                   std::function<void(bool)> done);
    // Hands the written files over by the method, the mail's attachments read already when
    // given.
    bool handOver(ExportOutcome& outcome, int method, const QString& mimeType,
                  const QString& attachmentName);
    // A single attachment may go out under another name than its file's.
    bool mailFiles(const QStringList& paths, const QString& mimeType,
                   const QString& attachmentName = {},
                   std::optional<QList<MailAttachment>> attachments = std::nullopt);
    // Tells the user that the export could not be written, removing what it wrote.
    static void failExport(const QStringList& writtenPaths);
    static void removeFiles(const QStringList& paths);

    QPointer<QObject> m_delegate;
    // While an export runs beside the window.
    std::unique_ptr<WaitProgressFeed> m_feed;
    // Made for the first export beside the window; its tasks hold the open profile, so they let
    // it go on the main thread.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace dorvask
