/*
 * Lays a report out as pages of placed text, lines and filled shapes: a period title, up to two
 * ring charts with legends, then a table for each transaction type that has rows. Text is measured
 * first, and a running y passes from step to step, starting again near the top when a page is
 * opened. Items go to the last page of m_layout, so beginPage must come before drawing. With a
 * sink, a finished page is handed over and dropped as the next begins. A refused page, a cancel or
 * a failed read sets m_stopped, which ends the rows and sections.
 */
#include "reports/PdfReportBuilder.h"

#include "foundation/Formatters.h"
#include "foundation/JobProgress.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"

#include <QLocale>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvask {

namespace {

// The table lies 3 points inside the list on both sides: 33 is 30 + 3 and 546 is 552 - 6. Its
// right edge is therefore 579 and the list's 582, the same 582 that drawRect uses for the legend.
constexpr double kPdfListLeft = 30;
constexpr double kPdfListWidth = 552;
constexpr double kPdfInnerLeft = 33;
constexpr double kPdfInnerWidth = 546;
constexpr double kPdfInnerRight = kPdfInnerLeft + kPdfInnerWidth;
constexpr double kPdfContinuedTop = 30;
// Must stay the sum of kPdfContinuedTop and kPdfHeaderHeight, 30 + 30: the first row under a
// repeated header goes here, and drawArray compares y with it to recognise that row.
constexpr double kPdfRowTopAfterHeader = 60;
constexpr double kPdfMinRowHeight = 30;
constexpr double kPdfHeaderHeight = 30;
constexpr double kPdfSectionBand = 45;
constexpr double kPdfCellInset = 3;
// Room the list needs below the charts before it rather starts on a new page.
constexpr double kPdfListMinRoom = 150;
// Totals this close to zero have no chart.
constexpr double kPdfChartMinTotal = 1.1920928955078125e-07;
constexpr double kPdfLegendRow = 35;
// Taken off both ends of a slice, so neighbours stand 1 degree apart at the outer edge and 1.4 at
// the inner. The inner angle is larger because the radius there is smaller: 0.7 * 0.667 is about
// 0.47 against 0.5, so the gap is nearly even in width.
constexpr double kPdfOuterGap = 0.5 * std::numbers::pi / 180.0;
constexpr double kPdfInnerGap = 0.7 * std::numbers::pi / 180.0;
constexpr double kPdfInnerRadiusShare = 0.667;
// The proportions of the table's columns, on a table 526 points wide.
constexpr std::array<double, 7> kPdfColumnShares{56, 35, 70, 100, 105, 90, 70};
constexpr double kPdfColumnShareBase = 526;
// The sum's index in the shares, in the constructor's headers and in drawArray's cell texts; the
// three must keep the same order.
constexpr qsizetype kPdfAmountColumn = 6;
// Sections are the types with identifiers 0 to 6, drawn in that order.
constexpr qint32 kPdfSectionTypes = 7;

using Font = PdfLayoutItem::Font;

const QColor& pdfDarkGray()
{
    static const QColor color(85, 85, 85);
    return color;
}

const QColor& pdfGrayLine()
{
    static const QColor color(128, 128, 128);
    return color;
}

double pdfDegrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// The ring segment between the angles, clockwise on the page from three o'clock: the outer arc
// from outerStart to outerEnd, then the inner arc back from innerEnd to innerStart.
QPainterPath pdfRingSegment(const QPointF& centre, double outer, double inner, double outerStart,
                            double outerEnd, double innerStart, double innerEnd)
{
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // The path's angles run counter-clockwise on the page, so the page's angles are negated.
    QPainterPath path;
    path.arcMoveTo(outerRect, -pdfDegrees(outerStart));
    path.arcTo(outerRect, -pdfDegrees(outerStart), -pdfDegrees(outerEnd - outerStart));
    // For a slice from 0 to 90 degrees the outer arc runs from three o'clock down to six, and this
    // one starts at six and sweeps back to three. arcTo joins the arcs with a straight side, and
    // closeSubpath draws the other.
    path.arcTo(innerRect, -pdfDegrees(innerEnd), pdfDegrees(innerEnd - innerStart));
    path.closeSubpath();
    return path;
}

// An item that is null or no DiagramReportItem counts as 0, so it can stay in the lists that are
// summed and sorted.
double pdfFactValue(const std::shared_ptr<ReportItem>& item)
{
    const auto* diagram = dynamic_cast<const DiagramReportItem*>(item.get());
    return diagram != nullptr ? diagram->factValue() : 0.0;
}

// A share of 0.125 becomes 12.50%, with the default locale's decimal sign; the sign of a negative
// share is dropped.
QString pdfPercentString(double share)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(std::abs(share) * 100.0, 'f', 2) + QLatin1Char('%');
}

