/*
 * Draws one or two battery columns by turning sums into frames in three steps. layoutColumns()
 * fixes the body and the horizontal places and widths, placeLevels() adds the heights that depend
 * on the sums, and applyFrames() hands the result to the widgets. The steps share each column's
 * ColumnFrames and must run in that order, because every step builds on values the one before left
 * there. setFrame() and setNumberColumn() run all three, while reloadDataWithAnimated() runs the
 * last two on the existing layout.
 */
#include "ui/budget/BudgetBatteryView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QFontMetricsF>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

const QString kBatteryBodyImage = QStringLiteral("backgroundBattery.png");
const QString kBatteryGreenFill = QStringLiteral("greenFill.png");
const QString kBatteryRedFill = QStringLiteral("redFill.png");
const QString kBatteryPlanMark = QStringLiteral("borderLevel.png");
const QString kBatteryFactMark = QStringLiteral("borderLevelFact.png");

// Sums closer together than this count as equal, and a plan, actual or divisor nearer to 0 than
// this counts as 0.
constexpr double kBatteryEpsilon = 1.1920928955078125e-7;
constexpr int kBatteryMarkCap = 15;
// The body keeps its rounded corners and its terminal however tall the page makes it; across
// it simply scales.
constexpr int kBatteryBodyTopCap = 16;
constexpr double kBatteryAmountHeight = 20;
constexpr double kBatteryCaptionHeight = 20;
constexpr int kBatteryMinimumFontSize = 4;

// Sums come from old files and peers too; what is not a number counts as nothing.
double batterySum(double value)
{
    return std::isfinite(value) ? value : 0;
}

bool batterySameAmount(double a, double b)
{
    return std::abs(a - b) < kBatteryEpsilon;
}

// A quotient that would place a level: one that is negative, not finite or divides by zero
// counts as 0, so a negative plan or an actual of 0 never throws a title off the body.
double batteryQuotient(double numerator, double denominator)
{
    if (std::abs(denominator) < kBatteryEpsilon)
        return 0;
    const double quotient = numerator / denominator;
    if (!std::isfinite(quotient) || quotient < 0)
        return 0;
    // Two negative sums can give more than 1: -100 / -50 is 2 and is cut to 1, so the level stops
    // at the body's top.
    return std::min(quotient, 1.0);
}

bool batteryCoincide(double a, double b)
{
    // Positions are compared to within half a pixel, unlike sums, which use kBatteryEpsilon.
    return std::abs(a - b) < 0.5;
}

UILabel* makeBatteryLabel(QWidget* parent)
{
    auto* label = new UILabel(parent);
    label->setTextColor(QColor(17, 119, 10));
    label->setMinimumFontSize(kBatteryMinimumFontSize);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    return label;
}

double batteryTextHeight(const UILabel* label)
{
    return std::ceil(QFontMetricsF(label->font()).height());
}

} // namespace

BudgetBatteryView::BudgetBatteryView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Creation order is stacking order: the body lies over its fill, the texts over both.
    makeColumn(m_columns[0]);
    makeColumn(m_columns[1]);
    m_titleLabel = makeBatteryLabel(this);
    m_titleLabel_2 = makeBatteryLabel(this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel_2->setAlignment(Qt::AlignCenter);
    for (Column& column : m_columns) {
        column.planLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column.planTitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column.bar->setImageName(kBatteryGreenFill, 1, 0);
    }
    setSecondColumnShown(false);
    setLocalizedText();
    // The column count is still 0 here, so this sets the geometry and writes the amounts but
    // places no part. It needs the labels made above.
    setFrame(frame);
}

BudgetBatteryView::~BudgetBatteryView() = default;

void BudgetBatteryView::makeColumn(Column& column)
{
    // The marks are made before the fill and the body, so both cover a mark where they overlap it.
    column.separatorPlan = new UIImageView(kBatteryPlanMark, this);
    column.separatorPlan->setImageName(kBatteryPlanMark, kBatteryMarkCap, 0);
    column.separatorFact = new UIImageView(kBatteryFactMark, this);
    column.separatorFact->setImageName(kBatteryFactMark, kBatteryMarkCap, 0);
    column.bar = new UIImageView(kBatteryGreenFill, this);
    column.barBackground = new UIImageView(kBatteryBodyImage, this);
    column.barBackground->setImageName(kBatteryBodyImage, 0, kBatteryBodyTopCap);
    column.planTitleLabel = makeBatteryLabel(this);
    column.factTitleLabel = makeBatteryLabel(this);
    column.planLabel = makeBatteryLabel(this);
    column.factLabel = makeBatteryLabel(this);
}

