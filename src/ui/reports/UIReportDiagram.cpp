/*
 * Lays out, draws and turns a ring chart in which the slice at the bottom, by the arrow, counts as
 * chosen. setItems prepares sorted lists and totals for plan and fact; changeValue picks which of
 * them is shown. One rotation angle, m_start, links the rest: drags and taps change it,
 * drawnSlices and itemAtPoint both walk the slices from it, and redraw reports the chosen slice to
 * the delegate. Angles are radians from the positive x axis and grow clockwise, because y points
 * down. Setters such as setItems and setStart only store, so redraw() has to follow.
 */
#include "ui/reports/UIReportDiagram.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "reports/DiagramReportItemLogic.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/ReportGraphDrawing.h"
#include "ui/reports/UIPlanActualDiagrammButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvask {

namespace {

constexpr double kPieTwoPi = 2 * std::numbers::pi;
constexpr double kPieSideRoom = 60;
constexpr double kPieTopRoom = 30;
constexpr double kPieCaptionExtra = 5;
constexpr double kPieLabelDistance = 22;
constexpr double kPieLabelShift = 10;
constexpr double kPieLabelMinimumShare = 2;
constexpr double kPieLabelFontSize = 12;
constexpr double kPieTotalFontSize = 16;
constexpr double kPieCaptionPortraitDrop = 70;
const QSizeF kPieArrowSize(40, 30);
const QColor kPieLabelColor(40, 40, 40);

double pieDegrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// The ring segment of a slice: the outer arc clockwise, then the inner arc back. Qt counts arc
// degrees the other way round, so every angle goes in negated.
QPainterPath pieRingSegment(const QPointF& centre, double radius,
                            const UIReportDiagram::Slice& slice)
{
    const double inner = radius * UIReportDiagram::kInnerRadiusShare;
    const QRectF outerRect(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // The gaps are angles, and one angle spans less length on the inner circle, so each arc has
    // its own. For a gapless slice from 0 to 90 degrees the outer arc starts at 0 and sweeps -90,
    // then the inner one starts at -90 and sweeps +90. arcTo joins the two with a straight edge
    // and closeSubpath draws the other.
    const double outerFrom = slice.startAngle + slice.outerGap;
    const double outerTo = slice.startAngle + slice.sweep - slice.outerGap;
    const double innerFrom = slice.startAngle + slice.sweep - slice.innerGap;
    const double innerTo = slice.startAngle + slice.innerGap;
    QPainterPath path;
    path.arcMoveTo(outerRect, -pieDegrees(outerFrom));
    path.arcTo(outerRect, -pieDegrees(outerFrom), -pieDegrees(outerTo - outerFrom));
    path.arcTo(innerRect, -pieDegrees(innerFrom), pieDegrees(innerFrom - innerTo));
    path.closeSubpath();
    return path;
}

void drawPieCentredText(QPainter& painter, const QString& text, double centreX, double top,
                        const QFont& font, const QColor& color)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(centreX - width / 2, top, width + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

UIReportDiagram::UIReportDiagram(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!frame.isNull())
        setGeometry(frame.toRect());
    // This position is provisional: relayout moves the arrow to the ring's lower edge. Being
    // transparent for the mouse, the arrow lets a press on it start a drag or tap of the pie.
    m_arrowButton = new UIPlanActualDiagrammButton(
        QRectF(width() / 2.0 - 15, height() - 25, kPieArrowSize.width(), kPieArrowSize.height()),
        this);
    m_arrowButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noDataLabel = UIConfiguration::reportNoDataLabelWithFrame(QRectF(rect()));
    m_noDataLabel->setParent(this);
    m_noDataLabel->hide();

    // Single shot, as rotation starts the timer again for each further step and ends the turn by
    // not doing so.
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, &UIReportDiagram::rotation);
}

UIReportDiagram::~UIReportDiagram() = default;

void UIReportDiagram::setFrame(const QRectF& frame)
{
    // A hidden pie hears of its resize only when shown, so the relayout is not left to it.
    setGeometry(frame.toRect());
    redraw();
}

UIReportDiagram::ItemList UIReportDiagram::items() const
{
    return m_items;
}

// Rebuilds both sorted lists and the four totals, so switching between plan and fact needs no new
// sort. Null entries are left out of the lists but stay in m_items, where index() counts
// positions.
void UIReportDiagram::setItems(const ItemList& items)
{
    m_items = items;
    const auto byValue = [this](bool plan) {
        ReportItem::ItemList sorted;
        sorted.reserve(m_items.size());
        for (const auto& item : std::as_const(m_items)) {
            if (item)
                sorted.append(item);
        }
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [plan](const std::shared_ptr<ReportItem>& a, const std::shared_ptr<ReportItem>& b) {
                const auto& x = static_cast<const DiagramReportItem&>(*a);
                const auto& y = static_cast<const DiagramReportItem&>(*b);
                return plan ? x.planValue() > y.planValue() : x.factValue() > y.factValue();
            });
        return sorted;
    };
    m_planItems = DiagramReportItemLogic::sortedArrayByAsc(byValue(true), true);
    m_factItems = DiagramReportItemLogic::sortedArrayByAsc(byValue(false), false);
    // The totals too, so a turn costs the slices it draws, not the items behind them.
    m_planTotal = m_factTotal = m_planClearTotal = m_factClearTotal = 0;
    for (const auto& item : std::as_const(m_items)) {
        if (!item)
            continue;
        // Negative values count in the clear totals but not in the totals that size the slices.
        // Values 100, 50 and -30 give a total of 150, hence slices of 240 and 120 degrees, and a
        // clear total of 120, which is the amount written in the middle.
        m_planClearTotal += item->planValue();
        m_factClearTotal += item->factValue();
        if (item->planValue() >= 0)
            m_planTotal += item->planValue();
        if (item->factValue() >= 0)
            m_factTotal += item->factValue();
    }
    ++m_sliceListBuilds;
}

