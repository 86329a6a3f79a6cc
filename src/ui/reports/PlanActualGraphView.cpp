/*
 * Paints one row per item with a fact and a plan bar on a shared scale, and turns a press on a row
 * into a call to the delegate. setItems works out the scale; the rectangle methods derive their
 * positions from the widget's size, the number of items and that scale, so painting and callers
 * get the same geometry. Painting also stores each row's rectangle in its item, and
 * mousePressEvent tests against those, so a press hits what was last painted.
 */
#include "ui/reports/PlanActualGraphView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QMouseEvent>
#include <QPainter>

namespace dorvask {

namespace {

constexpr double kNaturalGap = 30;
constexpr double kFactBarTop = 30;
constexpr double kPlanBarTop = 56;
constexpr double kPlanNameFontSize = 16.4;
constexpr double kLineFontSize = 50.0 / 3;
constexpr double kPlanMinimumFontSize = 14;
constexpr double kPlanHintFontSize = 12;
constexpr double kPlanPictureSide = 26;

} // namespace

// Deep enough for the white figures written over the bar.
const QColor PlanActualGraphView::kWithinPlanColor(22, 128, 0);
const QColor PlanActualGraphView::kOverPlanColor(224, 0, 0);
const QColor PlanActualGraphView::kPlanColor(0, 96, 242);

PlanActualGraphView::PlanActualGraphView(const QRectF& frame, const ItemList& items,
                                         QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setItems(items);
    m_noDataLabel = UIConfiguration::reportNoDataLabelWithFrame(graphRect());
    m_noDataLabel->setParent(this);
    m_noDataLabel->hide();
}

PlanActualGraphView::~PlanActualGraphView() = default;

// Three rows need 3 × 82 + 4 × 30 = 366; with no rows one gap of 30 remains. In a graph area of
// exactly this height gap() returns 30.
double PlanActualGraphView::height(int rows)
{
    return rows * kRowHeight + (rows + 1) * kNaturalGap;
}

PlanActualGraphView::ItemList PlanActualGraphView::items() const
{
    return m_items;
}

void PlanActualGraphView::setItems(const ItemList& items)
{
    m_items = items;
    QList<double> values;
    // Null entries add nothing to the scale but still count as rows, so the others keep their
    // index.
    for (const auto& item : m_items) {
        if (item)
            values << item->planValue() << item->factValue();
    }
    m_maxValue = reportgraph::scaleMaximum(values);
    // The constructor calls this method before it makes the label, hence the check.
    if (m_noDataLabel)
        m_noDataLabel->setVisible(m_items.isEmpty());
    update();
}

QObject* PlanActualGraphView::delegate() const
{
    return m_delegate;
}

void PlanActualGraphView::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

QRectF PlanActualGraphView::graphRect() const
{
    return reportgraph::graphRect(QRectF(rect()));
}

double PlanActualGraphView::maxValue() const
{
    return m_maxValue;
}

QList<double> PlanActualGraphView::scaleValues() const
{
    return reportgraph::scaleValues(m_maxValue);
}

// Spreads the height left over by the rows evenly above, between and below them: a graph 426 high
// with 3 items gives (426 - 246) / 4 = 45. With no items the divisor is 1. A graph too low for its
// rows gives a negative gap, and the rows overlap: at 200 high it is -11.5.
double PlanActualGraphView::gap() const
{
    const auto n = double(m_items.size());
    return (graphRect().height() - kRowHeight * n) / (n + 1);
}

QRectF PlanActualGraphView::rowRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const QRectF graph = graphRect();
    const double g = gap();
    return {graph.x(), graph.y() + g + index * (g + kRowHeight), graph.width(), kRowHeight};
}

QRectF PlanActualGraphView::factBarRect(int index) const
{
    const QRectF row = rowRect(index);
    // rowRect returns a null rectangle for a bad index, so this test must come before the list
    // access.
    if (row.isNull() || !m_items.at(index))
        return {};
    const double width =
        reportgraph::barWidth(row.width(), m_items.at(index)->factValue(), m_maxValue);
    // In a row of 82 the fact bar takes 30 to 55 and the plan bar 56 to 81, so the two never touch
    // and both stay inside the panel.
    return width > 0 ? QRectF(row.x(), row.y() + kFactBarTop, width, kBarHeight) : QRectF();
}

QRectF PlanActualGraphView::planBarRect(int index) const
{
    const QRectF row = rowRect(index);
    if (row.isNull() || !m_items.at(index))
        return {};
    const double width =
        reportgraph::barWidth(row.width(), m_items.at(index)->planValue(), m_maxValue);
    return width > 0 ? QRectF(row.x(), row.y() + kPlanBarTop, width, kBarHeight) : QRectF();
}

