#include "ui/reports/CashFlowHistogramReportView.h"

#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/reports/CashFlowGraphReportInfoView.h"
#include "ui/reports/ChartLineGraphView.h"
#include "ui/reports/UIChartViewButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace dorvask {

namespace {

const QSizeF kHistogramMarkerSize(40, 30);
// The marker's first place, left of the first column until the page puts it on one.
constexpr double kHistogramMarkerStartX = 34;
// Where a column's centre lies right of the view's left edge, less one bar width.
constexpr double kHistogramCentreOffset = 24;
// The marker follows a drag only this far inside the view's left and right edges.
constexpr double kHistogramDragLeft = 30;
constexpr double kHistogramDragRight = 20;
constexpr double kHistogramTopMargin = 25;
constexpr double kHistogramSideMargin = 10;
constexpr double kHistogramHeightLess = 70;
// The marker stands this far above the view's bottom.
constexpr double kHistogramMarkerLift = 30;
const QPointF kHistogramShadowOffset(5, 5);
constexpr double kHistogramShadowBlur = 3;
// The zero line's label follows the top and the bottom ones.
constexpr qsizetype kZeroLabelIndex = 2;
// Far beyond any screen, so a coordinate can always be held in an int.
constexpr double kHistogramCoordinateLimit = 1.0e6;

double histogramSum(double value)
{
    return ChartLineGraphView::finiteOrZero(value);
}

QColor histogramBarColor(QColor color)
{
    color.setAlphaF(0.75);
    return color;
}

int histogramWhole(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(value, -kHistogramCoordinateLimit, kHistogramCoordinateLimit));
}

} // namespace

CashFlowHistogramReportView::CashFlowHistogramReportView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!frame.isNull())
        setGeometry(frame.toRect());
    m_arrowButton =
        new UIChartViewButton(QRectF(QPointF(20, height() - 45), kHistogramMarkerSize), this);
    m_arrowButton->setChartViewButtonStyle(UIChartViewButton::kStyleMarker);
    // The histogram follows the finger itself; the marker only shows where it is.
    m_arrowButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMarkerCentre(QPointF(kHistogramMarkerStartX, height() - kHistogramMarkerLift));
    layoutHistogram();
}

CashFlowHistogramReportView::~CashFlowHistogramReportView() = default;

void CashFlowHistogramReportView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A hidden view hears of its new size only when shown; its layout must fit it now.
    setMarkerCentre(QPointF(m_arrowButtonCenter.x(), height() - kHistogramMarkerLift));
    layoutHistogram();
}

QRectF CashFlowHistogramReportView::frame() const
{
    return QRectF(geometry());
}

void CashFlowHistogramReportView::setItems(const QList<BudgetReportItem>& items)
{
    m_items = items;
    layoutHistogram();
}

QObject* CashFlowHistogramReportView::delegate() const
{
    return m_delegate;
}

void CashFlowHistogramReportView::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

void CashFlowHistogramReportView::setKSize(int size)
{
    size = std::max(1, size);
    if (size == m_kSize)
        return;
    m_kSize = size;
    layoutHistogram();
}

void CashFlowHistogramReportView::setSpace(int space)
{
    m_space = std::max(0, space);
}

int CashFlowHistogramReportView::columnSpaceFor(double plotX, double plotWidth) const
{
    const auto n = double(m_items.size());
    // One column (or none) has no gap to share out.
    if (n < 2)
        return 0;
    const double space = std::floor((plotWidth - plotX - 2 * m_kSize * n - 8) / (n - 1));
    return space > 0 ? histogramWhole(space) : 0;
}

double CashFlowHistogramReportView::columnPitch() const
{
    return m_space + 2.0 * m_kSize;
}

double CashFlowHistogramReportView::columnX(int index) const
{
    return m_plotRect.x() + kFirstColumnIndent + index * columnPitch();
}

double CashFlowHistogramReportView::columnCentre(int index) const
{
    return kHistogramCentreOffset + m_kSize + index * columnPitch();
}

