/*
 * Draws a budget chart of planned bars, a line of actual sums and a callout for the chosen column.
 * A paint pass in drawRect() first derives the value range and slot width, then paints background,
 * bars, line, captions and callout in that order, so later parts lie over earlier ones. planOf()
 * and factOf() supply the figures for the range, bars, line and callout alike. The geometry in
 * m_kSize and the plot rectangles stays behind after a pass, and a tap is matched to a column
 * through it.
 */
#include "ui/reports/UIChartGraphAndLineView.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/UIChartViewButton.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kColumnsNoDataFontSize = 20;
constexpr double kColumnsCalloutFontSize = 14;
constexpr double kColumnsSwatchSide = 15;
constexpr double kColumnsSelectedShadowBlur = 4;
// The plot sits lower than the line chart's to leave room for the caption row above it.
constexpr double kColumnsPlotDrop = 10;
constexpr double kColumnsLabelDrop = 15;

} // namespace

const QColor UIChartGraphAndLineView::kBarTopColor(224, 151, 85);
const QColor UIChartGraphAndLineView::kBarBottomColor(214, 125, 49);
const QColor UIChartGraphAndLineView::kSelectedBarColor(214, 125, 49);
const QColor UIChartGraphAndLineView::kSelectedBarShadowColor(255, 230, 128);
const QColor UIChartGraphAndLineView::kPlanSwatchColor(214, 125, 49);

UIChartGraphAndLineView::UIChartGraphAndLineView(const QRectF& frame, QWidget* parent)
    : ChartLineGraphView(frame, parent)
{
    // Every point sits in the middle of its period's slot, a lone one too.
    m_centresSinglePoint = false;
    // The budget page always shows the large layout; each pass sets it again.
    applyIsiPad(true);
    m_arrowButton->hide();
    m_noDateLabel = new UILabel(Strings::text("NoData"), this);
    m_noDateLabel->setBackgroundColor(QColor());
    m_noDateLabel->setTextColor(UIConfiguration::titleStringColor());
    m_noDateLabel->setShadowColor(UIConfiguration::titleStringShadowColor());
    m_noDateLabel->setAlignment(Qt::AlignCenter);
    m_noDateLabel->setFont(KitDrawing::systemFont(kColumnsNoDataFontSize));
    m_noDateLabel->hide();
    // Called directly because a frameChanged() made while the base class is under construction
    // would not reach this class's override.
    placeNoDataLabel();
}

UIChartGraphAndLineView::~UIChartGraphAndLineView() = default;

void UIChartGraphAndLineView::setNewItemsArray(const ItemList& items)
{
    setItemsArray(items);
    calcInitialPeakValue();
}

int UIChartGraphAndLineView::selectedIndex() const
{
    return m_selectedIndex;
}

void UIChartGraphAndLineView::setSelectedIndex(int index)
{
    // Takes the index as it is, without a range check, a signal or a repaint; the drawing code
    // checks the range and callers ask for the update.
    m_selectedIndex = index;
}

UILabel* UIChartGraphAndLineView::noDateLabel() const
{
    return m_noDateLabel;
}

bool UIChartGraphAndLineView::showsNoData() const
{
    return m_showsNoData;
}

QDateTime UIChartGraphAndLineView::maxFactDate() const
{
    return m_maxFactDate;
}

bool UIChartGraphAndLineView::joinsColumn(int index) const
{
    const auto item = anyReportItemForIndex(index);
    return item && drawLineForItem(*item);
}

QRectF UIChartGraphAndLineView::slotRect(int index) const
{
    if (index < 0 || index >= m_countItem)
        return {};
    const QRectF& border = m_backgroundBorderRect;
    return {border.left() + index * m_kSize, border.top(), m_kSize, border.height()};
}

int UIChartGraphAndLineView::slotIndexAt(double x) const
{
    // Written as a negation so a NaN width is turned away along with zero and negative ones.
    if (!(m_kSize > 0) || !std::isfinite(m_kSize) || !std::isfinite(x))
        return kNotFound;
    // Only the existing slots are visited; a point on a border belongs to neither side.
    for (int k = 0; k < m_countItem; ++k) {
        const double left = m_backgroundBorderRect.left() + k * m_kSize;
        // With the border at 0 and slots 50 wide, x = 75 gives column 1, while x = 50 gives
        // kNotFound.
        if (left < x && x < left + m_kSize)
            return k;
    }
    return kNotFound;
}

double UIChartGraphAndLineView::planOf(int index) const
{
    const auto item = anyReportItemForIndex(index);
    const auto* column = dynamic_cast<const BudgetReportItem*>(item.get());
    return column ? finiteOrZero(column->planSum()) : 0.0;
}

