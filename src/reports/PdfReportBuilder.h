#pragma once

#include "reports/PdfReportLayout.h"
#include "reports/ReportItem.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <array>
#include <functional>
#include <memory>

namespace dorvask {

class DiagramReportItem;
class Formatters;
class JobProgress;
class Transaction;
class TransactionType;

// What one report document shows, gathered by the report logic under the filter in force.
struct PdfReportData
{
    QDateTime begin;
    QDateTime end;
    // The export document: the two ring charts come before the list.
    bool withCharts = false;
    std::shared_ptr<DiagramReportItem> incomeGroup;
    std::shared_ptr<DiagramReportItem> expenseGroup;
    // Newest first.
    QList<std::shared_ptr<Transaction>> transactions;
    // When set, the rows are read section by section while the pages are laid out, so that no
    // more than a page of them is held at a time, and `transactions` is not used: the reader
    // hands the rows of one transaction type (by its identifier), newest first, to `page` a page
    // at a time until it answers false; false when they could not be read. sectionSizes holds
    // how many rows each type has.
    using RowPage = std::function<bool(const QList<std::shared_ptr<Transaction>>& rows)>;
    std::function<bool(qint32 identifier, const RowPage& page)> readSection;
    std::array<qint64, 7> sectionSizes{};
    // The filter's transaction types; empty for all of them.
    QList<std::shared_ptr<TransactionType>> transactionTypes;
};

// Lays the report out on US Letter pages in points: the period title, in the export document
// the expense and income rings with their legends, then one table per transaction type with a
// header and a totals row, breaking pages above the lowest line. Every text is measured here,
// once, so the pages paint the same on the file and on a printer.
class PdfReportBuilder
{
public:
    // Amount texts carry the symbol; dates come from the formatters (none: empty dates).
    PdfReportBuilder(std::shared_ptr<Formatters> formatters, QString currencySymbol);
    ~PdfReportBuilder();
    PdfReportBuilder(const PdfReportBuilder&) = delete;
    PdfReportBuilder& operator=(const PdfReportBuilder&) = delete;

    [[nodiscard]] PdfReportLayout build(const PdfReportData& data);

    // The same pages, each handed to the sink as soon as the next one begins (the last one at
    // the end) and then let go, so that a report of thousands of pages never stands in memory
    // whole. The progress, when given, counts the rows laid out of all rows and is asked at
    // every row whether to stop. False when the sink refused a page or the work was cancelled;
    // the sink sees no page after that.
    using PageSink = PdfPageSink;
    [[nodiscard]] bool build(const PdfReportData& data, const PageSink& sink,
                             JobProgress* progress);

    // The sum of the actual values of the items.
    [[nodiscard]] static double getTotal(const ReportItem::ItemList& items);

    static constexpr double kPageWidth = 612;
    static constexpr double kPageHeight = 792;
    // Blocks that would end below it go to a new page.
    static constexpr double kLowestLine = 762;

private:
    // A text as it is broken into lines at a width.
    struct TextBlock
    {
        QStringList lines;
        double width = 0;
        double height = 0;
        double lineHeight = 0;
    };
    struct FontMetrics
    {
        QFont font;
        QFontMetricsF metrics;
        double lineHeight = 0;
    };
    struct Column
    {
        QString header;
        double x = 0;
        double width = 0;
    };

    [[nodiscard]] const FontMetrics& metricsOf(PdfLayoutItem::Font font) const;
    // The text broken into lines at the width, with the size they take; nothing for no text.
    [[nodiscard]] TextBlock sizeString(const QString& text, PdfLayoutItem::Font font, double width,
                                       QTextOption::WrapMode wrap) const;

    void beginPage();
    // Gives the sink the page in hand, when there is one; false once the building is to stop.
    bool handOverPage();
    // Lays the document out into m_layout, or through the sink when one is set.
    void layOut(const PdfReportData& data);
    // Counts a row; false once the building is to stop.
    [[nodiscard]] bool nextRow();
    PdfLayoutItem& addText(const QRectF& rect, const QString& text, const TextBlock& block,
                           PdfLayoutItem::Font font, int flags,
                           const QColor& color = QColor(Qt::black));
    void addLine(const QPointF& from, const QPointF& to, const QColor& color);

    void drawPeriodTitle(const PdfReportData& data);
    // One ring with its title and legend, its top at the given y of the current page; the y on
    // the current page below which the next block may start.
    [[nodiscard]] double drawRect(double top, const ReportItem::ItemList& items, bool isIncome);
    // Whether the document lists any row.
    [[nodiscard]] static bool hasRows(const PdfReportData& data);
    // Every section from y on, in the fixed order of the types; the y below the last one.
    [[nodiscard]] double drawPdfTransactionArray(const PdfReportData& data, double y);
    // Hands a section's rows in order to `row` until it answers false; false when they could not
    // be read.
    using RowWalk =
        std::function<bool(const std::function<bool(const std::shared_ptr<Transaction>&)>& row)>;
    // One section; the height it used (end y minus start y).
    [[nodiscard]] double drawArray(const RowWalk& walk, double y, const QString& title);
    // The column header at y; y below it.
    double drawTitle(double y);
    void drawTitlePart(const QString& text, const QRectF& rect, Qt::Alignment alignment);
    // A new page with the column header when a block of the height does not fit below y: the
    // y to draw the block at.
    [[nodiscard]] double indentIfNeedCurrentY(double y, double height);
    // The same page break; else the y below the block.
    [[nodiscard]] double indentCurrentY(double y, double height);

    [[nodiscard]] QString amountString(double value) const;
    [[nodiscard]] QString dateStringForPdf(const Transaction& transaction) const;
    [[nodiscard]] QString sumStringForPdf(const Transaction& transaction) const;
    [[nodiscard]] static QString cashStringForPdf(const Transaction& transaction);
    [[nodiscard]] static QString categoryStringForPdf(const Transaction& transaction);
    [[nodiscard]] static QString payeeStringForPdf(const Transaction& transaction);
    [[nodiscard]] QString totalString(double total, double secondTotal, bool existTransfer) const;

    std::shared_ptr<Formatters> m_formatters;
    QString m_currencySymbol;
    // Texts are measured as on a 72-dpi page.
    QImage m_measureDevice;
    std::array<std::unique_ptr<FontMetrics>, 4> m_fonts;
    std::array<Column, 7> m_columns;
    PdfReportLayout m_layout;
    const PageSink* m_sink = nullptr;
    JobProgress* m_progress = nullptr;
    bool m_stopped = false;
};

} // namespace dorvask