// The expense section uses the same title text as the expense chart; the other types are looked up
// by their number. The temporary Latin-1 bytes live until the call has returned.
QString pdfSectionTitle(qint32 identifier)
{
    if (identifier == TransactionType::Expense)
        return Strings::text("ReportItemOutcome");
    return Strings::text(
        QStringLiteral("TransactionType_%1").arg(identifier).toLatin1().constData());
}

} // namespace

PdfReportBuilder::PdfReportBuilder(std::shared_ptr<Formatters> formatters, QString currencySymbol)
    : m_formatters(std::move(formatters))
    , m_currencySymbol(std::move(currencySymbol))
    , m_measureDevice(1, 1, QImage::Format_ARGB32_Premultiplied)
{
    // 72 dots per inch.
    m_measureDevice.setDotsPerMeterX(2835);
    // 2835 dots per metre times 0.0254 is about 72.01 per inch, so a measured dot is a page point.
    // At another resolution the line breaks would not match the room on the page.
    m_measureDevice.setDotsPerMeterY(2835);
    for (const Font font : {Font::Regular10, Font::Bold10, Font::Regular11, Font::Regular15}) {
        const QFont face = pdfReportFont(font);
        QFontMetricsF metrics(face, &m_measureDevice);
        const double lineHeight = metrics.lineSpacing();
        m_fonts.at(std::size_t(font)) =
            std::make_unique<FontMetrics>(FontMetrics{face, metrics, lineHeight});
    }

    static const std::array<const char*, 7> headers{
        "DateItem",         nullptr,       "PayeeTitle", "CategoryTypeName", "DescriptionCellTitle",
        "CashFlowCellName", "SumCellTitle"};
    // The rounded widths are 58, 36, 73, 104, 109, 93 and 73, which add up to exactly 546. The sum
    // column thus starts at 506 and ends at 579, on kPdfInnerRight. After a change of shares the
    // rounded widths may no longer meet that edge.
    double x = kPdfInnerLeft;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        Column& column = m_columns.at(i);
        column.header =
            headers.at(i) != nullptr ? Strings::text(headers.at(i)) : QStringLiteral("#");
        // std::round takes halves away from zero.
        column.width = std::round(kPdfInnerWidth * kPdfColumnShares.at(i) / kPdfColumnShareBase);
        column.x = x;
        x += column.width;
    }
}

PdfReportBuilder::~PdfReportBuilder() = default;

double PdfReportBuilder::getTotal(const ReportItem::ItemList& items)
{
    double total = 0;
    for (const auto& item : items)
        total += pdfFactValue(item);
    return total;
}

// ---- Measuring -------------------------------------------------------------------------------

const PdfReportBuilder::FontMetrics& PdfReportBuilder::metricsOf(Font font) const
{
    return *m_fonts.at(std::size_t(font));
}

// Breaks the text into the lines that addText will store, and measures them. The block can come
// out wider than asked when a word or an unwrapped line is too long, and callers count on that:
// the legend shortens such a name, and the sum column lets it reach to the left. Empty text gives
// a block without lines.
PdfReportBuilder::TextBlock PdfReportBuilder::sizeString(const QString& text, Font font,
                                                         double width,
                                                         QTextOption::WrapMode wrap) const
{
    TextBlock block;
    if (text.isEmpty())
        return block;
    const FontMetrics& face = metricsOf(font);
    block.lineHeight = face.lineHeight;

    QString normalized = text;
    // The pair must be replaced first; if lone carriage returns went before it, a line end made of
    // both characters would turn into two breaks and add an empty line.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalized.replace(QChar::LineSeparator, QLatin1Char('\n'));
    normalized.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));

    // Most cells are one short line; those need no layout.
    if (!normalized.contains(QLatin1Char('\n'))) {
        const double advance = face.metrics.horizontalAdvance(normalized);
        if (advance <= width) {
            block.lines.append(normalized);
            block.width = advance;
            block.height = face.lineHeight;
            return block;
        }
    }

    QTextOption option;
    option.setWrapMode(wrap);
    const auto paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        // An empty paragraph still takes a line, so a blank line inside a description keeps its
        // height.
        if (paragraph.isEmpty()) {
            block.lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, face.font, &m_measureDevice);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start, length and natural width are read,
            // because setting it is what fills the line with text.
            line.setLineWidth(width);
            // Blanks where a line was broken take no room on the page.
            QString part = paragraph.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            block.lines.append(part);
            block.width = std::max(block.width, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    // Three lines at a line height of 12, for example, make 36, which lifts a table row above its
    // least height of 30.
    block.height = double(block.lines.size()) * face.lineHeight;
    return block;
}