double UIChartGraphAndLineView::factOf(int index) const
{
    const auto item = anyReportItemForIndex(index);
    if (!item)
        return 0.0;
    const auto* column = dynamic_cast<const BudgetReportItem*>(item.get());
    return finiteOrZero(column ? column->factSum() : item->value());
}

double UIChartGraphAndLineView::currentX(int index) const
{
    // Gives the left edge of the slot in the normal layout, and its middle while drawRect() has
    // the plot narrowed for the line. Code that wants the middle outside that stretch adds half of
    // m_kSize.
    return m_backgroundGraphRect.left() + index * m_kSize;
}

QString UIChartGraphAndLineView::signStringForIndex(int index) const
{
    const auto item = anyReportItemForIndex(index);
    const auto formatters = Formatters::openProfileFormatters();
    if (!item || !formatters)
        return {};
    return formatters->stringFromBeginDate(item->date(), item->endDate(), 10);
}

// Derives the range, the no-data state and the last date the line reaches from the columns. It
// runs for new columns and again in each pass, since the clock decides part of the result.
void UIChartGraphAndLineView::calcInitialPeakValue()
{
    // FLT_MIN is the smallest normal positive float, not the most negative one. Starting the
    // maximum there keeps the top of the range just above zero even when all the sums are
    // negative.
    m_totalMax = FLT_MIN;
    m_totalMin = FLT_MAX;
    m_maxFactDate = QDateTime();
    const QDateTime now = Clock::now();
    bool everyColumnEmpty = true;
    const int count = int(m_itemsArray.size());
    for (int i = 0; i < count; ++i) {
        const double fact = factOf(i);
        const double plan = planOf(i);
        m_totalMax = std::max({m_totalMax, fact, plan});
        m_totalMin = std::min({m_totalMin, fact, plan});
        // Each column is looked at on its own: plans of +30 and -30 are data, not nothing.
        if (std::abs(fact) >= kEpsilon || std::abs(plan) >= kEpsilon)
            everyColumnEmpty = false;
        const QDateTime date = m_itemsArray.at(i)->date();
        if (!date.isValid())
            continue;
        const QDateTime latest =
            m_maxFactDate.isValid() ? m_maxFactDate : QDateTime::fromSecsSinceEpoch(0);
        // A column whose date has passed moves the end, which counts on the columns being in date
        // order; a later one does so just when it has a fact. On 15 March, monthly columns bring
        // the end to 1 March, and a fact in May moves it to 1 May. April is then joined too, since
        // drawLineForItem() compares dates, not amounts.
        if (now > date || (date > latest && std::abs(fact) >= kEpsilon))
            m_maxFactDate = date;
    }
    m_showsNoData = everyColumnEmpty;
    if (m_noDateLabel && m_noDateLabel->isHidden() == m_showsNoData)
        m_noDateLabel->setVisible(m_showsNoData);
    m_countItem = count;
    m_countScale = kGridIntervals;
    // Zero is always inside the range, so bars grow from a visible zero line.
    if (m_totalMin < 0) {
        // Sums between -30 and 50 give a total of 80; sums between 10 and 50 take the other
        // branch, with a total of 50 and a minimum of 0.
        m_total = m_totalMax - m_totalMin;
    } else {
        m_total = m_totalMax;
        m_totalMin = 0;
    }
}

QRectF UIChartGraphAndLineView::borderRectForBounds() const
{
    return ChartLineGraphView::borderRectForBounds().translated(0, kColumnsPlotDrop);
}

void UIChartGraphAndLineView::calcPeakValue()
{
    widenFlatRange();
    if (m_totalMin >= 0)
        m_totalMin = 0;
    scaleFromRange();
    layoutPlot();
    // Each period owns a slot of the plot.
    const double width = m_backgroundBorderRect.width();
    // A plot 600 wide with 12 columns has slots of 50. Without columns the whole width is one
    // slot, which avoids dividing by zero.
    m_kSize = m_countItem > 0 ? width / m_countItem : width;
}

bool UIChartGraphAndLineView::drawLineForItem(const DateReportItem& item) const
{
    if (m_showsNoData)
        return false;
    return m_maxFactDate.isValid() && item.date().isValid() && item.date() <= m_maxFactDate;
}

