/*
 * Keeps four amounts and a face flag, and paints them as captioned, coloured text lines. All
 * amount setters end in one private setter, which cleans the number and schedules a repaint when
 * it differs from the stored one. Painting holds no layout of its own: it asks for the line list,
 * built afresh from the fields and the current width, and draws each entry. A resize or a change
 * of face therefore needs no separate layout step, and the setters may be called in any order.
 */
#include "ui/reports/CashFlowGraphReportInfoView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kCashFlowInfoFontSize = 14;

QString cashFlowInfoText(const char* key, double amount, const QString& symbol)
{
    // Both arguments go into one arg() call, so a percent sign inside the caption is not taken for
    // a place marker.
    return QStringLiteral("%1: %2").arg(Strings::text(key),
                                        RoundingMethods::bankingRoundingString(amount, symbol));
}

} // namespace

CashFlowGraphReportInfoView::CashFlowGraphReportInfoView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The box only shows figures; a press goes to the page beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A frame of zero width and height counts as null even when it has a position, and leaves the
    // widget's geometry alone.
    if (!frame.isNull())
        setFrame(frame);
}

CashFlowGraphReportInfoView::~CashFlowGraphReportInfoView() = default;

void CashFlowGraphReportInfoView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

// Reads back the whole-pixel geometry, so a width set as 100.4 returns as 100.
QRectF CashFlowGraphReportInfoView::frame() const
{
    return QRectF(geometry());
}

double CashFlowGraphReportInfoView::planValue() const
{
    return m_planValue;
}

void CashFlowGraphReportInfoView::setPlanValue(double value)
{
    setValue(m_planValue, value);
}

double CashFlowGraphReportInfoView::factValue() const
{
    return m_factValue;
}

void CashFlowGraphReportInfoView::setFactValue(double value)
{
    setValue(m_factValue, value);
}

double CashFlowGraphReportInfoView::planOutcomeValue() const
{
    return m_planOutcomeValue;
}

void CashFlowGraphReportInfoView::setPlanOutcomeValue(double value)
{
    setValue(m_planOutcomeValue, value);
}

double CashFlowGraphReportInfoView::factOutcomeValue() const
{
    return m_factOutcomeValue;
}

void CashFlowGraphReportInfoView::setFactOutcomeValue(double value)
{
    setValue(m_factOutcomeValue, value);
}

void CashFlowGraphReportInfoView::setValues(double planIncome, double factIncome,
                                            double planOutcome, double factOutcome)
{
    // Each changed field asks for its own update, and Qt merges those pending into one paint
    // event.
    setValue(m_planValue, planIncome);
    setValue(m_factValue, factIncome);
    setValue(m_planOutcomeValue, planOutcome);
    setValue(m_factOutcomeValue, factOutcome);
}

void CashFlowGraphReportInfoView::setValue(double& field, double value)
{
    // A broken sum shows as nothing rather than as "nan".
    const double shown = std::isfinite(value) ? value : 0.0;
    // Compares the cleaned value: a NaN arriving over a stored 0 changes nothing, whereas a stored
    // NaN would never equal itself and would repaint on every call.
    if (field == shown)
        return;
    field = shown;
    update();
}

bool CashFlowGraphReportInfoView::isGraph() const
{
    return m_isGraph;
}

void CashFlowGraphReportInfoView::setIsGraph(bool isGraph)
{
    if (m_isGraph == isGraph)
        return;
    m_isGraph = isGraph;
    update();
}

// The histogram view fills its bars from these same four functions at 0.75 alpha, so a change here
// recolours bars and text together.
QColor CashFlowGraphReportInfoView::planIncomeColor()
{
    return QColor::fromRgbF(0.125f, 0.435f, 0.75f);
}

QColor CashFlowGraphReportInfoView::factIncomeColor()
{
    return QColor::fromRgbF(0.38f, 0.76f, 0.19f);
}

QColor CashFlowGraphReportInfoView::planOutcomeColor()
{
    return QColor::fromRgbF(0.69f, 0.07f, 0.047f);
}

QColor CashFlowGraphReportInfoView::factOutcomeColor()
{
    return QColor::fromRgbF(1.0f, 0.6f, 0.0f);
}

QColor CashFlowGraphReportInfoView::graphFactColor()
{
    // The line view takes its red from UIConfiguration, so changing this value recolours the text
    // only.
    return {213, 45, 35};
}

QList<CashFlowGraphReportInfoView::InfoLine> CashFlowGraphReportInfoView::lines() const
{
    const double w = width();
    const QString symbol = reportgraph::defaultCurrencySymbol();
    if (m_isGraph)
        return {{cashFlowInfoText("FactTitle", m_factValue, symbol), graphFactColor(),
                 QPointF(10, 5), w - 10}};
    // Plans on the right half, actual sums on the left, expense above income. The right half's
    // lines are cut where the box ends, so a long amount shows its ellipsis instead of running
    // out of sight.
    const double rightWidth = std::max(0.0, w - (w / 2 + 10));
    // At a width of 320 the right column starts at 170 and is 150 wide, while the left runs from 2
    // to 162, leaving a gap of 8.
    return {
        {cashFlowInfoText("ReportItemOutcomePlan", m_planOutcomeValue, symbol), planOutcomeColor(),
         QPointF(w / 2 + 10, 0), rightWidth},
        {cashFlowInfoText("ReportItemIncomePlan", m_planValue, symbol), planIncomeColor(),
         QPointF(w / 2 + 10, 25), rightWidth},
        {cashFlowInfoText("ReportItemOutcomeFact", m_factOutcomeValue, symbol), factOutcomeColor(),
         QPointF(2, 0), w / 2},
        {cashFlowInfoText("ReportItemIncomeFact", m_factValue, symbol), factIncomeColor(),
         QPointF(2, 25), w / 2},
    };
}

void CashFlowGraphReportInfoView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const InfoLine& line : lines())
        reportgraph::drawFittedText(painter, line.text, line.origin, line.width,
                                    kCashFlowInfoFontSize, kCashFlowInfoFontSize, line.color);
}

} // namespace dorvask