UIReportDiagram::ItemList UIReportDiagram::planItems() const
{
    return m_planItems;
}

UIReportDiagram::ItemList UIReportDiagram::factItems() const
{
    return m_factItems;
}

int UIReportDiagram::sliceListBuilds() const
{
    return m_sliceListBuilds;
}

bool UIReportDiagram::isPlan() const
{
    return m_isPlan;
}

// m_start is kept, so after the switch a different slice may lie at the arrow; the redraw tells
// the delegate.
void UIReportDiagram::changeValue(bool isPlan)
{
    m_isPlan = isPlan;
    redraw();
}

bool UIReportDiagram::showTotal() const
{
    return m_showTotal;
}

void UIReportDiagram::setShowTotal(bool showTotal)
{
    m_showTotal = showTotal;
}

QString UIReportDiagram::nameOfPieChart() const
{
    return m_nameOfPieChart;
}

void UIReportDiagram::setNameOfPieChart(const QString& name)
{
    m_nameOfPieChart = name;
}

bool UIReportDiagram::showName() const
{
    return m_showName;
}

void UIReportDiagram::setShowName(bool showName)
{
    m_showName = showName;
}

bool UIReportDiagram::isIncome() const
{
    return m_isIncome;
}

void UIReportDiagram::setIsIncome(bool isIncome)
{
    m_isIncome = isIncome;
}

bool UIReportDiagram::isForReportPrint() const
{
    return m_isForReportPrint;
}

void UIReportDiagram::setIsForReportPrint(bool isForReportPrint)
{
    m_isForReportPrint = isForReportPrint;
}

QObject* UIReportDiagram::delegate() const
{
    return m_delegate;
}

void UIReportDiagram::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

double UIReportDiagram::radius() const
{
    return m_radius;
}

// Holds only until the next relayout, which computes the radius from the widget's size.
void UIReportDiagram::setRadius(double radius)
{
    m_radius = radius;
}

QString UIReportDiagram::currencySymbol() const
{
    // Read when needed, so a new default currency shows at the next paint.
    return m_currencySymbol.isNull() ? reportgraph::defaultCurrencySymbol() : m_currencySymbol;
}

void UIReportDiagram::setCurrencySymbol(const QString& symbol)
{
    m_currencySymbol = symbol;
}

// The owner's wish is stored apart from the visibility, because relayout works the visibility out
// anew and would otherwise bring back an arrow the owner had hidden. Passing false shows it only
// if there is something to point at.
void UIReportDiagram::setArrowButtonHiden(bool hidden)
{
    m_arrowHiddenByOwner = hidden;
    m_arrowButton->setVisible(!hidden && !shownSlices().isEmpty() && getTotal() > 0);
    m_arrowButton->update();
}

