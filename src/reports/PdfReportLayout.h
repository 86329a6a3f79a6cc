#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPdfWriter;

namespace dorvask {

class JobProgress;

// One mark on a report page, in points from the page's top left corner.
struct PdfLayoutItem
{
    enum class Kind
    {
        Text,     // text drawn into rect with alignment and flags
        Line,     // line stroked with color
        FillRect, // rect filled with color
        FillPath, // path filled with color
    };
    enum class Font
    {
        Regular10,
        Bold10,
        Regular11,
        Regular15,
    };

    Kind kind = Kind::Text;
    QRectF rect;
    QLineF line;
    QPainterPath path;
    // The whole text of a cell or title, as the report states it.
    QString text;
    Font font = Font::Regular10;
    int flags = 0; // Qt::AlignmentFlag | Qt::TextFlag
    QColor color = Qt::black;
    // The text as it was broken into lines when the page was measured, top to bottom. They are
    // painted as they stand, lineHeight apart, as one block placed in rect by the vertical
    // alignment of flags, each line by its horizontal alignment; so a printer whose fonts
    // measure a little differently still breaks them where the file does.
    QStringList lines;
    double lineHeight = 0;
};

struct PdfLayoutPage
{
    QList<PdfLayoutItem> items;
};

// The whole report as it is painted: measured once at 72 dpi, then painted unchanged on the PDF
// file and on a printer, so both show the same pages.
struct PdfReportLayout
{
    QSizeF pageSize{612, 792};
    QList<PdfLayoutPage> pages;
};

// The face a layout font is measured and painted in. Its size is in pixels, so that it scales
// with the painter: one pixel is one point on a painter scaled to points.
[[nodiscard]] QFont pdfReportFont(PdfLayoutItem::Font font);

// Paints one page with the painter, one unit being one point: for previews of the pages.
void paintPdfReportPage(const PdfLayoutPage& page, QPainter& painter);

// Paints every page on the device, starting a new device page between layout pages. The
// painter is active on the device and already scaled so that one unit is one point. False when
// the device refused a new page.
[[nodiscard]] bool paintPdfReportLayout(const PdfReportLayout& layout, QPainter& painter,
                                        QPagedPaintDevice& device);

// Writes the layout as a PDF file of its page size at 72 dpi with no margins, through a
// temporary file that replaces the target only when the whole document was written. False, with
// the target untouched, when it could not be written.
[[nodiscard]] bool writePdfReportLayout(const PdfReportLayout& layout, const QString& path);

// Writes a report into a PDF file page by page, so that no more than one page is held at a
// time: through a temporary file that replaces the target only when finish() succeeds. A writer
// that fails, or goes without finish(), leaves no file and the target as it was. Any one thread
// may use it; it paints with the report's own fonts only.
class PdfReportFileWriter
{
public:
    PdfReportFileWriter(const QString& path, const QSizeF& pageSize);
    ~PdfReportFileWriter();
    PdfReportFileWriter(const PdfReportFileWriter&) = delete;
    PdfReportFileWriter& operator=(const PdfReportFileWriter&) = delete;

    // Paints the page after those before it.
    [[nodiscard]] bool addPage(const PdfLayoutPage& page);
    // Ends the document and puts it in the target's place.
    [[nodiscard]] bool finish();
    // Why it failed, for the log; empty while it is good.
    [[nodiscard]] QString errorString() const;

private:
    void fail(const QString& reason);

    struct Device;
    std::unique_ptr<Device> m_device;
    int m_pages = 0;
    bool m_good = false;
    QString m_error;
};

// Takes one laid-out page; false to stop the layout.
using PdfPageSink = std::function<bool(const PdfLayoutPage& page)>;
// Lays a report out page by page into the sink, on whichever thread calls it, counting its
// steps on the progress and stopping at the next one once the progress is cancelled. False when
// the sink refused a page, the progress was cancelled or the report could not be read (`error`
// then says why, for the log).
using PdfPageMaker =
    std::function<bool(const PdfPageSink& sink, JobProgress& progress, QString* error)>;

// What printing the report needs: how to make its pages, their size, the job's name and the
// file the report logic keeps for the job, which completePrint removes.
struct PdfPrintJob
{
    // Called on the main thread once the user has chosen to print. It reads there what must be
    // read there (the filter in force) and answers the work that lays the pages out beside the
    // window; an empty answer when there is nothing to print.
    std::function<PdfPageMaker()> begin;
    QSizeF pageSize{612, 792};
    QString jobName;
    QString filePath;
};

// A job of pages laid out already.
[[nodiscard]] PdfPrintJob pdfPrintJobOfLayout(PdfReportLayout layout, const QString& jobName,
                                              const QString& filePath = {});

} // namespace dorvask