void BudgetBatteryView::setSecondColumnShown(bool shown)
{
    // Forgetting the placement makes the column jump to its frames when it is shown again, instead
    // of moving there from its old ones.
    if (!shown)
        m_columns[1].placed = false;
    const Column& second = m_columns[1];
    for (QWidget* part :
         {static_cast<QWidget*>(second.separatorPlan), static_cast<QWidget*>(second.separatorFact),
          static_cast<QWidget*>(second.bar), static_cast<QWidget*>(second.barBackground),
          static_cast<QWidget*>(second.planTitleLabel),
          static_cast<QWidget*>(second.factTitleLabel), static_cast<QWidget*>(second.planLabel),
          static_cast<QWidget*>(second.factLabel), static_cast<QWidget*>(m_titleLabel),
          static_cast<QWidget*>(m_titleLabel_2)})
        part->setVisible(shown);
}

void BudgetBatteryView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // Must come before the reload, which measures levels against the body height set here.
    layoutColumns();
    reloadDataWithAnimated(false);
}

QRectF BudgetBatteryView::frame() const
{
    return QRectF(geometry());
}

double BudgetBatteryView::planSum() const
{
    return m_planSum;
}

void BudgetBatteryView::setPlanSum(double sum)
{
    m_planSum = sum;
}

double BudgetBatteryView::factSum() const
{
    return m_factSum;
}

void BudgetBatteryView::setFactSum(double sum)
{
    m_factSum = sum;
}

double BudgetBatteryView::planSum_2() const
{
    return m_planSum_2;
}

void BudgetBatteryView::setPlanSum_2(double sum)
{
    m_planSum_2 = sum;
}

double BudgetBatteryView::factSum_2() const
{
    return m_factSum_2;
}

void BudgetBatteryView::setFactSum_2(double sum)
{
    m_factSum_2 = sum;
}

bool BudgetBatteryView::isIncome() const
{
    return m_isIncome;
}

void BudgetBatteryView::setIsIncome(bool isIncome)
{
    m_isIncome = isIncome;
}

int BudgetBatteryView::numberColumn() const
{
    return m_numberColumn;
}

// The first column keeps its placement between counts 1 and 2, so it moves to its new frames while
// the second one jumps. From 0, the first column jumps too. The count is stored before
// layoutColumns() and the reload because both choose their mode by it.
void BudgetBatteryView::setNumberColumn(int numberColumn)
{
    if (numberColumn == m_numberColumn)
        return;
    if (m_numberColumn >= 2)
        setSecondColumnShown(false);
    if (numberColumn > 1)
        setSecondColumnShown(true);
    m_numberColumn = numberColumn;
    if (numberColumn == 0)
        m_columns[0].placed = false;
    layoutColumns();
    reloadDataWithAnimated(true);
}

// No layout follows, because the frames depend on the font's height and the image sizes, not on
// how long the texts are.
void BudgetBatteryView::setLocalizedText()
{
    for (Column& column : m_columns) {
        column.planTitleLabel->setText(Strings::text("PlanTitle"));
        column.factTitleLabel->setText(Strings::text("FactTitle"));
    }
    m_titleLabel->setText(Strings::text("IncomeTitle"));
    m_titleLabel_2->setText(Strings::text("OutcomeTitle"));
}

