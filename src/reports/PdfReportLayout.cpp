#include "reports/PdfReportLayout.h"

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
    if (item.lines.isEmpty()) {
        painter.drawText(item.rect, item.flags, item.text);
        return;
    }
    const double blockHeight = double(item.lines.size()) * item.lineHeight;
    double top = item.rect.top();
    if ((item.flags & Qt::AlignVCenter) != 0)
        top += (item.rect.height() - blockHeight) / 2;
    else if ((item.flags & Qt::AlignBottom) != 0)
        top = item.rect.bottom() - blockHeight;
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
    for (const PdfLayoutItem& item : page.items)
        paintPdfLayoutItem(painter, item);
    painter.restore();
}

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

bool writePdfReportLayout(const PdfReportLayout& layout, const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool written = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(72);
        const QPageSize pageSize(layout.pageSize, QPageSize::Point, QString(),
                                 QPageSize::FuzzyMatch);
        writer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        writer.setCreator(QStringLiteral("Dorvask"));
        QPainter painter;
        if (painter.begin(&writer)) {
            written = paintPdfReportLayout(layout, painter, writer);
            written = painter.end() && written;
        }
    }
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace dorvask