void CashFlowHistogramReportView::moveToItemAtIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    const QRectF f = frame();
    m_space = columnSpaceFor(f.x() + kHistogramSideMargin, f.width() - 2 * kHistogramSideMargin);
    setMarkerCentre(QPointF(columnCentre(index), m_arrowButtonCenter.y()));
    update();
}

int CashFlowHistogramReportView::selectedIndex() const
{
    const int count = int(m_items.size());
    const double x = m_arrowButtonCenter.x();
    const int pitch = histogramWhole(columnPitch());
    const int offset = histogramWhole(x) - histogramWhole(kHistogramCentreOffset) - m_kSize;
    // Between two column centres no column is chosen.
    if (pitch <= 0 || offset < 0 || offset % pitch != 0)
        return count;
    const int index = offset / pitch;
    return index < count ? index : count;
}

std::optional<BudgetReportItem>
CashFlowHistogramReportView::getItemAtPoint(const QPointF& point) const
{
    const double pitch = columnPitch();
    if (pitch <= 0)
        return std::nullopt;
    const double column = std::trunc((point.x() - kHistogramCentreOffset - m_kSize) / pitch);
    if (!std::isfinite(column) || column < 0 || column >= double(m_items.size()))
        return std::nullopt;
    return m_items.at(qsizetype(column));
}

std::optional<BudgetReportItem> CashFlowHistogramReportView::getSelectedItem() const
{
    return getItemAtPoint(m_arrowButtonCenter);
}

double CashFlowHistogramReportView::pointToGo(double x) const
{
    const int pitch = histogramWhole(columnPitch());
    if (pitch <= 0)
        return x;
    const int along = histogramWhole(std::trunc(x - kHistogramCentreOffset - m_kSize - m_space));
    // The remainder keeps the sign of along, so a point left of the first centre snaps to it.
    const int rest = along % pitch;
    double snapped = along - rest + m_kSize + kHistogramCentreOffset;
    if (rest > m_kSize)
        snapped += pitch;
    return snapped;
}

const Formatters& CashFlowHistogramReportView::dateFormatter() const
{
    if (!m_dateFormatter)
        m_dateFormatter = std::make_unique<Formatters>();
    return *m_dateFormatter;
}

QString CashFlowHistogramReportView::itemDate(const BudgetReportItem& item) const
{
    const auto shortDate = [&] { return dateFormatter().shortDateString(item.date()); };
    if (m_items.size() < 2)
        return shortDate();
    const int m0 = m_items.at(0).date().date().month();
    const int m1 = m_items.at(1).date().date().month();
    bool monthly = false;
    if (m_items.size() >= 3) {
        const int m2 = m_items.at(2).date().date().month();
        monthly = m0 != m1 && m2 != m1;
    } else {
        monthly = m0 != m1;
    }
    const QDate date = item.date().date();
    if (!monthly || !date.isValid())
        return shortDate();
    const QStringList months = Formatters::monthsArray();
    const int month = date.month();
    if (month < 1 || month > months.size())
        return shortDate();
    return QStringLiteral("%1,%2").arg(months.at(month - 1), QString::number(date.year()));
}

void CashFlowHistogramReportView::refresh()
{
    if (!m_needToDraw)
        return;
    m_needToDraw = false;
    repaint();
}

void CashFlowHistogramReportView::setMarkerCentre(const QPointF& centre)
{
    m_arrowButtonCenter = centre;
    if (m_arrowButton) {
        const QRectF frame(
            centre - QPointF(kHistogramMarkerSize.width() / 2, kHistogramMarkerSize.height() / 2),
            kHistogramMarkerSize);
        if (m_arrowButton->frame() != frame)
            m_arrowButton->setFrame(frame);
    }
}

