/*
 * Paints finished report pages with a QPainter and stores them as a PDF file. A page is a list of
 * items whose positions are already settled, so painting decides nothing about layout and the same
 * page code serves every paint device. PdfReportFileWriter takes pages one at a time: construct
 * it, add the pages in order, then call finish, without which the target file is not replaced. Its
 * first failure sticks and makes the later calls return false. A whole layout can also be written
 * in one call or wrapped as a print job that replays its pages into a sink.
 */
#include "reports/PdfReportLayout.h"

#include "foundation/FolderRoom.h"
#include "foundation/JobProgress.h"

#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace dorvask {

namespace {

// Strokes are a point wide on every device, as the page was designed.
constexpr double kPdfStrokeWidth = 1.0;

void paintPdfLayoutText(QPainter& painter, const PdfLayoutItem& item)
{
    painter.setFont(pdfReportFont(item.font));
    painter.setPen(item.color);
    // Without stored lines Qt places the text itself by the item's flags. With them, the breaks
    // and line height measured at layout time are used, so the painting device can't wrap the text
    // differently.
    if (item.lines.isEmpty()) {
        painter.drawText(item.rect, item.flags, item.text);
        return;
    }
    // Two lines of 12 in a rectangle 30 high make a block of 24: centred, the first line starts 3
    // below the top and the second 15 below. A block taller than the rectangle sticks out equally
    // at both ends.
    const double blockHeight = double(item.lines.size()) * item.lineHeight;
    double top = item.rect.top();
    if ((item.flags & Qt::AlignVCenter) != 0)
        top += (item.rect.height() - blockHeight) / 2;
    else if ((item.flags & Qt::AlignBottom) != 0)
        top = item.rect.bottom() - blockHeight;
    // Only the horizontal alignment is kept, since the vertical one is already worked into top and
    // would be applied again inside each line's rectangle.
    const int horizontal = item.flags & int(Qt::AlignHorizontal_Mask);
    for (qsizetype i = 0; i < item.lines.size(); ++i) {
        const QRectF lineRect(item.rect.left(), top + double(i) * item.lineHeight,
                              item.rect.width(), item.lineHeight);
        painter.drawText(lineRect,
                         horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         item.lines.at(i));
    }
}

void paintPdfLayoutItem(QPainter& painter, const PdfLayoutItem& item)
{
    switch (item.kind) {
    case PdfLayoutItem::Kind::Text:
        paintPdfLayoutText(painter, item);
        break;
    case PdfLayoutItem::Kind::Line: {
        QPen pen(item.color);
        pen.setWidthF(kPdfStrokeWidth);
        painter.setPen(pen);
        painter.drawLine(item.line);
        break;
    }
    case PdfLayoutItem::Kind::FillRect:
        painter.fillRect(item.rect, item.color);
        break;
    case PdfLayoutItem::Kind::FillPath:
        painter.fillPath(item.path, item.color);
        break;
    }
}

} // namespace

// Sizes are in pixels, not points, so the device's resolution doesn't change them. Layout and
// painting must both take their fonts from here, or measured widths no longer fit.
QFont pdfReportFont(PdfLayoutItem::Font font)
{
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setStyleHint(QFont::SansSerif);
    // The same advances on the measuring image, the PDF and a printer.
    face.setHintingPreference(QFont::PreferNoHinting);
    switch (font) {
    case PdfLayoutItem::Font::Regular10:
        face.setPixelSize(10);
        break;
    case PdfLayoutItem::Font::Bold10:
        face.setPixelSize(10);
        face.setBold(true);
        break;
    case PdfLayoutItem::Font::Regular11:
        face.setPixelSize(11);
        break;
    case PdfLayoutItem::Font::Regular15:
        face.setPixelSize(15);
        break;
    }
    return face;
}

void paintPdfReportPage(const PdfLayoutPage& page, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // List order is painting order: a later item covers an earlier one, so backgrounds must come
    // before their text.
    for (const PdfLayoutItem& item : page.items)
        paintPdfLayoutItem(painter, item);
    painter.restore();
}

// The painter must already be active on the device, which then stands on its first page; hence a
// new page is asked for only from the second on. An empty layout paints nothing and succeeds.
bool paintPdfReportLayout(const PdfReportLayout& layout, QPainter& painter,
                          QPagedPaintDevice& device)
{
    for (qsizetype page = 0; page < layout.pages.size(); ++page) {
        if (page > 0 && !device.newPage())
            return false;
        paintPdfReportPage(layout.pages.at(page), painter);
    }
    return true;
}