void UIChartGraphAndLineView::drawRect(QPainter& painter)
{
    m_columns = DrawnColumns();
    m_needToDraw = false;
    // The budget page always uses the large layout; setting it here must not ask for a paint.
    applyIsiPad(true);
    // The order matters: calcPeakValue() works on the range and count set here, and the drawing
    // below needs its scale and slot width.
    calcInitialPeakValue();
    calcPeakValue();
    drawBackground(painter);
    drawItemViews(painter, m_countItem, m_backgroundGraphRect);

    // The line runs through the slots' centres: narrow the plot by a slot on each side and
    // shift it left by half a slot, so point i falls in the middle of slot i.
    const QRectF kept = m_backgroundGraphRect;
    // The left edge comes to half a slot in. With the plot at 0 and slots of 50, currentX(2) is
    // now 25 + 100 = 125, the middle of the slot from 100 to 150.
    const QRectF narrowed(kept.left() + m_kSize - m_kSize / 2, kept.top(),
                          kept.width() - 2 * m_kSize, kept.height());
    m_backgroundGraphRect = narrowed;
    m_backgroundBorderRect = narrowed;
    // The line follows each column's fact, the same figure the range and the callout use.
    ItemList factPoints;
    factPoints.reserve(m_itemsArray.size());
    for (int i = 0; i < m_countItem; ++i) {
        const auto& column = m_itemsArray.at(i);
        auto point = std::make_shared<DateReportItem>(column->date(), column->endDate());
        point->setValue(factOf(i));
        point->setIsPast(column->isPast());
        factPoints.append(point);
    }
    drawLine(painter, factPoints, UIConfiguration::reportRedColor(), QColor());
    // Both rectangles go back to the full plot: captions, callout and the next tap count slots
    // from its left edge, and a narrowed one would shift them by half a slot.
    m_backgroundGraphRect = kept;
    m_backgroundBorderRect = kept;

    // Passing kNotFound as today keeps the red caption of the selection; a real index equal to the
    // selection would suppress it.
    drawSigninRect(painter, kept.translated(0, kColumnsLabelDrop), kNotFound, m_selectedIndex);

    // The index is kept when new columns arrive, so it may lie beyond them.
    if (m_selectedIndex >= 0 && m_selectedIndex < m_countItem) {
        const auto item = m_itemsArray.at(m_selectedIndex);
        if (drawLineForItem(*item) || std::abs(planOf(m_selectedIndex)) >= kEpsilon)
            drawBubleAtIndex(painter, m_selectedIndex);
    }
}

void UIChartGraphAndLineView::drawBackground(QPainter& painter)
{
    const QRectF& border = m_backgroundBorderRect;
    painter.save();
    painter.fillRect(border, UIConfiguration::reportBackgroundFillColor());
    QPen pen(UIConfiguration::reportBackgroundStrokeColor());
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(border);
    m_pass.frame = border;
    for (int i = 0; i < m_countScale; ++i) {
        const double y = border.top() + i * border.height() / m_countScale;
        painter.drawLine(QPointF(border.left(), y), QPointF(border.right(), y));
    }
    m_pass.gridLines = m_countScale;
    QPen tick(UIConfiguration::reportTextLightColor());
    tick.setWidthF(0.9);
    painter.setPen(tick);
    for (int i = 0; i < m_countItem; ++i) {
        const double x = currentX(i) + m_kSize / 2;
        painter.drawLine(QPointF(x, border.bottom() - 1.5), QPointF(x, border.bottom() + 1.5));
    }
    m_pass.ticks = m_countItem;
    painter.restore();
}

void UIChartGraphAndLineView::drawItemViews(QPainter& painter, int count, const QRectF& rect)
{
    if (count <= 0)
        return;
    // Two units are kept free at either end of the plot, so a bar's slot is slightly narrower than
    // m_kSize: (600 - 4) / 12 is about 49.7 instead of 50.
    const double slot = (rect.width() - 4) / count;
    for (int i = 0; i < count; ++i) {
        const double plan = planOf(i);
        QRectF bar = KitDrawing::inset(
            QRectF(rect.left() + 2 + slot * i, rect.top(), slot, rect.height()), 2, 5);
        // The bar spans from the plan to the zero line. For a plan of 30 its top is at the height
        // of 30 and it ends at zero; for -30 it starts at zero and reaches down to -30.
        const double top = currentY(std::max(plan, 0.0));
        const double height = std::abs(top - currentY(std::min(plan, 0.0)));
        bar = QRectF(bar.left(), top, std::max(0.0, bar.width()), height);
        // Recorded before the empty test, so entry i in the list is column i even when nothing is
        // painted.
        m_columns.bars.append(bar);
        if (bar.isEmpty())
            continue;
        if (i == m_selectedIndex) {
            KitDrawing::drawWithShadow(painter, bar.adjusted(-8, -8, 8, 8), QPointF(0, 0),
                                       kColumnsSelectedShadowBlur, kSelectedBarShadowColor,
                                       [&bar](QPainter& p) { p.fillRect(bar, kSelectedBarColor); });
        } else {
            QLinearGradient gradient(bar.topLeft(), bar.bottomRight());
            gradient.setColorAt(0, kBarTopColor);
            gradient.setColorAt(1, kBarBottomColor);
            gradient.setSpread(QGradient::PadSpread);
            painter.save();
            painter.setClipRect(bar);
            painter.fillRect(bar, gradient);
            painter.restore();
        }
    }
}