// ---- Layout items ----------------------------------------------------------------------------

void PdfReportBuilder::beginPage()
{
    (void)handOverPage();
    // A page is added even after a stop, because the drawing methods write to pages.last() without
    // asking.
    m_layout.pages.append(PdfLayoutPage());
}

// Gives the sink the finished page and then drops it, so a long report holds one page at a time.
// After a stop the page is dropped without being given out. With no sink the pages stay in
// m_layout for the build that returns them all. The answer is whether to go on.
bool PdfReportBuilder::handOverPage()
{
    if (m_sink == nullptr || m_layout.pages.isEmpty())
        return !m_stopped;
    if (!m_stopped && !(*m_sink)(m_layout.pages.last()))
        m_stopped = true;
    m_layout.pages.clear();
    return !m_stopped;
}

// Called for a row before it is drawn: the list notices a cancel here and moves the progress on.
// It also answers false once a page has been refused, which ends the walk over the rows.
bool PdfReportBuilder::nextRow()
{
    if (m_progress != nullptr) {
        if (m_progress->isCancelled())
            m_stopped = true;
        m_progress->advance();
    }
    return !m_stopped;
}

// The returned reference points into the page's list, so it holds until the next item is added.
// The item keeps the whole text beside the lines to draw, which may have been shortened.
PdfLayoutItem& PdfReportBuilder::addText(const QRectF& rect, const QString& text,
                                         const TextBlock& block, Font font, int flags,
                                         const QColor& color)
{
    PdfLayoutItem item;
    item.kind = PdfLayoutItem::Kind::Text;
    item.rect = rect;
    item.text = text;
    item.font = font;
    item.flags = flags;
    item.color = color;
    item.lines = block.lines;
    item.lineHeight = block.lineHeight;
    auto& items = m_layout.pages.last().items;
    items.append(std::move(item));
    return items.last();
}

void PdfReportBuilder::addLine(const QPointF& from, const QPointF& to, const QColor& color)
{
    PdfLayoutItem item;
    item.kind = PdfLayoutItem::Kind::Line;
    item.line = QLineF(from, to);
    item.rect = QRectF(from, to).normalized();
    item.color = color;
    m_layout.pages.last().items.append(std::move(item));
}

// ---- The document ----------------------------------------------------------------------------

PdfReportLayout PdfReportBuilder::build(const PdfReportData& data)
{
    m_sink = nullptr;
    m_progress = nullptr;
    m_stopped = false;
    layOut(data);
    // Moves the pages out and leaves an empty layout, so the builder can be used again.
    return std::exchange(m_layout, PdfReportLayout());
}

bool PdfReportBuilder::build(const PdfReportData& data, const PageSink& sink, JobProgress* progress)
{
    // The sink belongs to the caller and is sure to exist just for this call, so the pointer is
    // cleared before returning.
    m_sink = &sink;
    m_progress = progress;
    m_stopped = false;
    layOut(data);
    // beginPage hands over a page when the next one starts, so the last page has to be handed over
    // here. The answer is also false when something stopped the layout earlier.
    const bool whole = handOverPage();
    m_sink = nullptr;
    m_progress = nullptr;
    m_layout = PdfReportLayout();
    return whole;
}