// Meeting the plan exactly counts as within it: fact 100 against plan 100 is green, 101 is red
// unless the item is income. A bad index or a null item gives an invalid colour.
QColor PlanActualGraphView::factBarColor(int index) const
{
    if (index < 0 || index >= m_items.size() || !m_items.at(index))
        return {};
    const DiagramReportItem& item = *m_items.at(index);
    return item.factValue() <= item.planValue() || item.isIncome() ? kWithinPlanColor
                                                                   : kOverPlanColor;
}

QColor PlanActualGraphView::planBarColor()
{
    return kPlanColor;
}

UILabel* PlanActualGraphView::noDataLabel() const
{
    return m_noDataLabel;
}

QStringList PlanActualGraphView::drawnTexts() const
{
    return m_drawnTexts;
}

void PlanActualGraphView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // Starting afresh makes drawnTexts describe the last painting alone. Within a row the panel
    // comes first, then the bars, then the picture and the texts, which would otherwise be
    // covered.
    m_drawnTexts.clear();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF graph = graphRect();
    painter.fillRect(graph, UIConfiguration::reportBackgroundFillColor());
    painter.setPen(UIConfiguration::reportBackgroundStrokeColor());
    painter.drawRect(graph);
    reportgraph::drawGridAndScale(painter, graph, m_maxValue,
                                  UIConfiguration::reportTextLightColor());

    const QString symbol = reportgraph::defaultCurrencySymbol();
    const QString planTitle = Strings::text("PlanTitle");
    const QString factTitle = Strings::text("FactTitle");
    for (int i = 0; i < m_items.size(); ++i) {
        const std::shared_ptr<DiagramReportItem>& item = m_items.at(i);
        if (!item)
            continue;
        const QRectF row = rowRect(i);
        // The row's brown is laid on solid: the white names and figures stand on it, and the
        // light paper showing through left them faint.
        QColor rowFill = UIConfiguration::reportBackgroundFillDarkColor();
        rowFill.setAlphaF(1);
        reportgraph::drawShadowedRect(painter, row, rowFill,
                                      UIConfiguration::reportBackgroundStrokeDarkColor());
        const QRectF fact = factBarRect(i);
        if (!fact.isEmpty())
            reportgraph::drawShadowedBar(painter, fact, factBarColor(i));
        const QRectF plan = planBarRect(i);
        if (!plan.isEmpty())
            reportgraph::drawShadowedBar(painter, plan, kPlanColor);
        // mousePressEvent depends on this rectangle: after a change of items or size, a row can be
        // hit at its new place only once it has been painted there.
        item->setRect(row);
        if (!item->items().isEmpty()) {
            reportgraph::drawDetailHint(painter,
                                        QRectF(row.x(), row.y() + 60, row.width(), graph.height()),
                                        kPlanHintFontSize);
        }
        const bool hasPicture = !item->image().isNull();
        if (hasPicture) {
            painter.drawImage(QRectF(row.x() + 2, row.y() + 2, kPlanPictureSide, kPlanPictureSide),
                              item->image());
        }
        // The name moves 30 to the right to clear the picture, which ends at 2 + 26 = 28.
        const double p = hasPicture ? 30 : 0;
        m_drawnTexts << reportgraph::drawFittedText(
            painter, item->name(), QPointF(row.x() + p, row.y() + 5), row.width(),
            kPlanNameFontSize, kPlanMinimumFontSize, Qt::white);
        m_drawnTexts << reportgraph::drawFittedText(
            painter,
            QStringLiteral("%1: %2").arg(
                planTitle, RoundingMethods::bankingRoundingString(item->planValue(), symbol)),
            QPointF(row.x(), row.y() + kPlanBarTop), row.width(), kLineFontSize,
            kPlanMinimumFontSize, Qt::white);
        m_drawnTexts << reportgraph::drawFittedText(
            painter,
            QStringLiteral("%1: %2").arg(
                factTitle, RoundingMethods::bankingRoundingString(item->factValue(), symbol)),
            QPointF(row.x(), row.y() + kFactBarTop), row.width(), kLineFontSize,
            kPlanMinimumFontSize, Qt::white);
    }
}

// The first item whose rectangle holds the point ends the search, whether or not a delegate hears
// of it.
void PlanActualGraphView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    for (const std::shared_ptr<DiagramReportItem>& item : std::as_const(m_items)) {
        if (!item || !item->rect().contains(point))
            continue;
        // The weak pointer is null once the delegate is gone, and the cast gives null for an
        // object without the interface; in both cases the press is dropped.
        if (auto* delegate = dynamic_cast<PlanActualGraphViewDelegate*>(m_delegate.data()))
            delegate->onItemClick(item);
        return;
    }
}

} // namespace dorvask
