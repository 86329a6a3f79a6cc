/*
 * Draws budget periods in two panes: planned and actual income and outcome as bars above, the two
 * running balances as lines below. computeScales finds the value ranges whenever the items are
 * set, and runPass then walks the items once, computing the geometry and, when it has a painter,
 * drawing it. layOut is the same walk without a painter, so measured and painted positions agree.
 * The pass also writes balances and hit rectangles into the items; touchesBegan reads them to pick
 * an amount, which the next painting shows until a timer calls refresh.
 */
#include "ui/reports/BudgetReportView.h"

#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace dorvask {

namespace {

// Beyond any household's money; keeps running balances of absurd input finite.
constexpr double kBudgetReportLargestSum = 1e15;

// Scales, balances and bars all take their amounts through here, so they agree on odd input: NaN
// and infinity count as 0, and 1e20 counts as 1e15.
double budgetReportSum(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, -kBudgetReportLargestSum, kBudgetReportLargestSum);
}

// An exact test, so even a tiny amount counts as present.
bool budgetReportIsZero(double value)
{
    return value == 0;
}

const QColor kBudgetReportShadow(0, 0, 0, 85);
const QPointF kBudgetReportShadowOffset(5, 5);
constexpr double kBudgetReportShadowBlur = 3;

// Used both for the painter and for the font metrics, so measured text widths match the drawn
// text.
QFont budgetReportFont()
{
    return UIConfiguration::boldSystemFontOfSize(10);
}

QString budgetReportAmount(double value)
{
    return RoundingMethods::bankingRoundingString(value, QString());
}

// One NaN or infinite field is enough to reject the rectangle, before it reaches the painter or an
// item.
bool budgetReportFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

bool budgetReportFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

} // namespace

// The legend in BudgetReportInfoView.cpp keeps its own copy of these red, green and blue values,
// and runPass repeats the first and third at full opacity for the balance lines. Change them
// together.
const QColor BudgetReportView::kPlanIncomeColor = QColor::fromRgbF(0.125f, 0.435f, 0.75f, 0.75f);
const QColor BudgetReportView::kFactIncomeColor = QColor::fromRgbF(0.38f, 0.76f, 0.19f, 0.75f);
const QColor BudgetReportView::kPlanOutcomeColor = QColor::fromRgbF(0.69f, 0.07f, 0.047f, 0.75f);
const QColor BudgetReportView::kFactOutcomeColor = QColor::fromRgbF(1.0f, 0.6f, 0.0f, 0.75f);

BudgetReportView::BudgetReportView(const QRectF& frame, const ItemList& items, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame.toRect());
    // Qt fills the widget with the palette's window colour before paintEvent, so runPass paints
    // only the panes and what lies on them.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    computeScales();
}

BudgetReportView::~BudgetReportView() = default;

void BudgetReportView::setItems(const ItemList& items)
{
    m_items = items;
    // Only the scales are renewed here. Hit rectangles, balances and m_pass follow with the next
    // painting or layOut call.
    computeScales();
    update();
}