void PdfReportBuilder::layOut(const PdfReportData& data)
{
    m_layout = PdfReportLayout();
    m_layout.pageSize = QSizeF(kPageWidth, kPageHeight);
    beginPage();
    drawPeriodTitle(data);

    double y = 60;
    if (data.withCharts) {
        // drawRect leaves 30 points above its own title, so a chart that starts at 30 has its
        // title at 60, below the period title. Without charts the list itself starts at 60.
        y = 30;
        bool incomeType = false;
        bool expenseType = false;
        // Transfers belong to neither chart: with transfers alone chosen, both flags stay false
        // and no ring is drawn. An empty list is different, as it allows both charts.
        for (const auto& type : data.transactionTypes) {
            if (!type || type->identifier() == TransactionType::Transfer)
                continue;
            if (type->isIncome())
                incomeType = true;
            else
                expenseType = true;
        }
        const bool allTypes = data.transactionTypes.isEmpty();
        if ((expenseType || allTypes) && data.expenseGroup) {
            const auto items = data.expenseGroup->items();
            // The size of the total decides, not its sign: a total of 0 leaves the chart out,
            // while -5 still goes to drawRect, which writes the no-data text in place of a ring.
            if (std::abs(getTotal(items)) >= kPdfChartMinTotal)
                y = drawRect(30, items, false);
        }
        if ((incomeType || allTypes) && data.incomeGroup) {
            const auto items = data.incomeGroup->items();
            if (std::abs(getTotal(items)) >= kPdfChartMinTotal) {
                const double half = std::min(kPageWidth, kPageHeight) / 2;
                const double room = half > 35 ? half : 35;
                if (kPageHeight < y + room) {
                    beginPage();
                    // 0 and not 30, since drawRect's own space already puts the chart title at 30.
                    y = 0;
                }
                y = drawRect(y, items, true);
            }
        }
    }

    if (hasRows(data)) {
        if (kPageHeight < y + kPdfListMinRoom) {
            beginPage();
            y = kPdfContinuedTop;
        }
        (void)drawPdfTransactionArray(data, y);
    }
}

void PdfReportBuilder::drawPeriodTitle(const PdfReportData& data)
{
    const QString begin = m_formatters ? m_formatters->longDateNoTimeString(data.begin) : QString();
    const QString end = m_formatters ? m_formatters->longDateNoTimeString(data.end) : QString();
    const QString title = QStringLiteral("%1 - %2").arg(begin, end);
    const TextBlock block = sizeString(title, Font::Regular10, kPageWidth, QTextOption::NoWrap);
    addText(QRectF((kPageWidth - block.width) / 2, 30, block.width, block.height), title, block,
            Font::Regular10, Qt::AlignLeft | Qt::AlignTop);
}

// ---- Charts ----------------------------------------------------------------------------------

