#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPagedPaintDevice;
class QPainter;

namespace dorvask {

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
    QString text;
    Font font = Font::Regular10;
    int flags = 0; // Qt::AlignmentFlag | Qt::TextFlag
    QColor color = Qt::black;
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

// Paints every page on the device, starting a new device page between layout pages. The
// painter is active on the device and already scaled so that one unit is one point. False when
// the device refused a new page.
[[nodiscard]] bool paintPdfReportLayout(const PdfReportLayout& layout, QPainter& painter,
                                        QPagedPaintDevice& device);

// What printing the report needs: the pages, the job's name and the file it was made from,
// which completePrint removes.
struct PdfPrintJob
{
    PdfReportLayout layout;
    QString jobName;
    QString filePath;
};

} // namespace dorvask