UIPlanActualDiagrammButton* UIReportDiagram::arrowButton() const
{
    return m_arrowButton;
}

UILabel* UIReportDiagram::noDataLabel() const
{
    return m_noDataLabel;
}

void UIReportDiagram::redraw()
{
    relayout();
    update();
}

void UIReportDiagram::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    redraw();
}

void UIReportDiagram::relayout()
{
    const double w = width();
    const double h = height();
    m_ellipseCentre = QPointF(w / 2, h / 2);
    // At 320 by 300 this is min(160 - 60, 150 - 30) = 100, or 105 with a name. With 100 the arrow
    // is centred at (160, 250), its tip 12 points inside the ring's outer edge.
    double r = std::min(w / 2 - kPieSideRoom, h / 2 - kPieTopRoom);
    if (!m_nameOfPieChart.isEmpty())
        r += kPieCaptionExtra;
    // A pie smaller than its margins has no ring at all, never a negative one.
    m_radius = std::max(0.0, r);

    const QPointF arrowCentre = arrowPoint();
    m_arrowButton->setGeometry(QRectF(arrowCentre.x() - kPieArrowSize.width() / 2,
                                      arrowCentre.y() - kPieArrowSize.height() / 2,
                                      kPieArrowSize.width(), kPieArrowSize.height())
                                   .toRect());
    const bool hasData = getTotal() > 0;
    m_arrowButton->setVisible(!m_arrowHiddenByOwner && hasData && !shownSlices().isEmpty());
    m_arrowButton->update();

    const QRectF label = m_noDataLabel->frame();
    m_noDataLabel->setFrame(QRectF(m_ellipseCentre.x() - label.width() / 2,
                                   m_ellipseCentre.y() - 10, label.width(), label.height()));
    m_noDataLabel->setVisible(!hasData);

    // The shape of the presenting window, or else of the pie's own, decides the caption's drop,
    // not the shape of the pie. With the centre at y 150 the caption starts at 37.5, or at 107.5
    // in portrait.
    const QWidget* presenter = ModalPresenter::current()->controllerForPresentModal();
    const QWidget* shape = presenter != nullptr ? presenter->window() : window();
    const bool portrait = shape->height() > shape->width();
    m_captionTop = m_ellipseCentre.y() / 4 + (portrait ? kPieCaptionPortraitDrop : 0);

    tellDelegate();
}

// Runs at each layout, so the delegate hears of a drag or a turn step by step, possibly with the
// same item as before. Without data the item is null and the selected index equals the item count.
// With no delegate set, m_selectedIndex keeps its previous value.
void UIReportDiagram::tellDelegate()
{
    if (!m_delegate)
        return;
    const std::shared_ptr<DiagramReportItem> item = itemAtPoint(arrowPoint());
    m_selectedIndex = index(item);
    if (auto* delegate = dynamic_cast<UIReportDiagramDelegate*>(m_delegate.data())) {
        // The delegate may drop this pie's owner while it hears; keep the second call safe.
        const QPointer<UIReportDiagram> self(this);
        delegate->reportDiagram(item);
        if (self && m_delegate)
            delegate->selectedItem(item, this);
    }
}

QPointF UIReportDiagram::getEllipseCentre() const
{
    return m_ellipseCentre;
}

qsizetype UIReportDiagram::selectedIndex() const
{
    return m_selectedIndex;
}

const UIReportDiagram::ItemList& UIReportDiagram::shownSlices() const
{
    return m_isPlan ? m_planItems : m_factItems;
}

double UIReportDiagram::shownValue(const DiagramReportItem& item) const
{
    return m_isPlan ? item.planValue() : item.factValue();
}

double UIReportDiagram::getTotal() const
{
    return m_isPlan ? m_planTotal : m_factTotal;
}

double UIReportDiagram::getClearTotal() const
{
    return m_isPlan ? m_planClearTotal : m_factClearTotal;
}

bool UIReportDiagram::emptyData() const
{
    return std::abs(getTotal()) < 1.1920928955078125e-7;
}

QPointF UIReportDiagram::arrowPoint() const
{
    return {m_ellipseCentre.x(), m_ellipseCentre.y() + m_radius};
}