double PdfReportBuilder::drawRect(double top, const ReportItem::ItemList& items, bool isIncome)
{
    // Sorts a copy, largest first, and keeps equal amounts in their given order, before
    // sortedArrayByAsc makes the slices from it.
    ReportItem::ItemList ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return pdfFactValue(a) > pdfFactValue(b);
    });
    const auto slices = DiagramReportItemLogic::sortedArrayByAsc(ordered, false);
    // Negative items count in this total but not in shownTotal below. With 80, 40 and -20 the
    // centre reads 100, while the ring stands for 120 and the shares read 66.67% and 33.33%.
    const double total = getTotal(items);

    const double width = kPageWidth;
    const double height = kPageHeight;
    const QString title = Strings::text(isIncome ? "IncomeTitle" : "ReportItemOutcome");
    const TextBlock titleBlock = sizeString(title, Font::Regular15, width, QTextOption::NoWrap);
    addText(QRectF((width - titleBlock.width) / 2, top + 30, titleBlock.width, titleBlock.height),
            title, titleBlock, Font::Regular15, Qt::AlignLeft | Qt::AlignTop);
    // The chart counts what plan versus actual counts, which is more than the list's section of
    // the same name: the caption says so, or the two totals would seem to disagree.
    const QString includes =
        Strings::text(isIncome ? "PdfChartIncomeIncludes" : "PdfChartOutcomeIncludes");
    const TextBlock includesBlock =
        sizeString(includes, Font::Regular10, width - 60, QTextOption::NoWrap);
    addText(QRectF((width - includesBlock.width) / 2, top + 30 + titleBlock.height + 1,
                   includesBlock.width, includesBlock.height),
            includes, includesBlock, Font::Regular10, Qt::AlignLeft | Qt::AlignTop, pdfDarkGray());

    const double radius = std::min(width, height) / 4 - 25;
    const QPointF centre(radius + 30, top + 60 + radius);
    const double ringBottom = top + 60 + 2 * radius;

    if (total <= 0) {
        // More came back than went out: there is no share to draw.
        const QString noData = Strings::text("NoData");
        const TextBlock block = sizeString(noData, Font::Regular15, width, QTextOption::NoWrap);
        addText(QRectF(centre.x() - block.width / 2, centre.y() - block.height / 2, block.width,
                       block.height),
                noData, block, Font::Regular15, Qt::AlignLeft | Qt::AlignTop);
        return ringBottom;
    }

    QList<std::shared_ptr<DiagramReportItem>> shown;
    double shownTotal = 0;
    for (const auto& slice : slices) {
        if (slice && slice->factValue() > 0) {
            shown.append(slice);
            shownTotal += slice->factValue();
        }
    }

    // Shares are of what the ring shows, so the slices close the ring and the shares add up to
    // a whole.
    const double inner = radius * kPdfInnerRadiusShare;
    double start = 0;
    bool withGaps = true;
    for (const auto& slice : shown) {
        const double angle = 2 * std::numbers::pi / shownTotal * slice->factValue();
        // Once a slice spans 1.4 degrees or less, about 0.39% of the ring, it and the slices after
        // it are drawn without gaps. Taking 0.7 degrees off both ends of such a slice would leave
        // nothing of its inner arc or turn it round.
        if (angle <= 2 * kPdfInnerGap)
            withGaps = false;
        const double outerGap = withGaps ? kPdfOuterGap : 0;
        const double innerGap = withGaps ? kPdfInnerGap : 0;
        PdfLayoutItem item;
        item.kind = PdfLayoutItem::Kind::FillPath;
        item.path =
            pdfRingSegment(centre, radius, inner, start + outerGap, start + angle - outerGap,
                           start + innerGap, start + angle - innerGap);
        item.rect = item.path.boundingRect();
        item.color = slice->color();
        item.text = slice->name();
        m_layout.pages.last().items.append(std::move(item));
        start += angle;
    }

    const QString totalTitle = Strings::text("InOutcomeTotalTitle");
    const TextBlock totalTitleBlock =
        sizeString(totalTitle, Font::Regular15, width, QTextOption::NoWrap);
    addText(QRectF(centre.x() - totalTitleBlock.width / 2, centre.y() - 20, totalTitleBlock.width,
                   totalTitleBlock.height),
            totalTitle, totalTitleBlock, Font::Regular15, Qt::AlignLeft | Qt::AlignTop);
    const QString totalText = amountString(total);
    const TextBlock totalBlock = sizeString(totalText, Font::Regular15, width, QTextOption::NoWrap);
    addText(
        QRectF(centre.x() - totalBlock.width / 2, centre.y(), totalBlock.width, totalBlock.height),
        totalText, totalBlock, Font::Regular15, Qt::AlignLeft | Qt::AlignTop);

    const double rowLeft = width / 2 + 60;
    const double textLeft = rowLeft + 35;
    const double textRight = 582;
    double y = top + 60;
    bool continued = false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto& slice = shown.at(i);
        PdfLayoutItem swatch;
        swatch.kind = PdfLayoutItem::Kind::FillRect;
        swatch.rect = QRectF(rowLeft, y + 1, 30, 29);
        swatch.color = slice->color();
        m_layout.pages.last().items.append(std::move(swatch));

        const FontMetrics& face = metricsOf(Font::Regular11);
        const QString name = slice->name();
        TextBlock nameBlock =
            sizeString(name, Font::Regular11, textRight - textLeft, QTextOption::NoWrap);
        // Without wrapping, a long name measures wider than its room. The line drawn is then
        // shortened with an ellipsis and the width set to the room, while the item's text stays
        // the full name.
        if (nameBlock.width > textRight - textLeft) {
            nameBlock.lines = {face.metrics.elidedText(name, Qt::ElideRight, textRight - textLeft)};
            nameBlock.width = textRight - textLeft;
        }
        addText(QRectF(textLeft, y + 2, nameBlock.width, nameBlock.height), name, nameBlock,
                Font::Regular11, Qt::AlignLeft | Qt::AlignTop);

        const QString share = pdfPercentString(slice->factValue() / shownTotal);
        const TextBlock shareBlock = sizeString(share, Font::Regular11, width, QTextOption::NoWrap);
        addText(QRectF(textRight - shareBlock.width, y + 18, shareBlock.width, shareBlock.height),
                share, shareBlock, Font::Regular11, Qt::AlignRight | Qt::AlignTop, pdfDarkGray());

        const QString value = amountString(slice->factValue());
        const TextBlock valueBlock = sizeString(value, Font::Regular11, width, QTextOption::NoWrap);
        addText(QRectF(textLeft, y + 18, valueBlock.width, valueBlock.height), value, valueBlock,
                Font::Regular11, Qt::AlignLeft | Qt::AlignTop, pdfDarkGray());

        y += kPdfLegendRow;
        // Asked after a row and just when another follows, so a legend that ends at the foot of a
        // page opens no empty one. The ring has to be added before this loop, because items go to
        // the last page and a legend may open a new one.
        if (y + kPdfLegendRow > kLowestLine && i + 1 < shown.size()) {
            beginPage();
            y = kPdfContinuedTop;
            continued = true;
        }
    }
    // A legend that went on to a new page ends the block there.
    return continued ? y : std::max(ringBottom, y);
}