// Member order matters: destruction runs backwards, so the painter goes before the writer it
// paints on, and the writer before the file it writes to.
struct PdfReportFileWriter::Device
{
    explicit Device(const QString& path)
        : file(path)
    {}
    RoomCheckedSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
};

PdfReportFileWriter::PdfReportFileWriter(const QString& path, const QSizeF& pageSize)
    : m_device(std::make_unique<Device>(path))
{
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        fail(QStringLiteral("no file name"));
        return;
    }
    if (!m_device->file.open(QIODevice::WriteOnly)) {
        fail(m_device->file.errorString());
        return;
    }
    m_device->writer = std::make_unique<QPdfWriter>(&m_device->file);
    QPdfWriter& writer = *m_device->writer;
    // At 72 dots per inch one device unit is one point, so layout coordinates need no scaling.
    writer.setResolution(72);
    const QPageSize size(pageSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    // Set before the painter begins, because that opens the first page. Zero margins put the
    // origin at the paper's corner.
    writer.setPageLayout(
        QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setCreator(QStringLiteral("Dorvask"));
    if (!m_device->painter.begin(&writer)) {
        fail(QStringLiteral("the PDF could not be started"));
        return;
    }
    m_good = true;
}

PdfReportFileWriter::~PdfReportFileWriter()
{
    if (m_device->painter.isActive())
        m_device->painter.end();
    // Unfinished: the temporary file goes, the target stays as it was.
    m_device->writer.reset();
    if (m_device->file.isOpen())
        m_device->file.cancelWriting();
}

QString PdfReportFileWriter::errorString() const
{
    return m_error;
}

void PdfReportFileWriter::fail(const QString& reason)
{
    m_good = false;
    // The first reason is kept, as later failures tend to follow from it.
    if (m_error.isEmpty())
        m_error = reason;
}

bool PdfReportFileWriter::addPage(const PdfLayoutPage& page)
{
    if (!m_good)
        return false;
    if (m_pages > 0 && !m_device->writer->newPage()) {
        fail(QStringLiteral("no new page"));
        return false;
    }
    paintPdfReportPage(page, m_device->painter);
    ++m_pages;
    // The page before this one has gone to the file by now: a full disk shows here, long before
    // the last page.
    if (m_device->file.isFull() || m_device->file.error() != QFileDevice::NoError) {
        fail(m_device->file.errorString());
        return false;
    }
    return true;
}

bool PdfReportFileWriter::finish()
{
    if (!m_good)
        return false;
    if (m_pages == 0) {
        fail(QStringLiteral("no page"));
        return false;
    }
    // Ending the painter writes out the rest of the document, so this must come before the commit.
    const bool ended = m_device->painter.end();
    m_device->writer.reset();
    if (!ended) {
        fail(QStringLiteral("the PDF could not be ended"));
        return false;
    }
    if (!m_device->file.commitIfWhole()) {
        fail(m_device->file.errorString());
        return false;
    }
    return true;
}

bool writePdfReportLayout(const PdfReportLayout& layout, const QString& path)
{
    PdfReportFileWriter writer(path, layout.pageSize);
    for (const PdfLayoutPage& page : layout.pages) {
        if (!writer.addPage(page))
            return false;
    }
    return writer.finish();
}

PdfPrintJob pdfPrintJobOfLayout(PdfReportLayout layout, const QString& jobName,
                                const QString& filePath)
{
    PdfPrintJob job;
    job.pageSize = layout.pageSize;
    job.jobName = jobName;
    job.filePath = filePath;
    // The page size is copied out above, before this move. The lambdas share ownership of the
    // layout, so it outlives this call, and each maker starts again from the first page.
    auto pages = std::make_shared<const PdfReportLayout>(std::move(layout));
    job.begin = [pages]() -> PdfPageMaker {
        return [pages](const PdfPageSink& sink, JobProgress& progress, QString* error) {
            progress.setTotal(pages->pages.size());
            for (const PdfLayoutPage& page : pages->pages) {
                // Cancelling is checked before a page is handed over, and progress counts accepted
                // pages only: if the sink refuses the third page, it stands at 2.
                if (progress.isCancelled() || !sink(page)) {
                    if (error != nullptr)
                        *error = QStringLiteral("stopped");
                    return false;
                }
                progress.advance();
            }
            return true;
        };
    };
    return job;
}

} // namespace dorvask