// Sets everything that does not depend on the sums. With a height of 300 the body is 300 - 60 - 10
// = 230 high and runs from 30 to 260, which leaves 40 below it, enough for the 20 high caption of
// the two-column mode.
void BudgetBatteryView::layoutColumns()
{
    if (m_numberColumn == 0)
        return;
    const double w = width();
    const double h = height();
    const QSizeF bodySize = m_columns[0].barBackground->imageSize();
    const QSizeF fillSize = KitImages::imageNamed(kBatteryGreenFill).deviceIndependentSize();
    const QSizeF markSize = m_columns[0].separatorPlan->imageSize();
    // A view shorter than its margins gets an empty body, never one of negative height.
    const double bodyHeight = std::max(0.0, h - 2 * kIndentY - 10);
    const bool twoColumns = m_numberColumn >= 2;

    for (int index = 0; index < (twoColumns ? 2 : 1); ++index) {
        Column& column = m_columns[index];
        ColumnFrames& f = column.frames;
        const double planTextHeight = batteryTextHeight(column.planTitleLabel);
        const double factTextHeight = batteryTextHeight(column.factTitleLabel);
        if (!twoColumns) {
            f.body =
                QRectF((w - fillSize.width()) / 2, kIndentY, bodySize.width() - 10, bodyHeight);
            // The fill's top and height are carried over unchanged; placeLevels() replaces them.
            // The marks' y is treated the same way.
            f.fill = QRectF(f.body.x() + 1, f.fill.y(), fillSize.width() + 4, f.fill.height());
            // Each title reaches a / 12 into the column and a whole `a` plus a / 12 beyond it.
            // With `a` at 60, the plan title is 70 wide and starts 5 left of the fill's right
            // edge; the actual's title mirrors this at the body's left edge.
            const double a = bodySize.width() - 25;
            f.planTitle = QRectF(f.fill.right() - a / 12, 0, 7 * a / 6, planTextHeight);
            f.factTitle = QRectF(f.body.x() - a - a / 12, 0, 7 * a / 6, factTextHeight);
            f.planMark =
                QRectF(f.planMark.x(), f.planMark.y(), markSize.width() + a / 4, markSize.height());
            f.factMark = QRectF(f.fill.left() - markSize.width() - a / 4, f.factMark.y(),
                                markSize.width() + a / 4, markSize.height());
            f.caption = QRectF();
        } else {
            // Each column gets half the view, shifted 12 to the right of centre. With a width of
            // 320 and a fill image 40 wide, the bodies start at (160 - 40) / 2 + 12 = 72 and at 72
            // + 160 = 232.
            const double firstX = (w / 2 - fillSize.width()) / 2 + 12;
            f.body = QRectF(firstX + index * w / 2, kIndentY, bodySize.width() - 40, bodyHeight);
            f.fill = QRectF(f.body.x() + 1, f.fill.y(), fillSize.width() - 20, f.fill.height());
            const double a = bodySize.width() - 20;
            const double titleWidth = a - f.fill.width() + 15;
            f.planTitle = QRectF(f.fill.right() + 2, 0, titleWidth, planTextHeight);
            f.factTitle = QRectF(f.body.x() - titleWidth, 0, titleWidth, factTextHeight);
            f.planMark =
                QRectF(f.planMark.x(), f.planMark.y(), a - f.fill.width(), markSize.height());
            // The mark's right edge lands 3 inside the fill's left edge: with a fill from 50 to 70
            // and `a` at 60, it runs from 13 to 53.
            f.factMark = QRectF(f.fill.right() + 3 - a, f.factMark.y(), a - f.fill.width(),
                                markSize.height());
            f.caption = QRectF(f.fill.x(), f.body.bottom(), f.fill.width(), kBatteryCaptionHeight);
            // The plan's texts stand right of the body and the actual's left of it, so these
            // alignments pull both towards the body.
            column.planLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            column.planTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            column.factLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            column.factTitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        f.planAmount = QRectF(f.planTitle.x(), f.planTitle.bottom(), f.planTitle.width(),
                              kBatteryAmountHeight);
        f.factAmount = QRectF(f.factTitle.x(), f.factTitle.bottom(), f.factTitle.width(),
                              kBatteryAmountHeight);
    }
    // Clears the second column's old frames, so columnFrames(2) returns empty ones in one-column
    // mode.
    if (!twoColumns)
        m_columns[1].frames = ColumnFrames();
}

// Sets the vertical places in one column. For a body from 30 to 260, a plan of 200 and an actual
// of 150, the ratio is 0.75 and the fill is floor(172.5) = 172 high, so its top and the actual's
// level are both at 88, while the plan's level is at the body's top, 30.
void BudgetBatteryView::placeLevels(Column& column, double plan, double fact, bool isFirst)
{
    ColumnFrames& f = column.frames;
    const double bodyHeight = f.body.height();
    const double top = f.body.top();
    const double bottom = f.body.bottom();

    double ratio = 0;
    // Without a plan there is nothing to divide by: any actual fills the body, and no actual
    // leaves it empty.
    if (std::abs(plan) < kBatteryEpsilon)
        ratio = std::abs(fact) < kBatteryEpsilon ? 0 : 1;
    else
        ratio = fact / plan;
    // Written as a negation so that a NaN ratio becomes 0 as well as a negative one.
    if (!(ratio >= 0))
        ratio = 0;

    const bool overPlan = fact > plan && !batterySameAmount(fact, plan);
    // The income flag protects the first column only; the second turns red whenever its actual
    // exceeds its plan.
    const bool red = overPlan && (!isFirst || !m_isIncome);
    const int fillCap = isFirst ? 5 : 15;
    column.bar->setImageName(red ? kBatteryRedFill : kBatteryGreenFill, fillCap, fillCap);

    const double fillHeight =
        ratio <= 1 ? std::max(0.0, std::floor(ratio * bodyHeight)) : bodyHeight;
    // setTop() leaves the bottom edge where it was and so changes the height, which is why the
    // height is set after it.
    f.fill.setTop(bottom - fillHeight);
    f.fill.setHeight(fillHeight);

    double planTop = 0;
    double factTop = 0;
    // The larger sum stands at the body's top and the smaller at its share of it: a plan of 150
    // against an actual of 200 puts the plan's level at 88 in a body from 30 to 260. Equal sums
    // share one level, the top when they are not 0 and the bottom when both are 0.
    if (batterySameAmount(plan, fact)) {
        planTop = bottom - std::floor(bodyHeight * batteryQuotient(plan, fact));
        factTop = planTop;
    } else if (plan > fact) {
        planTop = top;
        factTop = bottom - std::floor(bodyHeight * batteryQuotient(fact, plan));
    } else {
        factTop = top;
        planTop = bottom - std::floor(bodyHeight * batteryQuotient(plan, fact));
    }

    // The plan's mark starts at the fill's right edge and shifts 4 left for a level at the body's
    // top, and 4 more if the title's lower edge meets the body's bottom. The top is tested before
    // the level is moved down by 1.
    double planMarkX = f.fill.right();
    if (batteryCoincide(planTop, top)) {
        planTop += 1;
        planMarkX -= 4;
    }
    if (batteryCoincide(factTop, top))
        factTop += 1;
    f.planTitle.moveTop(planTop);
    f.factTitle.moveTop(factTop);
    // Needs the title at its final height, so it follows moveTop().
    if (batteryCoincide(f.planTitle.bottom(), bottom))
        planMarkX -= 4;

    // Centres the mark on its title's upper edge, rounding up: a mark 5 high starts 3 above that
    // edge.
    const double markHalf = std::ceil(f.planMark.height() / 2);
    f.planMark.moveTo(planMarkX, f.planTitle.top() - markHalf);
    f.factMark.moveTop(f.factTitle.top() - std::ceil(f.factMark.height() / 2));
    // The amounts hang directly below the titles, so they are moved last.
    f.planAmount.moveTop(f.planTitle.bottom());
    f.factAmount.moveTop(f.factTitle.bottom());
}

void BudgetBatteryView::reloadDataWithAnimated(bool animated)
{
    // Sums are filtered here and not in the setters, so the getters still return exactly what was
    // stored.
    const double plan = batterySum(m_planSum);
    const double fact = batterySum(m_factSum);
    const double plan2 = batterySum(m_planSum_2);
    const double fact2 = batterySum(m_factSum_2);
    if (m_numberColumn > 0) {
        placeLevels(m_columns[0], plan, fact, true);
        if (m_numberColumn >= 2)
            placeLevels(m_columns[1], plan2, fact2, false);
    }

    const QString symbol = reportgraph::defaultCurrencySymbol();
    // All four amounts are written whatever the column count, so a hidden second column holds
    // current texts too.
    m_columns[0].planLabel->setText(RoundingMethods::bankingRoundingString(plan, symbol));
    m_columns[0].factLabel->setText(RoundingMethods::bankingRoundingString(fact, symbol));
    m_columns[1].planLabel->setText(RoundingMethods::bankingRoundingString(plan2, symbol));
    m_columns[1].factLabel->setText(RoundingMethods::bankingRoundingString(fact2, symbol));

    applyFrames(animated);
}

void BudgetBatteryView::applyFrames(bool animated)
{
    // A move still running would otherwise land on frames that are no longer right.
    if (m_animation) {
        // stop() leaves the widgets wherever the move had brought them, and the next move starts
        // from there. Deleting the group also deletes its moves and clears the QPointer.
        m_animation->stop();
        delete m_animation.data();
    }
    if (m_numberColumn == 0)
        return;

    // Each target says whether it may move or must jump to its place.
    struct Target
    {
        QWidget* widget;
        QRect rect;
        bool jumps;
    };
    QList<Target> targets;
    const int columns = m_numberColumn >= 2 ? 2 : 1;
    // The captions come and go with the second column.
    const bool captionsJump = !m_columns[1].placed;
    // The loop marks each column as placed, so captionsJump has to be read before it; read
    // afterwards, it would be false and the captions would fly in.
    for (int index = 0; index < columns; ++index) {
        Column& column = m_columns[index];
        const ColumnFrames& f = column.frames;
        const bool jumps = !column.placed;
        column.placed = true;
        targets.append({column.barBackground, f.body.toRect(), jumps});
        targets.append({column.bar, f.fill.toRect(), jumps});
        targets.append({column.planTitleLabel, f.planTitle.toRect(), jumps});
        targets.append({column.factTitleLabel, f.factTitle.toRect(), jumps});
        targets.append({column.separatorPlan, f.planMark.toRect(), jumps});
        targets.append({column.separatorFact, f.factMark.toRect(), jumps});
        targets.append({column.planLabel, f.planAmount.toRect(), jumps});
        targets.append({column.factLabel, f.factAmount.toRect(), jumps});
    }
    if (columns == 2) {
        targets.append({m_titleLabel, m_columns[0].frames.caption.toRect(), captionsJump});
        targets.append({m_titleLabel_2, m_columns[1].frames.caption.toRect(), captionsJump});
    }

    auto* group = new QParallelAnimationGroup(this);
    for (const auto& [widget, rect, jumps] : targets) {
        if (!animated || jumps) {
            widget->setGeometry(rect);
            continue;
        }
        // A part already in place gets no move, so a reload that changes nothing starts no
        // animation.
        if (widget->geometry() == rect)
            continue;
        auto* move = new QPropertyAnimation(widget, "geometry", group);
        move->setDuration(kAnimationMs);
        move->setEasingCurve(QEasingCurve::Linear);
        move->setStartValue(widget->geometry());
        move->setEndValue(rect);
        group->addAnimation(move);
    }
    // With nothing to move, the group is deleted by hand, because only start() below arranges for
    // its deletion; otherwise it would stay a child of the view.
    if (group->animationCount() == 0) {
        delete group;
        return;
    }
    m_animation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// The state is checked as well as the pointer, since a finished group is deleted a little later
// and may still exist.
bool BudgetBatteryView::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

BudgetBatteryView::ColumnFrames BudgetBatteryView::columnFrames(int column) const
{
    // Columns are counted from 1 here but stored from 0; other numbers give empty frames. The
    // frames are unrounded, while the widgets get them rounded to whole pixels.
    if (column < 1 || column > 2)
        return {};
    return m_columns[column - 1].frames;
}

// The parts of both columns are made in the constructor, so these getters return a widget even
// while the second column is hidden.
UIImageView* BudgetBatteryView::barBackground() const
{
    return m_columns[0].barBackground;
}

UIImageView* BudgetBatteryView::barBackground_2() const
{
    return m_columns[1].barBackground;
}

UIImageView* BudgetBatteryView::bar() const
{
    return m_columns[0].bar;
}

UIImageView* BudgetBatteryView::bar_2() const
{
    return m_columns[1].bar;
}

UIImageView* BudgetBatteryView::separatorPlan() const
{
    return m_columns[0].separatorPlan;
}

UIImageView* BudgetBatteryView::separatorPlan_2() const
{
    return m_columns[1].separatorPlan;
}

UIImageView* BudgetBatteryView::separatorFact() const
{
    return m_columns[0].separatorFact;
}

UIImageView* BudgetBatteryView::separatorFact_2() const
{
    return m_columns[1].separatorFact;
}

UILabel* BudgetBatteryView::planTitleLabel() const
{
    return m_columns[0].planTitleLabel;
}

UILabel* BudgetBatteryView::factTitleLabel() const
{
    return m_columns[0].factTitleLabel;
}

UILabel* BudgetBatteryView::planTitleLabel_2() const
{
    return m_columns[1].planTitleLabel;
}

UILabel* BudgetBatteryView::factTitleLabel_2() const
{
    return m_columns[1].factTitleLabel;
}

UILabel* BudgetBatteryView::planLabel() const
{
    return m_columns[0].planLabel;
}

UILabel* BudgetBatteryView::factLabel() const
{
    return m_columns[0].factLabel;
}

UILabel* BudgetBatteryView::planLabel_2() const
{
    return m_columns[1].planLabel;
}

UILabel* BudgetBatteryView::factLabel_2() const
{
    return m_columns[1].factLabel;
}

// The captions belong to the view, not to a column; applyFrames() places them only when there are
// two columns.
UILabel* BudgetBatteryView::titleLabel() const
{
    return m_titleLabel;
}

UILabel* BudgetBatteryView::titleLabel_2() const
{
    return m_titleLabel_2;
}

} // namespace dorvask