// ---- The list --------------------------------------------------------------------------------

bool PdfReportBuilder::hasRows(const PdfReportData& data)
{
    // The section sizes count only when there is a reader to go with them; otherwise the rows held
    // in memory decide.
    if (!data.readSection)
        return !data.transactions.isEmpty();
    return std::any_of(data.sectionSizes.cbegin(), data.sectionSizes.cend(),
                       [](qint64 size) { return size > 0; });
}

double PdfReportBuilder::drawPdfTransactionArray(const PdfReportData& data, double y)
{
    if (data.readSection) {
        if (m_progress != nullptr) {
            qint64 total = 0;
            for (const qint64 size : data.sectionSizes)
                total += std::max<qint64>(size, 0);
            m_progress->setTotal(total);
        }
        for (qint32 identifier = 0; identifier < kPdfSectionTypes && !m_stopped; ++identifier) {
            if (data.sectionSizes.at(std::size_t(identifier)) <= 0)
                continue;
            // Makes the paged reader look like a plain walk over rows. all_of stops at the first
            // row the callback refuses, and that false tells the reader to fetch no more pages. A
            // false from the walk itself means that the rows could not be read.
            const RowWalk walk = [&](const auto& row) {
                return data.readSection(identifier, [&](const auto& rows) {
                    return std::all_of(rows.cbegin(), rows.cend(), row);
                });
            };
            // drawArray returns the change in y, which is negative when the section ends higher up
            // on a later page: from 700 to 120 it gives -580, and y becomes 120.
            y += drawArray(walk, y, pdfSectionTitle(identifier));
        }
        return y;
    }

    std::array<QList<std::shared_ptr<Transaction>>, kPdfSectionTypes> sections;
    for (const auto& row : data.transactions) {
        const auto type = row ? row->transactionType() : nullptr;
        if (!type)
            continue;
        const qint32 identifier = type->identifier();
        // A row with another identifier goes to no section. The progress total below is taken from
        // the sections, so it matches the rows that will be walked.
        if (identifier >= 0 && identifier < kPdfSectionTypes)
            sections.at(std::size_t(identifier)).append(row);
    }
    if (m_progress != nullptr) {
        qint64 total = 0;
        for (const auto& section : sections)
            total += section.size();
        m_progress->setTotal(total);
    }
    for (qint32 identifier = 0; identifier < kPdfSectionTypes && !m_stopped; ++identifier) {
        const auto& rows = sections.at(std::size_t(identifier));
        if (rows.isEmpty())
            continue;
        // Rows in memory cannot fail to be read, so the walk answers true even when cut short; the
        // stop is already noted in m_stopped.
        const RowWalk walk = [&rows](const auto& row) {
            (void)std::all_of(rows.cbegin(), rows.cend(), row);
            return true;
        };
        y += drawArray(walk, y, pdfSectionTitle(identifier));
    }
    return y;
}