// Finds the slice by direction alone, so the distance from the centre does not matter. It must
// skip the same items and add up the same sweeps as drawnSlices, or the reported slice would not
// be the one seen at the arrow. Both ends of a slice count, so on a border the one earlier in the
// list wins.
std::shared_ptr<DiagramReportItem> UIReportDiagram::itemAtPoint(const QPointF& point) const
{
    const double total = getTotal();
    const QPointF offset = point - m_ellipseCentre;
    if (!(total > 0) || (offset.x() == 0 && offset.y() == 0))
        return nullptr;
    const double phi = normalizedAngle(std::atan2(offset.y(), offset.x()));
    double from = normalizedAngle(m_start);
    for (const auto& item : shownSlices()) {
        const double value = shownValue(*item);
        if (!(value > 0))
            continue;
        const double to = from + kPieTwoPi * value / total;
        // A slice can run past a full turn, while phi stays below it. With the start at 270
        // degrees a 240 degree slice covers 270 to 510; the arrow's 90 degrees lies outside, but
        // one turn on, at 450, it falls inside.
        for (const double candidate : {phi, phi + kPieTwoPi, phi - kPieTwoPi}) {
            if (candidate >= from && candidate <= to)
                return item;
        }
        from = to;
    }
    return nullptr;
}

// Positions refer to m_items in the owner's order, not to the sorted lists; the item count means
// nothing was found.
qsizetype UIReportDiagram::index(const std::shared_ptr<DiagramReportItem>& item) const
{
    if (!item)
        return m_items.size();
    // By key: two items may share a name (two classes of one name), never a key.
    const QString key = item->primaryKey();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i) && m_items.at(i)->primaryKey() == key)
            return i;
    }
    return m_items.size();
}

double UIReportDiagram::start() const
{
    return m_start;
}

void UIReportDiagram::setStart(double start)
{
    m_start = normalizedAngle(start);
}

double UIReportDiagram::angle() const
{
    return m_angle;
}

int UIReportDiagram::step() const
{
    return m_step;
}

bool UIReportDiagram::isAnimating() const
{
    return m_tapTimer.isActive();
}

// Signed angle from one vector to the other, by the shorter way round and positive when clockwise.
// From (100, 0) to (0, 100) the cross product is 10000 and the dot product 0, giving a quarter
// turn.
double UIReportDiagram::turnAngle(const QPointF& from, const QPointF& to)
{
    if ((from.x() == 0 && from.y() == 0) || (to.x() == 0 && to.y() == 0))
        return 0;
    const double cross = from.x() * to.y() - from.y() * to.x();
    const double dot = from.x() * to.x() + from.y() * to.y();
    return std::atan2(cross, dot);
}

// Brings an angle into the range from 0 up to but not including 2π; -90 degrees becomes 270.
// Infinite or NaN input becomes 0, so it cannot stay in m_start and spoil later sums.
double UIReportDiagram::normalizedAngle(double angle)
{
    if (!std::isfinite(angle))
        return 0;
    double result = std::fmod(angle, kPieTwoPi);
    if (result < 0)
        result += kPieTwoPi;
    // A tiny negative angle rounds up to 2π itself.
    return result >= kPieTwoPi ? 0 : result;
}

QList<UIReportDiagram::Slice> UIReportDiagram::drawnSlices() const
{
    QList<Slice> slices;
    const double total = getTotal();
    if (!(total > 0))
        return slices;
    const double r = m_radius;
    const QPointF c = m_ellipseCentre;
    double from = m_start;
    bool gapless = false;
    for (const auto& item : shownSlices()) {
        const double value = shownValue(*item);
        if (!(value > 0))
            continue;
        Slice slice;
        slice.item = item;
        slice.startAngle = from;
        slice.sweep = kPieTwoPi * value / total;
        // A slice too thin for its gaps, and every slice after it, is drawn without them.
        if (slice.sweep <= 2 * kInnerGap)
            gapless = true;
        slice.outerGap = gapless ? 0 : kOuterGap;
        slice.innerGap = gapless ? 0 : kInnerGap;
        slice.percentage = value / total * 100;
        if (slice.percentage >= kPieLabelMinimumShare) {
            slice.label = QStringLiteral("%1 %2%").arg(m_showName ? item->name() : QString(),
                                                       QString::asprintf("%.1f", slice.percentage));
            // The label sits two thirds of the way along the slice: at 160 degrees for one from 0
            // to 240. The point lies 22 outside the ring and then moves 10 left and up, because it
            // marks the text's top left corner.
            const double theta = from + slice.sweep - slice.sweep / 3;
            slice.labelOrigin =
                QPointF(c.x() - kPieLabelShift + (r + kPieLabelDistance) * std::cos(theta),
                        c.y() - kPieLabelShift + (r + kPieLabelDistance) * std::sin(theta));
        }
        from += slice.sweep;
        slices.append(slice);
    }
    return slices;
}