// Despite their names, m_maxPlan ends as the highest running balance of either series and
// m_maxFact as the lowest. Both start at 0, so the range includes zero. If the plan runs to -50
// and then 30 while the actual balance stays between them, the bounds are 30 and -50, widened
// below to 33 and -55, and m_total is 88.
void BudgetReportView::computeScales()
{
    m_maxIncome = 0;
    m_maxOutcome = 0;
    m_maxPlan = 0;
    m_maxFact = 0;
    double plan = 0;
    double fact = 0;
    for (const BudgetReportItem& item : std::as_const(m_items)) {
        const double planIncome = budgetReportSum(item.planIncomeSum());
        const double factIncome = budgetReportSum(item.factIncomeSum());
        const double planOutcome = budgetReportSum(item.planOutcomeSum());
        const double factOutcome = budgetReportSum(item.factOutcomeSum());
        m_maxIncome = std::max({m_maxIncome, planIncome, factIncome});
        m_maxOutcome = std::max({m_maxOutcome, planOutcome, factOutcome});
        plan += planIncome - planOutcome;
        fact += factIncome - factOutcome;
        m_maxPlan = std::max({m_maxPlan, plan, fact});
        m_maxFact = std::min({m_maxFact, plan, fact});
    }
    m_maxIncome *= 1.1;
    m_maxOutcome *= 1.1;
    // Both halves of the upper pane share the larger bound, so equal amounts of income and outcome
    // get bars of equal length. Peaks of 200 and 300 both become 330.
    m_maxIncome = m_maxOutcome = std::max(m_maxIncome, m_maxOutcome);
    m_maxPlan *= 1.1;
    m_maxFact *= 1.1;
    // Keeps some room above zero when the balances are mostly below it.
    const double quarter = std::abs(m_maxFact) / 4;
    // If the lowest balance is -100 and none is above 0, the bottom is -110 and the top rises from
    // 0 to 27.5. The total is then 137.5, and the zero line sits a fifth of the way down the lower
    // pane.
    if (m_maxPlan < quarter)
        m_maxPlan = quarter;
    // Zero only when every balance is zero. runPass divides by it and takes that case as having no
    // balances.
    m_total = m_maxPlan + std::abs(m_maxFact);
}

void BudgetReportView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    runPass(&painter);
}

void BudgetReportView::layOut()
{
    runPass(nullptr);
}