QRect CashFlowHistogramReportView::markerBand() const
{
    double half = std::max(double(m_kSize), kHistogramMarkerSize.width() / 2);
    const int selected = selectedIndex();
    if (selected >= 0 && selected < m_items.size()) {
        const QFontMetricsF metrics(KitDrawing::boldSystemFont(11));
        half = std::max(half, metrics.horizontalAdvance(itemDate(m_items.at(selected))) / 2);
    }
    // A few points more for the antialiased edges of the bracket and the text.
    half += 4;
    return QRectF(m_arrowButtonCenter.x() - half, 0, 2 * half, height()).toAlignedRect();
}

void CashFlowHistogramReportView::layoutHistogram()
{
    const QRectF bounds = rect();
    m_maxPlan = m_minPlan = m_maxFact = m_minFact = 0;
    // Expenses count downwards.
    for (const BudgetReportItem& item : std::as_const(m_items)) {
        const double planIncome = histogramSum(item.planIncomeSum());
        const double planOutcome = -histogramSum(item.planOutcomeSum());
        const double factIncome = histogramSum(item.factIncomeSum());
        const double factOutcome = -histogramSum(item.factOutcomeSum());
        m_maxPlan = std::max({m_maxPlan, planIncome, planOutcome});
        m_minPlan = std::min({m_minPlan, planIncome, planOutcome});
        m_maxFact = std::max({m_maxFact, factIncome, factOutcome});
        m_minFact = std::min({m_minFact, factIncome, factOutcome});
    }
    // A tenth of headroom beyond the largest bars.
    for (double* value : {&m_maxPlan, &m_minPlan, &m_maxFact, &m_minFact})
        *value += 0.1 * *value;
    const double lo = std::min(m_minPlan, m_minFact);
    const double hi = std::max(m_maxPlan, m_maxFact);

    double step = 0;
    if (lo == 0) {
        step = hi / kGridIntervals;
    } else if (hi == 0) {
        step = -lo / kGridIntervals;
    } else {
        // Where the intervals climbing from the bottom overshoot zero, the grid grows by that
        // overshoot shared among them.
        const double first = (hi - lo) / kGridIntervals;
        const double climb = std::max(1.0, std::ceil(-lo / first));
        const double overshoot = lo + climb * first;
        step = (hi - lo + overshoot / climb) / kGridIntervals;
    }
    // Every sum 0 leaves no range to scale: the plot shows 0 and draws no bars.
    if (!std::isfinite(step) || step <= 0)
        step = 0;
    m_gridStep = step;
    m_bottomValue = lo;
    m_topValue = lo + kGridIntervals * step;

    m_plotRect =
        QRectF(bounds.x() + kHistogramSideMargin, bounds.y() + kHistogramTopMargin,
               bounds.width() - 2 * kHistogramSideMargin, bounds.height() - kHistogramHeightLess);
    const QRectF& plot = m_plotRect;
    const double unit = step > 0 ? (plot.height() / kGridIntervals) / step : 0;
    m_zeroLineY = plot.bottom() + lo * unit;

    m_valueLabels.clear();
    m_valueLabels.append({m_topValue, QRectF(5, plot.y() - 14, 150, 18)});
    m_valueLabels.append({m_bottomValue, QRectF(5, plot.bottom() + 2, 150, 18)});
    if (m_bottomValue != 0 && m_topValue != 0)
        m_valueLabels.append({0.0, QRectF(0, m_zeroLineY - 14, 25, 18)});

    m_space = columnSpaceFor(plot.x(), plot.width());
    if (unit <= 0)
        return;
    const double z = m_zeroLineY;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        BudgetReportItem& item = m_items[i];
        const double x = columnX(int(i));
        // A bar of 0 is not drawn and keeps the rectangle it had.
        if (const double v = histogramSum(item.planIncomeSum()); v != 0)
            item.setPlanIncomeRect(QRectF(x, z - unit * v, m_kSize, unit * v).normalized());
        if (const double v = histogramSum(item.factIncomeSum()); v != 0)
            item.setFactIncomeRect(
                QRectF(x + m_kSize, z - unit * v, m_kSize, unit * v).normalized());
        if (const double v = histogramSum(item.planOutcomeSum()); v != 0)
            item.setPlanOutcomeRect(QRectF(x, z, m_kSize, unit * v).normalized());
        if (const double v = histogramSum(item.factOutcomeSum()); v != 0)
            item.setFactOutcomeRect(QRectF(x + m_kSize, z, m_kSize, unit * v).normalized());
    }
}