void UIChartGraphAndLineView::drawSigninRect(QPainter& painter, const QRectF& rect, int today,
                                             int select)
{
    painter.save();
    painter.setFont(m_smallTextFont);
    painter.setPen(UIConfiguration::reportTextUIColor());
    const QFontMetricsF metrics(m_smallTextFont);

    if (m_countItem > 0)
        drawValueLabels(painter, rect);

    if (!m_currencySymbol.isEmpty()) {
        const double w = metrics.horizontalAdvance(m_currencySymbol);
        const QRectF where(m_backgroundBorderRect.left() + std::round(m_sideIndent - w / 2) - 7, 14,
                           w + 1, metrics.height());
        painter.drawText(where, Qt::AlignLeft | Qt::AlignTop, m_currencySymbol);
        m_pass.currencySymbol = m_currencySymbol;
        m_pass.currencySymbolRect = where;
    }

    QRectF selected;
    if (select >= 0 && select < m_countItem && select != today) {
        // Placed before the months, because a month that comes too close to it gives way.
        selected = rectBottomSignForIndex(select);
        if (!selected.isNull()) {
            selected.translate(m_kSize / 2, -5);
            const QString text = signStringForIndex(select);
            painter.setPen(UIConfiguration::reportRedColor());
            painter.drawText(selected, Qt::AlignLeft | Qt::AlignTop, text);
            m_columns.selectedCaption = selected;
            m_columns.selectedCaptionText = text;
        }
    }

    painter.setPen(UIConfiguration::reportTextUIColor());
    const QStringList months = Formatters::shortMonthArray();
    const double graphWidth = m_backgroundGraphRect.width();
    // The months share the plot evenly, whatever the number of columns. With a width of 600 and 12
    // months a share is 50, and January is centred 50 - 25 = 25 from the left.
    const double share = months.isEmpty() ? 0.0 : graphWidth / months.size();
    double previousEnd = 0;
    for (int k = 0; k < months.size(); ++k) {
        const QString& month = months.at(k);
        const double w = metrics.horizontalAdvance(month);
        const double centre = m_backgroundGraphRect.left() + share * (k + 1) - share / 2;
        const QRectF where(centre - w / 2, m_markerCentre.y() - 5, w, metrics.height());
        // A month within 5 units of the red caption is dropped, and the end moves to that
        // caption's right edge so the next month cannot run into it either.
        if (!selected.isNull() && where.intersects(selected.adjusted(-5, 0, 5, 0))) {
            previousEnd = selected.right();
            continue;
        }
        const QRectF drawn =
            drawDateValueString(painter, month, where, m_smallTextFont, previousEnd);
        if (!drawn.isNull()) {
            previousEnd = drawn.right();
            m_columns.monthCaptions.append(k);
        }
    }
    painter.restore();
}

