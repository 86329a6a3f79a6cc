/*
 * Paints an information box for one report item: its name with the plan value alone, or with plan
 * and fact as two bars with captions. The setters only store state, and everything painted is
 * derived from it on each paint. drawsContent() gates the bars, the texts and the painting alike,
 * so an item without a positive value leaves the box empty. Both bars share the scale from
 * scaleValue(), which makes their lengths comparable.
 */
#include "ui/reports/PlanActualDiagramInfoView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QPainter>

namespace dorvask {

namespace {

constexpr double kInfoNameFontSize = 16;
constexpr double kInfoNameMinimumFontSize = 14;
// The 50.0 keeps this a floating-point division, about 16.67; integers would give 16.
constexpr double kInfoLineFontSize = 50.0 / 3;
constexpr double kInfoLineMinimumFontSize = 13;
constexpr double kInfoPictureSide = 26;
constexpr double kVerdictAlpha = 0.8;
constexpr double kOwnFillAlpha = 0.75;

QColor infoColorWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

const QColor PlanActualDiagramInfoView::kWithinPlanColor(20, 130, 147);
const QColor PlanActualDiagramInfoView::kOverPlanColor(152, 28, 22);

PlanActualDiagramInfoView::PlanActualDiagramInfoView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    // The corners outside the rounded panel stay see-through, and mouse events pass to the widgets
    // below.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A null frame has zero width and height, as the default argument may; the widget then keeps
    // its own geometry.
    if (!frame.isNull())
        setFrame(frame);
}

PlanActualDiagramInfoView::~PlanActualDiagramInfoView() = default;

void PlanActualDiagramInfoView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

std::shared_ptr<DiagramReportItem> PlanActualDiagramInfoView::item() const
{
    return m_item;
}

void PlanActualDiagramInfoView::setItem(const std::shared_ptr<DiagramReportItem>& item)
{
    // No repaint is requested here or in the two setters below, so a change shows at the next
    // paint.
    m_item = item;
}

bool PlanActualDiagramInfoView::showFact() const
{
    return m_showFact;
}

void PlanActualDiagramInfoView::setShowFact(bool showFact)
{
    m_showFact = showFact;
}

bool PlanActualDiagramInfoView::isPlanValue() const
{
    return m_isPlanValue;
}

void PlanActualDiagramInfoView::setIsPlanValue(bool isPlanValue)
{
    m_isPlanValue = isPlanValue;
}

double PlanActualDiagramInfoView::scaleValue() const
{
    if (!m_item)
        return 0;
    const double plan = m_item->planValue();
    const double fact = m_item->factValue();
    // The larger value becomes the full width. Any comparison with NaN is false, so fact is
    // answered in that case.
    return plan > fact ? plan : fact;
}

bool PlanActualDiagramInfoView::drawsContent() const
{
    // Also false for a value that is not a number, so no bar divides by it.
    return scaleValue() > 0;
}

QRectF PlanActualDiagramInfoView::factBarRect() const
{
    if (!drawsContent() || !m_showFact || !(m_item->factValue() > 0))
        return {};
    // With width 240, plan 200 and fact 150 the scale is 200, so this bar is 240 * 150 / 200 = 180
    // wide and the plan bar fills all 240. A zero or negative value gets no bar, which also keeps
    // widths from going negative.
    return {0, kFactBarTop, width() * m_item->factValue() / scaleValue(), kBarHeight};
}

QRectF PlanActualDiagramInfoView::planBarRect() const
{
    if (!drawsContent() || !m_showFact || !(m_item->planValue() > 0))
        return {};
    return {0, kPlanBarTop, width() * m_item->planValue() / scaleValue(), kBarHeight};
}

QColor PlanActualDiagramInfoView::verdictColor() const
{
    if (!m_item)
        return {};
    // Meeting the plan exactly counts as within it, and income may exceed it: with plan 100 and
    // fact 120 an expense gets the over-plan colour, an income the within-plan one.
    const bool within = m_item->factValue() <= m_item->planValue() || m_item->isIncome();
    return infoColorWithAlpha(within ? kWithinPlanColor : kOverPlanColor, kVerdictAlpha);
}

QColor PlanActualDiagramInfoView::factBarColor() const
{
    if (!m_item)
        return {};
    // m_isPlanValue decides which bar wears the item's own colour: the fact bar when it is set,
    // the plan bar otherwise. The other bar takes the verdict, so planBarColor() has to stay the
    // mirror of this choice.
    return m_isPlanValue ? infoColorWithAlpha(m_item->color(), kOwnFillAlpha) : verdictColor();
}

QColor PlanActualDiagramInfoView::planBarColor() const
{
    if (!m_item)
        return {};
    return m_isPlanValue ? verdictColor() : infoColorWithAlpha(m_item->color(), kOwnFillAlpha);
}

QStringList PlanActualDiagramInfoView::texts() const
{
    if (!drawsContent())
        return {};
    const QString symbol = reportgraph::defaultCurrencySymbol();
    const QString plan = RoundingMethods::bankingRoundingString(m_item->planValue(), symbol);
    if (!m_showFact)
        return {m_item->name(), plan};
    const QString fact = RoundingMethods::bankingRoundingString(m_item->factValue(), symbol);
    // The order name, plan, fact is relied on by paintEvent(), which picks the lines by index. The
    // two-argument arg() fills both places at once, so a percent sign in a caption is not taken
    // for a placeholder.
    return {m_item->name(), QStringLiteral("%1: %2").arg(Strings::text("PlanTitle"), plan),
            QStringLiteral("%1: %2").arg(Strings::text("FactTitle"), fact)};
}

void PlanActualDiagramInfoView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // Past this check m_item is set and texts() has two entries, or three with m_showFact, so the
    // at() calls below stay in range.
    if (!drawsContent())
        return;
    const double w = width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The box's own backing: a dark, slightly see-through panel that the white texts read on.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 30, 3, 150));
    painter.drawPath(KitDrawing::roundedRectPath(QRectF(rect()), 6));