// Draws one section: title band, column header, rows and total, and returns how far y moved. The
// sums are built up as the rows go by, because rows from a reader come in pages that are not kept.
// The row callback shares y and the sums by reference, so they are complete once walk returns.
double PdfReportBuilder::drawArray(const RowWalk& walk, double y, const QString& title)
{
    const double start = y;

    // A title that does not fit moves to the new page with its section, so the section's own
    // header is the only one there.
    if (y + kPdfSectionBand > kLowestLine) {
        beginPage();
        y = kPdfContinuedTop;
    }
    const TextBlock titleBlock =
        sizeString(title, Font::Regular15, kPdfListWidth, QTextOption::NoWrap);
    addText(QRectF(kPdfListLeft, y, kPdfListWidth, kPdfSectionBand), title, titleBlock,
            Font::Regular15, Qt::AlignCenter);
    y += kPdfSectionBand;
    y = drawTitle(y);

    double total = 0;
    double secondTotal = 0;
    bool existTransfer = false;
    const Column& amountColumn = m_columns.at(kPdfAmountColumn);
    const auto drawRow = [&](const std::shared_ptr<Transaction>& row) {
        if (!nextRow())
            return false;
        if (!row)
            return true;
        const Transaction& transaction = *row;
        total += transaction.defaultCurrencySum();
        secondTotal += transaction.defaultCurrencySecondSum();
        const auto type = transaction.transactionType();
        if (type && type->identifier() == TransactionType::Transfer)
            existTransfer = true;

        const std::array<QString, 7> texts{
            dateStringForPdf(transaction),  transaction.checkNumber(),
            payeeStringForPdf(transaction), categoryStringForPdf(transaction),
            transaction.description(),      cashStringForPdf(transaction),
            sumStringForPdf(transaction)};
        std::array<TextBlock, 7> blocks;
        double rowHeight = kPdfMinRowHeight;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // The other cells are measured 3 points narrower than their column, which leaves space
            // before the next one. The sum column is the last and uses its full width.
            const bool amount = i == std::size_t(kPdfAmountColumn);
            // Amounts break only between words, so no number is ever cut in two.
            blocks.at(i) = amount ? sizeString(texts.at(i), Font::Regular10, amountColumn.width,
                                               QTextOption::WordWrap)
                                  : sizeString(texts.at(i), Font::Regular10,
                                               m_columns.at(i).width - kPdfCellInset,
                                               QTextOption::WrapAtWordBoundaryOrAnywhere);
            rowHeight = std::max(rowHeight, blocks.at(i).height);
        }

        // The cells are measured first because the height of the tallest decides whether the row
        // still goes on this page; a row is not split between pages.
        y = indentIfNeedCurrentY(y, rowHeight);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TextBlock& block = blocks.at(i);
            if (texts.at(i).isEmpty())
                continue;
            // Centres a lower cell in the row: a block 12 high in a row of 30 starts 9 below the
            // row's top.
            const double cellY = block.height < rowHeight ? y + (rowHeight - block.height) / 2 : y;
            if (i == std::size_t(kPdfAmountColumn)) {
                // Placed from the right edge, so an amount 90 wide starts at 489, left of its
                // column's 506, and does not run past 579.
                addText(QRectF(kPdfInnerRight - block.width, cellY, block.width, block.height),
                        texts.at(i), block, Font::Regular10, Qt::AlignRight | Qt::AlignTop);
            } else {
                const Column& column = m_columns.at(i);
                addText(QRectF(column.x, cellY, column.width - kPdfCellInset, block.height),
                        texts.at(i), block, Font::Regular10, Qt::AlignLeft | Qt::AlignTop);
            }
        }
        // A row right under a repeated header lies at exactly 60 and gets no line, as the header
        // has its own underline. The first row of a section that starts at 60 lies at 60 + 45 + 30
        // = 135 and does get one.
        if (y > kPdfRowTopAfterHeader)
            addLine(QPointF(kPdfInnerLeft, y), QPointF(kPdfInnerRight, y), pdfGrayLine());
        y = indentCurrentY(y, rowHeight);
        return true;
    };
    if (!walk(drawRow)) {
        // Rows that could not be read make no report.
        m_stopped = true;
    }
    if (m_stopped)
        return y - start;

    const QString totalText = totalString(total, secondTotal, existTransfer);
    const TextBlock totalBlock =
        sizeString(totalText, Font::Bold10, amountColumn.width, QTextOption::WordWrap);
    const double rowHeight = std::max(kPdfMinRowHeight, totalBlock.height);
    // The total breaks like a row, so when it moves to a new page the column header is repeated
    // above it.
    y = indentIfNeedCurrentY(y, rowHeight);
    // A total wider than its column reaches to the left, and the label moves with it.
    const double totalX = kPdfInnerRight - totalBlock.width;
    addText(QRectF(totalX, y + (rowHeight - totalBlock.height) / 2, totalBlock.width,
                   totalBlock.height),
            totalText, totalBlock, Font::Bold10, Qt::AlignRight | Qt::AlignTop);
    const QString label = Strings::text("InOutcomeTotalTitle");
    const TextBlock labelBlock =
        sizeString(label, Font::Bold10, kPdfInnerWidth - amountColumn.width,
                   QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The label normally ends at 506 - 3 - 6 = 497. A total 60 wide starts at 519 and leaves it
    // there; one 100 wide starts at 479, so the label ends at 473.
    const double labelRight = std::min(amountColumn.x - kPdfCellInset - 6, totalX - 6);
    addText(QRectF(labelRight - labelBlock.width, y + (rowHeight - labelBlock.height) / 2,
                   labelBlock.width, labelBlock.height),
            label, labelBlock, Font::Bold10, Qt::AlignLeft | Qt::AlignTop);
    addLine(QPointF(kPdfInnerLeft, y), QPointF(kPdfInnerRight, y), QColor(Qt::black));
    y = indentCurrentY(y, rowHeight);
    return y - start;
}

double PdfReportBuilder::drawTitle(double y)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const Column& column = m_columns.at(i);
        const Qt::Alignment alignment =
            i == std::size_t(kPdfAmountColumn) ? Qt::AlignRight : Qt::AlignLeft;
        drawTitlePart(column.header,
                      QRectF(std::round(column.x), y, column.width, kPdfHeaderHeight), alignment);
    }
    return y + kPdfHeaderHeight;
}

