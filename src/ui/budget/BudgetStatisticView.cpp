/*
 * Paints a plan and fact table of income, expense and balance from four sums. The setters just
 * store the sums, so a caller sets those that changed and then calls reloadData() to repaint.
 * cells() works out the texts, places and colours from the current size and sums, and paintEvent()
 * draws the background, the grid and then those cells. Both take their measures from columnWidth()
 * and rowHeight(), which keeps texts and lines aligned.
 */
#include "ui/budget/BudgetStatisticView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace dorvask {

namespace {

// Differences smaller than this count as equal, so rounding noise in summed doubles cannot change
// a colour.
constexpr double kStatisticEpsilon = 1.1920928955078125e-7;
constexpr double kStatisticLineWidth = 2;

// Sums from old files or peers that are not numbers show as nothing rather than as "nan".
double statisticSum(double value)
{
    return std::isfinite(value) ? value : 0;
}

QString statisticAmount(double value)
{
    return RoundingMethods::bankingRoundingString(value, QString());
}

} // namespace

const QColor BudgetStatisticView::kLineColor(136, 91, 49);
const QColor BudgetStatisticView::kTextColor(58, 45, 31);
const QColor BudgetStatisticView::kGoodColor = QColor::fromRgbF(0, 0.5f, 0);
const QColor BudgetStatisticView::kBadColor = QColor::fromRgbF(0.5f, 0, 0);

BudgetStatisticView::BudgetStatisticView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    // Lets whatever lies behind the widget show where the table picture is transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setFrame(frame);
}

BudgetStatisticView::~BudgetStatisticView() = default;

void BudgetStatisticView::setFrame(const QRectF& frame)
{
    // Geometry is in whole pixels, so frame() may return slightly different numbers from those
    // passed in.
    setGeometry(frame.toRect());
    update();
}

QRectF BudgetStatisticView::frame() const
{
    return QRectF(geometry());
}

double BudgetStatisticView::planIncomeSum() const
{
    return m_planIncomeSum;
}

void BudgetStatisticView::setPlanIncomeSum(double sum)
{
    // No repaint here or in the other sum setters; reloadData() does one for all of them.
    m_planIncomeSum = sum;
}

double BudgetStatisticView::factIncomeSum() const
{
    return m_factIncomeSum;
}

void BudgetStatisticView::setFactIncomeSum(double sum)
{
    m_factIncomeSum = sum;
}

double BudgetStatisticView::planOutcomeSum() const
{
    return m_planOutcomeSum;
}

void BudgetStatisticView::setPlanOutcomeSum(double sum)
{
    m_planOutcomeSum = sum;
}

double BudgetStatisticView::factOutcomeSum() const
{
    return m_factOutcomeSum;
}

void BudgetStatisticView::setFactOutcomeSum(double sum)
{
    m_factOutcomeSum = sum;
}

void BudgetStatisticView::reloadData()
{
    update();
}

double BudgetStatisticView::columnWidth() const
{
    // Rounded to whole points: a width of 322 gives 80.5 and so 81, and the last column takes up
    // the difference.
    return std::round(width() * 0.25);
}

double BudgetStatisticView::rowHeight() const
{
    // A height of 100 gives rows of 33, leaving the spare point at the bottom.
    return std::round(height() / 3.0);
}

QList<BudgetStatisticView::Cell> BudgetStatisticView::cells() const
{
    const double c = columnWidth();
    const double r = rowHeight();
    const auto cellAt = [c, r](double x, double y, const QString& text, const QColor& color,
                               bool isTitle) {
        return Cell{QRectF(x, y, c, r), text, color, isTitle};
    };

    // The sums are cleaned before any arithmetic, so one infinite or NaN sum counts as 0 and does
    // not spoil the balances.
    const double planIncome = statisticSum(m_planIncomeSum);
    const double factIncome = statisticSum(m_factIncomeSum);
    const double planOutcome = statisticSum(m_planOutcomeSum);
    const double factOutcome = statisticSum(m_factOutcomeSum);
    const QString symbol = reportgraph::defaultCurrencySymbol();
    const QString rowTitle = QStringLiteral("%1 (%2)");

    // Spending exactly the plan is still good: plan 100 and fact 100 stay green, fact 100.01 turns
    // red.
    const bool outcomeOverPlan =
        factOutcome > planOutcome && std::abs(factOutcome - planOutcome) >= kStatisticEpsilon;
    // Only a real surplus is good news; breaking even already shows in dark red.
    const bool factSurplus =
        factOutcome < factIncome && std::abs(factIncome - factOutcome) >= kStatisticEpsilon;

    // With a size of 320 by 90, c is 80 and r is 30, so the planned amounts start at y 31 and the
    // actual ones at y 61. Planned amounts keep the plain text colour; of the actual ones, income
    // is always green, while expense and balance depend on the two flags above.
    return {
        cellAt(c, 1, Strings::text("IncomeTitle"), kTextColor, true),
        cellAt(2 * c - 2, 1, Strings::text("OutcomeCellName"), kTextColor, true),
        cellAt(3 * c - 2, 1, Strings::text("InOutcomeTotalTitle"), kTextColor, true),
        cellAt(0, r + 1, rowTitle.arg(Strings::text("PlanTitle"), symbol), kTextColor, true),
        cellAt(0, 2 * r + 1, rowTitle.arg(Strings::text("FactTitle"), symbol), kTextColor, true),
        cellAt(c, r + 1, statisticAmount(planIncome), kTextColor, false),
        cellAt(2 * c, r + 1, statisticAmount(planOutcome), kTextColor, false),
        cellAt(3 * c, r + 1, statisticAmount(planIncome - planOutcome), kTextColor, false),
        cellAt(c, 2 * r + 1, statisticAmount(factIncome), kGoodColor, false),
        cellAt(2 * c, 2 * r + 1, statisticAmount(factOutcome),
               outcomeOverPlan ? kBadColor : kGoodColor, false),
        cellAt(3 * c, 2 * r + 1, statisticAmount(factIncome - factOutcome),
               factSurplus ? kGoodColor : kBadColor, false),
    };
}

void BudgetStatisticView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    KitImages::drawStretched(painter, QRectF(0, 0, w, h),
                             KitImages::imageNamed(QStringLiteral("littleTable.png")), 12, 12);

    const double c = columnWidth();
    const double r = rowHeight();
    painter.setPen(QPen(kLineColor, kStatisticLineWidth));
    painter.setBrush(Qt::NoBrush);
    // Inset by a point at most edges, so that the two-point line is not cut in half by the
    // widget's border.
    const QPointF outline[] = {QPointF(0, 1), QPointF(w - 1, 1), QPointF(w - 1, h - 1),
                               QPointF(1, h - 1), QPointF(1, 1)};
    painter.drawPolyline(outline, 5);
    painter.drawLine(QPointF(1, r), QPointF(w, r));
    painter.drawLine(QPointF(1, 2 * r), QPointF(w, 2 * r));
    for (int column = 1; column <= 3; ++column)
        painter.drawLine(QPointF(column * c, 1), QPointF(column * c, h));

    const QFont titleFont = UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize);
    const QFont amountFont = UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize);
    // Texts go on last, over the picture and the grid. The pen is set anew for each cell because
    // the grid left its own line pen behind.
    for (const Cell& cell : cells()) {
        painter.setFont(cell.isTitle ? titleFont : amountFont);
        painter.setPen(cell.color);
        painter.drawText(cell.rect, Qt::AlignCenter | Qt::TextWordWrap, cell.text);
    }
}

} // namespace dorvask