// Expects computeScales to have run for the current items. The painter may be null; whatever is
// recorded in the pass or the items must therefore stay outside the painter tests, or layOut and
// painting would give different results.
void BudgetReportView::runPass(QPainter* painter)
{
    Pass pass;
    const QRectF bounds(rect());
    const QRectF work = bounds.adjusted(9, 10, -9, -10);
    const double top = work.top();
    const double x0 = work.left() + kScaleLabelWidth;
    const double w0 = work.width() - 2 * kScaleLabelWidth;
    // The 20 points held back here take the dates under the lower pane. In a widget 320 high, h0
    // is 280, the upper pane runs from 10 to 212.5 and the lower from 227.5 to 290.
    const double h0 = work.height() - 20;
    const double upperHeight = (h0 - 10) * 0.75;
    const double lowerTop = top + 15 + upperHeight;
    const double lowerHeight = h0 - 15 - upperHeight;
    pass.upperPane = QRectF(x0, top, w0, upperHeight);
    pass.lowerPane = QRectF(x0, lowerTop, w0, lowerHeight);
    const double lowerBottom = lowerTop + lowerHeight;
    const double middle = top + upperHeight / 2;
    const double half = upperHeight / 2;
    pass.middle = middle;

    const QFont font = budgetReportFont();
    if (painter) {
        painter->setFont(font);
        const QColor grey = QColor::fromRgbF(0.25f, 0.25f, 0.25f);
        painter->fillRect(pass.upperPane, grey);
        painter->fillRect(pass.lowerPane, grey);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Qt::white, 1));
        painter->drawRect(pass.upperPane);
        painter->setPen(QPen(Qt::white, 2));
        painter->drawRect(pass.lowerPane);
    }

    const auto scaleLine = [&](QList<ScaleLine>& lines, double y, double left, double right,
                               double value) {
        // Line and full label text are recorded even without a painter; the elided form exists
        // only on screen.
        lines.append({y, left, right, value});
        const QString text = budgetReportAmount(value);
        pass.labels.append(text);
        if (!painter)
            return;
        painter->setPen(QPen(Qt::white, 1));
        painter->drawLine(QPointF(left, y), QPointF(right, y));
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, kScaleLabelWidth);
        painter->drawText(QRectF(0, y - 5, kScaleLabelWidth, 18), Qt::AlignRight | Qt::AlignTop,
                          shown);
        painter->drawText(QRectF(bounds.width() - kScaleLabelWidth, y - 5, kScaleLabelWidth, 18),
                          Qt::AlignLeft | Qt::AlignTop, shown);
    };

    const double upperValues[7] = {m_maxIncome,       m_maxIncome * 2 / 3,   m_maxIncome / 3, 0,
                                   -m_maxOutcome / 3, -m_maxOutcome * 2 / 3, -m_maxOutcome};
    // The fourth line, at k = 3, falls on the pane's middle, the same height the bars grow from.
    for (int k = 0; k <= 6; ++k) {
        const double y = top + upperHeight * k / 6;
        scaleLine(pass.upperLines, y, x0 - 5, k == 6 ? x0 + w0 : x0 + w0 + 5, upperValues[k]);
    }

    // With every balance at zero the lower scale has no extent: only its bottom line is drawn.
    const bool hasBalances = !budgetReportIsZero(m_total);
    // The share of the range above zero lies above this line: 33 of 88 puts it 0.375 of the way
    // down. balanceY measures from here, so a balance of m_maxPlan lands on the pane's top and
    // m_maxFact on its bottom.
    const double zero = hasBalances ? lowerTop + lowerHeight * m_maxPlan / m_total : lowerBottom;
    if (hasBalances) {
        scaleLine(pass.lowerLines, lowerTop, x0 - 5, x0 + w0 + 5, m_maxPlan);
        scaleLine(pass.lowerLines, zero, x0 - 5, x0 + w0 + 5, 0);
    }
    scaleLine(pass.lowerLines, lowerBottom, x0 - 5, x0 + w0 + 5, m_maxFact);

    // The running balances after each period, and where their points sit.
    const auto balanceY = [&](double balance) { return zero - lowerHeight * balance / m_total; };
    double plan = 0;
    double fact = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        BudgetReportItem& item = m_items[i];
        // Must add up exactly as computeScales does, or points could leave the pane its bounds
        // were made for.
        plan += budgetReportSum(item.planIncomeSum()) - budgetReportSum(item.planOutcomeSum());
        fact += budgetReportSum(item.factIncomeSum()) - budgetReportSum(item.factOutcomeSum());
        // Kept in the item because touchesBegan shows these sums when a balance point is pressed.
        item.setPlanSum(plan);
        item.setFactSum(fact);
        // 12 is the seam between the period's two bars, which cover 4 to 12 and 12 to 20, so the
        // point is centred under the pair.
        const double pointX = x0 + 12 + kPeriodWidth * double(i);
        // balanceY divides by m_total, so points are made only when it is not zero. Both point
        // lists are thus either empty or hold one entry per item.
        if (hasBalances) {
            pass.planPoints.append(QPointF(pointX, balanceY(plan)));
            pass.factPoints.append(QPointF(pointX, balanceY(fact)));
        }
    }
    // n points give n - 1 segments; the signed index keeps the test right for an empty list.
    for (qsizetype i = 0; i + 1 < pass.planPoints.size(); ++i) {
        pass.planLines.append(QLineF(pass.planPoints.at(i), pass.planPoints.at(i + 1)));
        pass.factLines.append(QLineF(pass.factPoints.at(i), pass.factPoints.at(i + 1)));
    }

    const auto drawShadowed = [&](const QRectF& area, const std::function<void(QPainter&)>& draw) {
        if (painter)
            KitDrawing::drawWithShadow(*painter, area, kBudgetReportShadowOffset,
                                       kBudgetReportShadowBlur, kBudgetReportShadow, draw);
    };
    const auto bar = [&](double x, double height, double scale, double value, const QColor& color,
                         bool rising) -> QRectF {
        // A scale of 0 means no value above 0 anywhere: there is nothing to measure a bar by.
        if (budgetReportIsZero(value) || scale <= 0)
            return {};
        // With half at 100 and a scale of 300, a value of 150 gives a bar 50 long.
        const double length = half * value / scale;
        if (!std::isfinite(length) || !std::isfinite(height))
            return {};
        // A negative value gives a rectangle of negative height. Normalizing it turns the bar to
        // the other side of the middle line and keeps the rectangle usable for hit testing.
        const QRectF drawn =
            (rising ? QRectF(x, middle - length, 8, length) : QRectF(x, middle, 8, length))
                .normalized();
        if (!budgetReportFinite(drawn))
            return {};
        drawShadowed(drawn, [drawn, color](QPainter& p) { p.fillRect(drawn, color); });
        return drawn;
    };

    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        BudgetReportItem& item = m_items[i];
        const double planX = x0 + 4 + kPeriodWidth * double(i);
        const double factX = x0 + 12 + kPeriodWidth * double(i);
        // The result is stored even when empty, which clears the rectangle of an earlier pass so
        // that a press cannot hit a bar no longer drawn.
        item.setPlanOutcomeRect(bar(planX, half, m_maxOutcome,
                                    budgetReportSum(item.planOutcomeSum()), kPlanOutcomeColor,
                                    false));
        item.setFactOutcomeRect(bar(factX, half, m_maxOutcome,
                                    budgetReportSum(item.factOutcomeSum()), kFactOutcomeColor,
                                    false));
        item.setPlanIncomeRect(bar(planX, half, m_maxIncome, budgetReportSum(item.planIncomeSum()),
                                   kPlanIncomeColor, true));
        item.setFactIncomeRect(bar(factX, half, m_maxIncome, budgetReportSum(item.factIncomeSum()),
                                   kFactIncomeColor, true));

        // Each segment is drawn in the turn of its left item, so the last item has none.
        if (hasBalances && i + 1 < m_items.size()) {
            const QLineF planLine = pass.planLines.at(i);
            const QLineF factLine = pass.factLines.at(i);
            const QColor planColor = QColor::fromRgbF(0.125f, 0.435f, 0.75f);
            const QColor factColor = QColor::fromRgbF(0.69f, 0.07f, 0.047f);
            // A level segment has a box of no height; the margin of 2 gives the shadow area some
            // extent and takes in the width of the pen.
            const QRectF area = QRectF(planLine.p1(), planLine.p2())
                                    .normalized()
                                    .united(QRectF(factLine.p1(), factLine.p2()).normalized())
                                    .adjusted(-2, -2, 2, 2);
            drawShadowed(area, [planLine, factLine, planColor, factColor](QPainter& p) {
                p.setPen(QPen(planColor, 2));
                p.drawLine(planLine);
                p.setPen(QPen(factColor, 2));
                p.drawLine(factLine);
            });
        }

        // Without a valid date or an open profile the text is empty but still appended, so the
        // dates stay in step with the items.
        const QString date = item.date().isValid() && Formatters::openProfileFormatters()
                                 ? Formatters::openProfileFormatters()->shortDateString(item.date())
                                 : QString();
        pass.dates.append(date);
        if (painter) {
            // Even items write 5 points below the pane and odd ones 15, keeping neighbouring dates
            // off the same line.
            const double dateTop = lowerBottom + (i % 2 == 0 ? 5 : 15);
            const double dateWidth = metrics.horizontalAdvance(date);
            painter->setPen(Qt::white);
            painter->drawText(QRectF(factX - dateWidth / 2, dateTop, dateWidth + 1, 14),
                              Qt::AlignLeft | Qt::AlignTop, date);
            painter->setPen(QPen(Qt::white, 1));
            painter->drawLine(QPointF(factX, lowerTop), QPointF(factX, lowerBottom + 5));
        }

        // The point lists are empty in this case, so the item must be left before the at() calls
        // below. Its touch areas are cleared first, since an earlier pass may have set them.
        if (!hasBalances) {
            item.setPlanRect({});
            item.setFactRect({});
            continue;
        }
        const QPointF planPoint = pass.planPoints.at(i);
        const QPointF factPoint = pass.factPoints.at(i);
        // Grows the 4-point circle by 5 on each side: a point at (100, 50) answers from 93 to 107
        // across and from 43 to 57 down.
        const auto touchArea = [](const QPointF& point) {
            return QRectF(point.x() - 2, point.y() - 2, 4, 4).adjusted(-5, -5, 5, 5);
        };
        item.setPlanRect(budgetReportFinite(planPoint) ? touchArea(planPoint) : QRectF());
        item.setFactRect(budgetReportFinite(factPoint) ? touchArea(factPoint) : QRectF());
        const QRectF area = touchArea(planPoint).united(touchArea(factPoint));
        if (budgetReportFinite(area)) {
            // Drawn after this item's segment, and after the previous item's, so the circles lie
            // over the lines that meet in them.
            drawShadowed(area, [planPoint, factPoint](QPainter& p) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor::fromRgbF(0.125f, 0.435f, 0.75f), 2));
                p.drawEllipse(planPoint, 2, 2);
                p.setPen(QPen(QColor::fromRgbF(0.69f, 0.07f, 0.047f), 2));
                p.drawEllipse(factPoint, 2, 2);
            });
        }
    }

    // scaleLine has already drawn a line at this height; drawing it again after the loop puts it
    // over the balance lines and circles.
    if (hasBalances) {
        pass.hasZeroLine = true;
        pass.zeroLine = zero;
        if (painter) {
            painter->setPen(QPen(Qt::white, 1));
            painter->drawLine(QPointF(x0 - 5, zero), QPointF(x0 + w0, zero));
        }
    }

    // Comes last so that the touched amount lies on top of the chart, and its text is the last
    // entry in the labels.
    if (m_needToDraw) {
        const QString text = budgetReportAmount(m_sum);
        pass.labels.append(text);
        if (painter && budgetReportFinite(m_drawPoint)) {
            painter->setPen(Qt::white);
            painter->drawText(QRectF(m_drawPoint, QSizeF(metrics.horizontalAdvance(text) + 1, 14)),
                              Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    m_pass = pass;
}

void BudgetReportView::mousePressEvent(QMouseEvent* event)
{
    touchesBegan(event->position());
    event->accept();
}

// Works on the rectangles of the last pass, so a painting or layOut must have come first. Items
// are tried in order, bars before balance points, and the first hit wins.
void BudgetReportView::touchesBegan(const QPointF& point)
{
    bool hit = false;
    for (const BudgetReportItem& item : std::as_const(m_items)) {
        // Outcomes are negated so that the amount shown has the sign of its side of the chart.
        // Income and balance texts go 12 above their rectangle, outcome texts at its lower end.
        const struct
        {
            QRectF rect;
            double amount;
            QPointF at;
        } candidates[] = {
            {item.planIncomeRect(), item.planIncomeSum(),
             QPointF(item.planIncomeRect().x(), item.planIncomeRect().y() - 12)},
            {item.factIncomeRect(), item.factIncomeSum(),
             QPointF(item.factIncomeRect().x(), item.factIncomeRect().y() - 12)},
            {item.planOutcomeRect(), -item.planOutcomeSum(),
             QPointF(item.planOutcomeRect().x(), item.planOutcomeRect().bottom())},
            {item.factOutcomeRect(), -item.factOutcomeSum(),
             QPointF(item.factOutcomeRect().x(), item.factOutcomeRect().bottom())},
            {item.planRect(), item.planSum(),
             QPointF(item.planRect().x() + 3, item.planRect().y() - 12)},
            {item.factRect(), item.factSum(),
             QPointF(item.factRect().x() + 3, item.factRect().y() - 12)},
        };
        for (const auto& candidate : candidates) {
            if (!candidate.rect.isEmpty() && candidate.rect.contains(point)) {
                // Cleaned like the drawn values, so the text matches the bar or point.
                m_sum = budgetReportSum(candidate.amount);
                m_drawPoint = candidate.at;
                m_needToDraw = true;
                hit = true;
                break;
            }
        }
        if (hit)
            break;
    }
    update();
    // A press that hits nothing leaves an amount already on show to its own timer.
    if (!hit)
        return;
    // Each touch ends the display of whatever is shown three seconds later, even when a later
    // touch replaced the amount meanwhile.
    auto* timer = new QTimer(this);
    // Touches at 0 and 2 seconds show the second amount for one second only: the first timer ends
    // it at 3, and the second finds nothing to do at 5.
    timer->setSingleShot(true);
    timer->setInterval(kAmountDisplayMs);
    // Having the view as context drops the connection when the view is destroyed. The timer is
    // still emitting here, so it is released with deleteLater rather than deleted.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        refresh();
    });
    timer->start();
}

void BudgetReportView::refresh()
{
    // Reached when an earlier touch's timer has already ended the display; returning spares a
    // needless repaint.
    if (!m_needToDraw)
        return;
    m_needToDraw = false;
    update();
}

} // namespace dorvask