void PdfReportBuilder::drawTitlePart(const QString& text, const QRectF& rect,
                                     Qt::Alignment alignment)
{
    TextBlock block = sizeString(text, Font::Bold10, rect.width(), QTextOption::WrapAnywhere);
    // What does not fit the header's height is cut off.
    const qsizetype fitting = std::max<qsizetype>(
        1, qsizetype(std::floor(rect.height() / metricsOf(Font::Bold10).lineHeight)));
    // With a line height of 12, floor(30 / 12) allows two lines; one is kept even when the font is
    // higher than the header.
    if (block.lines.size() > fitting) {
        block.lines = block.lines.mid(0, fitting);
        block.height = double(fitting) * block.lineHeight;
    }
    addText(rect, text, block, Font::Bold10, int(alignment) | Qt::AlignTop);
    const double underline = rect.top() + metricsOf(Font::Bold10).lineHeight;
    // Carries the sum column's underline 3 points on, from 579 to 582, the right edge of the list.
    const double right = rect.right() + ((alignment & Qt::AlignRight) != 0 ? kPdfCellInset : 0);
    addLine(QPointF(rect.left(), underline), QPointF(right, underline), QColor(Qt::black));
}

// Called before drawing. Returns y as it is when the height fits, ending exactly on kLowestLine
// included; otherwise it opens a page, repeats the header at 30 and returns 60.
double PdfReportBuilder::indentIfNeedCurrentY(double y, double height)
{
    if (y + height > kLowestLine) {
        beginPage();
        drawTitle(kPdfContinuedTop);
        return kPdfRowTopAfterHeader;
    }
    return y;
}

// Called after drawing, to move past it. indentIfNeedCurrentY has already made room for the same
// height, so a page is opened here just when the row is too high even for a fresh page.
double PdfReportBuilder::indentCurrentY(double y, double height)
{
    if (y + height > kLowestLine) {
        beginPage();
        drawTitle(kPdfContinuedTop);
        return kPdfRowTopAfterHeader;
    }
    return y + height;
}

// ---- Cell texts ------------------------------------------------------------------------------

QString PdfReportBuilder::amountString(double value) const
{
    return RoundingMethods::bankingRoundingString(value, m_currencySymbol);
}

QString PdfReportBuilder::dateStringForPdf(const Transaction& transaction) const
{
    return m_formatters ? m_formatters->shortDateString(transaction.date()) : QString();
}

// A transfer shows both its sums, as in 100 -> 90. The blanks around the arrow let the column's
// word wrap put the two on separate lines without cutting a number.
QString PdfReportBuilder::sumStringForPdf(const Transaction& transaction) const
{
    QString text = amountString(transaction.defaultCurrencySum());
    const auto type = transaction.transactionType();
    if (type && type->identifier() == TransactionType::Transfer)
        text += QStringLiteral(" -> ") + amountString(transaction.defaultCurrencySecondSum());
    return text;
}

QString PdfReportBuilder::cashStringForPdf(const Transaction& transaction)
{
    const auto account = transaction.cashFlow();
    QString text = account ? account->name() : QString();
    if (const auto second = transaction.secondCashFlow())
        text += QStringLiteral(" -> ") + second->name();
    return text;
}

// The category, the asset and the liability are parted by line breaks, which sizeString keeps, so
// a cell with all three is at least three lines high. A missing one leaves no blank line.
QString PdfReportBuilder::categoryStringForPdf(const Transaction& transaction)
{
    const auto category = transaction.category();
    QString text = category ? category->fullName() : QString();
    for (const auto& account : {transaction.assets(), transaction.liabilities()}) {
        if (!account)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += account->name();
    }
    return text;
}

QString PdfReportBuilder::payeeStringForPdf(const Transaction& transaction)
{
    const auto payee = transaction.payee();
    if (!payee)
        return {};
    // Name and description form one paragraph, so they wrap together within the column.
    return payee->name() + QLatin1Char(' ') + payee->description();
}

// Written the way a transfer's own sum is. One transfer in the section is enough to show the
// second figure, which adds up the second sums of all its rows.
QString PdfReportBuilder::totalString(double total, double secondTotal, bool existTransfer) const
{
    QString text = amountString(total);
    if (existTransfer)
        text += QStringLiteral(" -> ") + amountString(secondTotal);
    return text;
}

} // namespace dorvask