void CashFlowHistogramReportView::paintEvent(QPaintEvent* event)
{
    m_needToDraw = false;
    m_paintedColumns = 0;
    m_shadowPasses = 0;
    const QRectF exposed = event->rect();
    const QRectF& plot = m_plotRect;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(exposed);

    painter.setPen(QPen(UIConfiguration::reportBackgroundStrokeColor(), 1));
    painter.setBrush(UIConfiguration::reportBackgroundFillColor());
    painter.drawRect(plot);
    painter.setBrush(Qt::NoBrush);

    // The grid; the bottom line stops at the plot's edge.
    painter.setPen(QPen(UIConfiguration::reportBackgroundStrokeColor(), 0.5));
    for (int k = 0; k <= kGridIntervals; ++k) {
        const double y = plot.y() + k * plot.height() / kGridIntervals;
        const double right = k == kGridIntervals ? plot.right() : plot.right() + 5;
        painter.drawLine(QPointF(plot.x() - 5, y), QPointF(right, y));
    }

    painter.setPen(UIConfiguration::reportTextColor());
    painter.setFont(KitDrawing::boldSystemFont(12));
    for (qsizetype i = 0; i < m_valueLabels.size(); ++i) {
        const ValueLabel& label = m_valueLabels.at(i);
        if (!label.rect.intersects(exposed))
            continue;
        const QString text = RoundingMethods::bankingRoundingString(label.value, QString());
        // The zero line's label is narrow; cut, it would read as another number, so it may run
        // into the plot's edge instead.
        if (i == kZeroLabelIndex) {
            painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
            continue;
        }
        painter.drawText(
            label.rect, Qt::AlignLeft | Qt::AlignTop,
            painter.fontMetrics().elidedText(text, Qt::ElideRight, int(label.rect.width())));
    }

    const int count = int(m_items.size());
    const double pitch = columnPitch();
    // Only the columns the area to paint touches, with a bar's shadow reach on either side.
    const double reach = kHistogramShadowOffset.x() + kHistogramShadowBlur + m_kSize;
    const int first = std::clamp(
        histogramWhole(std::floor((exposed.left() - reach - columnX(0)) / pitch)), 0, count);
    const int last = std::clamp(
        histogramWhole(std::ceil((exposed.right() + reach - columnX(0)) / pitch)) + 1, 0, count);
    const bool hasBars = m_gridStep > 0;

    if (hasBars && first < last) {
        // One shadow pass over the bars in view, however many there are.
        // Bars never leave the plot, so their shadows stay within a shadow's reach of it.
        const QRectF area = exposed.adjusted(-reach, 0, reach, 0)
                                .intersected(plot.adjusted(-reach, -reach, reach, reach));
        const std::array<QColor, 4> colors{
            histogramBarColor(CashFlowGraphReportInfoView::planIncomeColor()),
            histogramBarColor(CashFlowGraphReportInfoView::factIncomeColor()),
            histogramBarColor(CashFlowGraphReportInfoView::planOutcomeColor()),
            histogramBarColor(CashFlowGraphReportInfoView::factOutcomeColor())};
        // Every bar as drawBars fills it, so that an unchanged repaint finds its shadow kept.
        QByteArray barsKey;
        barsKey.reserve(qsizetype(last - first) * 4 * qsizetype(sizeof(QRectF) + sizeof(QRgb)));
        const auto forEachBar = [this, first, last, &colors](const auto& paint) {
            for (int i = first; i < last; ++i) {
                const BudgetReportItem& item = m_items.at(i);
                if (histogramSum(item.planIncomeSum()) != 0)
                    paint(item.planIncomeRect(), colors[0]);
                if (histogramSum(item.factIncomeSum()) != 0)
                    paint(item.factIncomeRect(), colors[1]);
                if (histogramSum(item.planOutcomeSum()) != 0)
                    paint(item.planOutcomeRect(), colors[2]);
                if (histogramSum(item.factOutcomeSum()) != 0)
                    paint(item.factOutcomeRect(), colors[3]);
            }
        };
        forEachBar([&barsKey](const QRectF& bar, const QColor& color) {
            const std::array<qreal, 4> edges{bar.x(), bar.y(), bar.width(), bar.height()};
            const QRgb rgba = color.rgba();
            barsKey.append(reinterpret_cast<const char*>(edges.data()), qsizetype(sizeof(edges)));
            barsKey.append(reinterpret_cast<const char*>(&rgba), qsizetype(sizeof(rgba)));
        });
        const auto drawBars = [&forEachBar](QPainter& p) {
            p.setPen(Qt::NoPen);
            forEachBar([&p](const QRectF& bar, const QColor& color) { p.fillRect(bar, color); });
        };
        KitDrawing::drawWithShadow(painter, area, kHistogramShadowOffset, kHistogramShadowBlur,
                                   QColor(0, 0, 0, 85), drawBars, barsKey);
        ++m_shadowPasses;
        m_paintedColumns = last - first;
    }

    // The separators between the columns and after the last one.
    painter.setPen(QPen(UIConfiguration::reportBackgroundStrokeColor(), 0.05));
    for (int i = first; i <= std::min(last, count); ++i) {
        const double x = columnX(i);
        painter.drawLine(QPointF(x, plot.y()), QPointF(x, plot.bottom()));
    }

    const int selected = selectedIndex();
    const QPointF marker = m_arrowButtonCenter;
    if (selected < count) {
        const QFont font = KitDrawing::boldSystemFont(11);
        painter.setFont(font);
        painter.setPen(UIConfiguration::reportTextColor());
        const QString caption = itemDate(m_items.at(selected));
        const double width = painter.fontMetrics().horizontalAdvance(caption);
        const QRectF captionRect(marker.x() - width / 2, plot.bottom() + 30, width,
                                 painter.fontMetrics().height());
        if (captionRect.intersects(exposed))
            painter.drawText(captionRect, Qt::AlignCenter, caption);
    }

    // The bracket that rises from the marker round the chosen column.
    painter.setPen(QPen(UIConfiguration::reportBackgroundStrokeColor(), 0.5));
    const double bottom = marker.y() + m_kSize - 3;
    const double top = marker.y() - plot.height() - 15;
    painter.drawLine(QPointF(marker.x() - m_kSize, bottom), QPointF(marker.x() - m_kSize, top));
    painter.drawLine(QPointF(marker.x() + m_kSize, bottom), QPointF(marker.x() + m_kSize, top));
}

void CashFlowHistogramReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMarkerCentre(QPointF(m_arrowButtonCenter.x(), height() - kHistogramMarkerLift));
    layoutHistogram();
}

void CashFlowHistogramReportView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    event->accept();
}

void CashFlowHistogramReportView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!event->buttons().testFlag(Qt::LeftButton))
        return;
    const double x = event->position().x();
    if (x > kHistogramDragLeft && x < width() - kHistogramDragRight) {
        // Only what the marker leaves and reaches changes: repainting every bar in view (and
        // its shadow) at each step made the drag stutter on long histograms.
        const QRect before = markerBand();
        setMarkerCentre(QPointF(x, m_arrowButtonCenter.y()));
        update(before.united(markerBand()));
    }
}

void CashFlowHistogramReportView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const double snapped = pointToGo(event->position().x());
    const QRect before = markerBand();
    if (snapped > kHistogramDragLeft && snapped < width() - kHistogramDragRight)
        setMarkerCentre(QPointF(snapped, m_arrowButtonCenter.y()));
    update(before.united(markerBand()));
    if (auto* delegate = dynamic_cast<CashFlowHistogramReportDelegate*>(m_delegate.data()))
        delegate->histogramReport(getItemAtPoint(m_arrowButtonCenter));
}

} // namespace dorvask
