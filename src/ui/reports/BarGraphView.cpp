/*
 * Turns a list of report items into rows with horizontal bars and passes a press on a row to the
 * delegate. setItems derives the value bounds, gap and rowRect place the rows, barRect measures
 * one value against the bounds, and paintEvent draws the result. The items are shared objects:
 * painting stores the row rectangle in each, and mousePressEvent finds its target from those
 * rectangles, so hit testing follows the last painting rather than the current layout.
 */
#include "ui/reports/BarGraphView.h"

#include "foundation/RoundingMethods.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kSideMargin = 2;
constexpr double kPictureSide = 30;
constexpr double kNameFontSize = 50.0 / 3;
constexpr double kMinimumFontSize = 13;
constexpr double kHintFontSize = 11;
// The scale in the brown of the other chart captions: a light grey vanishes on the paper.
const QColor kScaleLabelColor(84, 56, 30);

} // namespace

BarGraphView::BarGraphView(const QRectF& frame, const ReportItem::ItemList& items, QWidget* parent)
    : QWidget(parent)
{
    // The geometry has to come first, because graphRect, which frames the no-data label below, is
    // taken from the widget's own rectangle.
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TranslucentBackground);
    // Runs while m_noDataLabel is still null, which is why setItems tests the pointer before it
    // touches the label.
    setItems(items);
    m_noDataLabel = UIConfiguration::reportNoDataLabelWithFrame(graphRect());
    m_noDataLabel->setParent(this);
    m_noDataLabel->hide();
}

BarGraphView::~BarGraphView() = default;

ReportItem::ItemList BarGraphView::items() const
{
    return m_items;
}

void BarGraphView::setItems(const ReportItem::ItemList& items)
{
    m_items = items;
    QList<double> values;
    // A null entry counts as 0 and keeps its place, so the values stay in step with the row
    // indexes.
    for (const auto& item : m_items)
        values.append(item ? item->value() : 0);
    m_maxValue = reportgraph::scaleMaximum(values);
    // Starting from 0 keeps the zero line inside the scale: values 30, -20 and 50 give -20, values
    // 30 and 50 give 0. A NaN fails the comparison in std::min and leaves the minimum as it was.
    m_minValue = 0;
    for (const double value : std::as_const(values))
        m_minValue = std::min(m_minValue, value);
    if (m_noDataLabel)
        m_noDataLabel->setVisible(m_items.isEmpty());
    update();
}

QObject* BarGraphView::delegate() const
{
    return m_delegate;
}

void BarGraphView::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

QRectF BarGraphView::graphRect() const
{
    return reportgraph::graphRect(QRectF(rect()));
}

double BarGraphView::maxValue() const
{
    return m_maxValue;
}

double BarGraphView::minValue() const
{
    return m_minValue;
}

QList<double> BarGraphView::scaleValues() const
{
    return reportgraph::scaleValues(m_minValue, m_maxValue);
}

// n rows have n + 1 gaps, counting those above the first and below the last. A graph 260 high with
// 4 rows gives (260 - 200) / 5 = 12; with 6 rows it gives -40 / 7, and the negative gap makes the
// rows overlap. An empty list divides by 1.
double BarGraphView::gap() const
{
    const auto n = double(m_items.size());
    return (graphRect().height() - kRowHeight * n) / (n + 1);
}

QRectF BarGraphView::rowRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const QRectF graph = graphRect();
    const double g = gap();
    // With a gap of 12, row 1 starts 12 + 62 = 74 below the graph's top.
    return {graph.x() + kSideMargin, graph.y() + g + index * (g + kRowHeight),
            graph.width() - 2 * kSideMargin, kRowHeight};
}

QRectF BarGraphView::barRect(int index) const
{
    const QRectF row = rowRect(index);
    // rowRect returns a null rectangle for an index out of range, so this test must stay ahead of
    // the at() call.
    if (row.isNull() || !m_items.at(index))
        return {};
    const double value = m_items.at(index)->value();
    const double span = m_maxValue - m_minValue;
    // Liabilities or an overdrawn account total below zero; hiding them would make the chart
    // disagree with the totals written beside it.
    if (!(span > 0) || !std::isfinite(value) || value == 0)
        return {};
    // With bounds -50 and 100 and a row 300 wide, zero lies 100 from the left. A value of 100 then
    // covers 100 to 300, and -50 covers 0 to 100.
    const double zero = row.x() + row.width() * -m_minValue / span;
    const double width = row.width() * std::abs(value) / span;
    return {value > 0 ? zero : zero - width, row.y(), width, kRowHeight};
}

UILabel* BarGraphView::noDataLabel() const
{
    return m_noDataLabel;
}

QStringList BarGraphView::drawnTexts() const
{
    return m_drawnTexts;
}

void BarGraphView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    m_drawnTexts.clear();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF graph = graphRect();
    painter.fillRect(graph, UIConfiguration::reportBackgroundFillColor());
    painter.setPen(UIConfiguration::reportBackgroundStrokeColor());
    reportgraph::drawGridAndScale(painter, graph, m_minValue, m_maxValue, kScaleLabelColor);

    const QString symbol = reportgraph::defaultCurrencySymbol();
    for (int i = 0; i < m_items.size(); ++i) {
        const std::shared_ptr<ReportItem>& item = m_items.at(i);
        // Skips the drawing only; the empty slot remains, since rowRect counts by index.
        if (!item)
            continue;
        const QRectF row = rowRect(i);
        const QRectF bar = barRect(i);
        // The white names and values need a dark ground where the bar does not reach: the row
        // gets the solid brown panel of the plan-and-actual graph.
        QColor rowFill = UIConfiguration::reportBackgroundFillDarkColor();
        rowFill.setAlphaF(1);
        reportgraph::drawShadowedRect(painter, row, rowFill,
                                      UIConfiguration::reportBackgroundStrokeDarkColor());
        if (!bar.isEmpty())
            reportgraph::drawShadowedBar(painter, bar, item->color());
        item->setRect(row);
        if (!item->items().isEmpty()) {
            reportgraph::drawDetailHint(
                painter, QRectF(row.x(), row.y() + 35, row.width(), graph.height()), kHintFontSize);
        }
        const bool hasPicture = !item->image().isNull();
        if (hasPicture)
            painter.drawImage(QRectF(row.x(), row.y(), kPictureSide, kPictureSide), item->image());
        // The name clears the 30-point picture by 2, and its width shrinks by the same shift so
        // that it still ends at the row's edge.
        const double p = hasPicture ? 32 : 0;
        const double q = hasPicture ? 5 : 0;
        m_drawnTexts << reportgraph::drawFittedText(
            painter, item->name(), QPointF(row.x() + p, row.y() + q), row.width() - p,
            kNameFontSize, kMinimumFontSize, Qt::white);
        m_drawnTexts << reportgraph::drawFittedText(
            painter, RoundingMethods::bankingRoundingString(item->value(), symbol),
            QPointF(row.x(), row.y() + kNameFontSize + 5 + q), row.width(), kNameFontSize,
            kMinimumFontSize, Qt::white);
    }
}

void BarGraphView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    for (const std::shared_ptr<ReportItem>& item : std::as_const(m_items)) {
        if (!item || !item->rect().contains(point))
            continue;
        // The cast gives null when the delegate is gone or lacks the interface. The press still
        // ends at this row and is not offered to a later, overlapping one.
        if (auto* delegate = dynamic_cast<BarGraphViewDelegate*>(m_delegate.data()))
            delegate->onAssetsLiabilitiesItemClick(item);
        return;
    }
}

} // namespace dorvask