bool UIReportDiagram::drawsTotal() const
{
    return getTotal() > 0 && m_showTotal;
}

QString UIReportDiagram::totalText() const
{
    return RoundingMethods::bankingRoundingString(getClearTotal(), currencySymbol());
}

void UIReportDiagram::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = m_ellipseCentre;
    // Carries over to the chart's name at the end: dark grey once a slice has been drawn, black
    // again when the total is written.
    QColor textColor(Qt::black);

    const QList<Slice> slices = m_radius > 0 ? drawnSlices() : QList<Slice>();
    const QFont labelFont = KitDrawing::boldSystemFont(kPieLabelFontSize);
    for (const Slice& slice : slices) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(slice.item->color());
        painter.drawPath(pieRingSegment(c, m_radius, slice));
        textColor = kPieLabelColor;
        if (slice.label.isEmpty())
            continue;
        painter.setFont(labelFont);
        painter.setPen(kPieLabelColor);
        const QFontMetricsF metrics(labelFont);
        painter.drawText(
            QRectF(slice.labelOrigin,
                   QSizeF(metrics.horizontalAdvance(slice.label) + 1, metrics.height())),
            Qt::AlignLeft | Qt::AlignTop, slice.label);
    }

    const QFont totalFont = KitDrawing::boldSystemFont(kPieTotalFontSize);
    if (drawsTotal()) {
        textColor = Qt::black;
        drawPieCentredText(painter, Strings::text("InOutcomeTotalTitle"), c.x(), c.y() - 20,
                           totalFont, textColor);
        drawPieCentredText(painter, totalText(), c.x(), c.y(), totalFont, textColor);
    }
    if (!m_nameOfPieChart.isEmpty())
        drawPieCentredText(painter, m_nameOfPieChart, c.x(), m_captionTop, totalFont, textColor);
}

void UIReportDiagram::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_oldPoint = event->position();
    m_move = false;
}

void UIReportDiagram::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    // One move event, however small, makes this a drag, and the release then starts no tap.
    m_move = true;
    const QPointF current = event->position();
    // A vector of zero length (a finger on the very centre) turns nothing.
    setStart(m_start + turnAngle(m_oldPoint - m_ellipseCentre, current - m_ellipseCentre));
    // Moving the reference point along makes each event add just the angle since the one before;
    // kept at the press point, it would add the earlier turns again.
    m_oldPoint = current;
    redraw();
}

void UIReportDiagram::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (!m_move)
        tap(m_oldPoint);
    m_move = false;
}

// Turns the tapped direction itself to the arrow, not the middle of its slice. A tap straight to
// the right of the centre is a quarter turn away, 4.5 degrees in each of 20 steps. A tap on the
// centre or already in line with the arrow does nothing.
void UIReportDiagram::tap(const QPointF& point)
{
    const double turn = turnAngle(point - m_ellipseCentre, arrowPoint() - m_ellipseCentre);
    if (turn == 0)
        return;
    // A new tap takes over a running turn: its own angle, its own 20 steps.
    m_angle = turn / kTapSteps;
    m_step = 0;
    setStart(m_start + m_angle);
    m_tapTimer.start(kTapFirstDelayMs);
    tellDelegate();
}

// Draws the advance made earlier and then prepares the next. tap makes the first of the 20
// advances and this slot the other 19, while m_step goes from 0 to 18; the call that finds 19
// draws the end position and leaves the timer stopped.
void UIReportDiagram::rotation()
{
    redraw();
    if (m_step <= kTapSteps - 2) {
        setStart(m_start + m_angle);
        ++m_step;
        m_tapTimer.start(kTapStepDelayMs);
    }
}

} // namespace dorvask
