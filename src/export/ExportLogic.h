#pragma once

#include "reports/PdfReportLayout.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace dorvask {

class DiagramReportItemLogic;
class ReportTransaction;
struct MailResult;

// Sends the transactions of the export filter out as CSV or QIF files or as the PDF report, by
// mail or into the documents folder for file sharing. Main thread only; each export reads the
// filter afresh and tells the user how it ended. An export that cannot write, read back or move
// one of its files leaves none of the files it wrote, mails nothing and says
// "ExportWriteErrorMessage".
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
    // The PDF report of the export filter made for printing; nothing when it could not be made.
    [[nodiscard]] std::optional<PdfPrintJob> printReport();

    // Reads, writes and hands over a CSV (0) or QIF (1) export.
    bool loadDataCSVQif(int type, int method);
    [[nodiscard]] QString createCSV(const RowList& rows);
    [[nodiscard]] QString createQIF(const RowList& rows);
    // Writes one file into the documents folder; its path, or empty when it could not be
    // written.
    [[nodiscard]] QString saveString(const QString& text, int type, const QString& fileName);
    // Hands the written files over by the method.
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
    [[nodiscard]] static DiagramReportItemLogic* reportLogic();
    bool exportPdf(int method, int mode);
    // A single attachment may go out under another name than its file's.
    bool mailFiles(const QStringList& paths, const QString& mimeType,
                   const QString& attachmentName = {});
    // Tells the user that the export could not be written, removing what it wrote.
    static void failExport(const QStringList& writtenPaths);

    QPointer<QObject> m_delegate;
};

} // namespace dorvask