QRectF UIChartGraphAndLineView::drawDateValueString(QPainter& painter, const QString& text,
                                                    const QRectF& rect, const QFont& font,
                                                    double previousEndPoint)
{
    // The text is pushed inside the widget first, because the shift can bring it into the previous
    // caption. Text wider than the widget ends up at a negative x: 50 in a width of 40 gives -10,
    // which is less than the initial end of 0, so it is left out.
    double x = std::max(rect.x(), 0.0);
    if (x + rect.width() > width())
        x = width() - rect.width();
    if (previousEndPoint > x)
        return {};
    const QRectF where(x, rect.y(), rect.width(), rect.height());
    painter.save();
    painter.setFont(font);
    painter.drawText(where, Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
    return where;
}

void UIChartGraphAndLineView::drawBubleAtIndex(QPainter& painter, int index)
{
    // The tail is placed by m_selectedIndex further on, so the index given here has to be the
    // selected one.
    const double fact = factOf(index);
    drawBubleFactString(painter, Strings::text("FactTitle") + QStringLiteral(": "),
                        Strings::text("PlanTitle") + QStringLiteral(": "), fact, planOf(index),
                        std::abs(fact) >= kEpsilon);
}

void UIChartGraphAndLineView::drawBubleFactString(QPainter& painter, const QString& factString,
                                                  const QString& planString, double factValue,
                                                  double planValue, bool hasFact)
{
    const QString factAmount = RoundingMethods::bankingRoundingString(factValue, m_currencySymbol);
    const QString planAmount = RoundingMethods::bankingRoundingString(planValue, m_currencySymbol);
    m_textFont = KitDrawing::boldSystemFont(kColumnsCalloutFontSize);
    const QFontMetricsF metrics(m_textFont);
    const double factWidth = hasFact ? metrics.horizontalAdvance(factString + factAmount) : 0.0;
    const double w = std::max(factWidth, metrics.horizontalAdvance(planString + planAmount));
    const double line = metrics.height();
    const double h = hasFact ? 2 * line : line;

    // The tail points at the line's point when there is a fact, otherwise at the end of the plan
    // bar.
    const QPointF tail(currentX(m_selectedIndex) + m_kSize / 2,
                       currentY(hasFact ? factValue : planValue));
    // The extra 65 holds the swatch and margins, as text starts 30 in from the left. Text 120 wide
    // makes a box 185 wide, centred 15 below the tail before checkBorder() has its say.
    QRectF r(tail.x() - (w + 65) / 2, tail.y() + 15, w + 65, h + 20);
    r = checkBorder(r, tail, int(kCalloutIndent));
    if (m_isMoved)
        m_upPoint.setY(tail.y());
    const QPointF arrow(tail.x(), std::round(tail.y()));
    drawBuble(painter, r, arrow, kCalloutRadius, kCalloutTail, true);
    m_pass.callout = r;
    m_pass.calloutTail = arrow;
    m_columns.calloutHasFact = hasFact;

    painter.save();
    painter.setFont(m_textFont);
    const double swatchX = r.left() + 10;
    const double textX = r.left() + 30;
    const double firstLine = r.top() + 10;
    const auto drawAmountLine = [&](double y, const QString& caption, const QString& amount) {
        painter.setPen(UIConfiguration::reportTextUIColor());
        const double captionWidth = metrics.horizontalAdvance(caption);
        painter.drawText(QRectF(textX, y, captionWidth + 1, line), Qt::AlignLeft | Qt::AlignTop,
                         caption);
        painter.drawText(
            QRectF(textX + captionWidth, y, metrics.horizontalAdvance(amount) + 1, line),
            Qt::AlignLeft | Qt::AlignTop, amount);
        m_pass.calloutTexts.append(caption + amount);
    };
    if (hasFact) {
        painter.fillRect(QRectF(swatchX, firstLine, kColumnsSwatchSide, kColumnsSwatchSide),
                         UIConfiguration::reportRedColor());
        painter.fillRect(QRectF(swatchX, firstLine + 20, kColumnsSwatchSide, kColumnsSwatchSide),
                         kPlanSwatchColor);
        drawAmountLine(firstLine, factString, factAmount);
        drawAmountLine(firstLine + line, planString, planAmount);
    } else {
        painter.fillRect(QRectF(swatchX, firstLine + 2, kColumnsSwatchSide, kColumnsSwatchSide),
                         kPlanSwatchColor);
        drawAmountLine(firstLine, planString, planAmount);
    }
    painter.restore();
}

void UIChartGraphAndLineView::placeNoDataLabel()
{
    const QFontMetricsF metrics(KitDrawing::systemFont(kColumnsNoDataFontSize));
    const double w = std::ceil(metrics.horizontalAdvance(m_noDateLabel->text()));
    const double h = std::ceil(metrics.height());
    // Centred, then moved 5 right and 14 up. The result depends on the widget's size, so
    // frameChanged() repeats it.
    m_noDateLabel->setFrame(QRectF(width() / 2.0 - w / 2 + 5, height() / 2.0 - h / 2 - 14, w, h));
}

void UIChartGraphAndLineView::frameChanged()
{
    ChartLineGraphView::frameChanged();
    placeNoDataLabel();
}

void UIChartGraphAndLineView::mouseReleaseEvent(QMouseEvent* event)
{
    ChartLineGraphView::mouseReleaseEvent(event);
    // Uses the slots of the last pass, which are the ones on screen.
    const int index = slotIndexAt(event->position().x());
    if (index != kNotFound && index != m_selectedIndex) {
        m_selectedIndex = index;
        emit selectedIndexChanged(index);
    }
    update();
}

} // namespace dorvask