    const bool hasPicture = !m_item->image().isNull();
    if (hasPicture)
        painter.drawImage(QRectF(3, 3, kInfoPictureSide, kInfoPictureSide), m_item->image());
    const QStringList lines = texts();
    const QPointF nameOrigin = hasPicture ? QPointF(35, 5) : QPointF(10, 5);
    // Beside a picture the name starts at 35 and keeps 10 free on the right: a box 200 wide leaves
    // 155, ending at 190.
    const double nameWidth = hasPicture ? w - 45 : w - 10;
    reportgraph::drawFittedText(painter, lines.at(0), nameOrigin, nameWidth, kInfoNameFontSize,
                                kInfoNameMinimumFontSize, Qt::white);
    if (!m_showFact) {
        reportgraph::drawFittedText(painter, lines.at(1), QPointF(10, 30), w - 10,
                                    kInfoNameFontSize, kInfoNameMinimumFontSize, Qt::white);
        return;
    }

    const auto drawBar = [&painter](const QRectF& bar, const QColor& fill) {
        if (bar.isEmpty())
            return;
        // The verdict colour keeps its alpha for the outline too; the item's own is opaque.
        QColor outline = fill;
        // The item's own fill has alpha 0.75, below 0.79, and gets an opaque outline; the
        // verdict's 0.8 is not below it. The 0.01 margin absorbs the rounding of stored alpha.
        if (fill.alphaF() < float(kVerdictAlpha) - 0.01f)
            outline.setAlphaF(1.0f);
        reportgraph::drawShadowedRect(painter, bar, fill, outline);
    };
    drawBar(factBarRect(), factBarColor());
    drawBar(planBarRect(), planBarColor());
    // The captions come after both bars because they lie on top of them, each at the top edge of
    // its own bar.
    reportgraph::drawFittedText(painter, lines.at(1), QPointF(10, kPlanBarTop), w - 10,
                                kInfoLineFontSize, kInfoLineMinimumFontSize, Qt::white);
    reportgraph::drawFittedText(painter, lines.at(2), QPointF(10, kFactBarTop), w - 10,
                                kInfoLineFontSize, kInfoLineMinimumFontSize, Qt::white);
}

} // namespace dorvask
