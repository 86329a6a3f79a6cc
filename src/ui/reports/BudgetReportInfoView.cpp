/*
 * Paints a dark translucent panel with coloured squares beside their texts, and fades the whole
 * widget out when the close button is clicked. Panel, rows and separator are computed from the
 * current size at each painting, while the button is a child widget and has to be moved in
 * resizeEvent. The fade runs on an opacity effect that is made on first use and kept.
 */
#include "ui/reports/BudgetReportInfoView.h"

#include "foundation/Strings.h"
#include "ui/kit/CloseHelpButton.h"
#include "ui/kit/UIConfiguration.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace dorvask {

namespace {

struct BudgetLegendEntry
{
    double offset;
    float red;
    float green;
    float blue;
    const char* key;
};

// Offsets count from the panel's top. The fourth row ends at 160 and the fifth starts at 200,
// which leaves room for the separator at 175 to 178; moving rows means checking separatorRect too.
constexpr BudgetLegendEntry kBudgetLegendEntries[] = {
    {20, 0.125f, 0.435f, 0.75f, "BudgetReportInfoItem_1"},
    {60, 0.38f, 0.76f, 0.19f, "BudgetReportInfoItem_2"},
    {100, 0.69f, 0.07f, 0.047f, "BudgetReportInfoItem_3"},
    {140, 1.0f, 0.6f, 0.0f, "BudgetReportInfoItem_4"},
    {200, 0.125f, 0.435f, 0.75f, "BudgetReportInfoItem_5"},
    {240, 0.69f, 0.07f, 0.047f, "BudgetReportInfoItem_6"},
};

} // namespace

BudgetReportInfoView::BudgetReportInfoView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TranslucentBackground);
    // Made with an empty frame that placeCloseButton fills in. The resize event of a widget not
    // yet shown arrives later, so resizeEvent finds the button in place.
    m_closeButton = new CloseHelpButton(QRectF(), this);
    m_closeButton->setIsWhite(true);
    connect(m_closeButton, &QAbstractButton::clicked, this, &BudgetReportInfoView::hideHelp);
    placeCloseButton();
}

BudgetReportInfoView::~BudgetReportInfoView() = default;

// At a width of 400 the button spans 320 to 350, flush with the panel's right edge.
void BudgetReportInfoView::placeCloseButton()
{
    // In the panel's top right corner, wherever the panel itself sits in its parent.
    m_closeButton->setFrame(QRectF(width() - 80, 50, 30, 30));
}

void BudgetReportInfoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCloseButton();
}

QRectF BudgetReportInfoView::panelRect() const
{
    // A widget narrower than 100 gives a negative width here, hence the lower limit of 0 on the
    // text and separator widths.
    return QRectF(rect()).adjusted(50, 50, -50, -50);
}

QList<BudgetReportInfoView::LegendRow> BudgetReportInfoView::legendRows() const
{
    const QRectF panel = panelRect();
    QList<LegendRow> rows;
    for (const BudgetLegendEntry& entry : kBudgetLegendEntries) {
        LegendRow row;
        row.square = QRectF(panel.left() + 20, panel.top() + entry.offset, 20, 20);
        row.text = QRectF(panel.left() + 60, panel.top() + entry.offset,
                          std::max(0.0, panel.width() - 80), 20);
        row.color = QColor::fromRgbF(entry.red, entry.green, entry.blue);
        // Carries the key; paintEvent looks up the wording when it draws.
        row.key = QString::fromLatin1(entry.key);
        rows.append(row);
    }
    return rows;
}

QRectF BudgetReportInfoView::separatorRect() const
{
    const QRectF panel = panelRect();
    return QRectF(panel.left() + 10, panel.top() + 175, std::max(0.0, panel.width() - 20), 3);
}

void BudgetReportInfoView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(panelRect(), 7.5, 7.5);
    painter.fillPath(panel, QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.9f));
    painter.setFont(UIConfiguration::boldSystemFontOfSize(13));
    for (const LegendRow& row : legendRows()) {
        painter.fillRect(row.square, row.color);
        painter.setPen(Qt::white);
        painter.drawText(row.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         Strings::text(row.key.toLatin1().constData()));
    }
    painter.fillRect(separatorRect(), QColor::fromRgbF(0.45f, 0.45f, 0.45f, 0.9f));
}

void BudgetReportInfoView::hideHelp()
{
    // Set before the fade starts, so clicks pass through at once and the button, as a child,
    // cannot start a second fade.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        m_fade->setOpacity(1.0);
        setGraphicsEffect(m_fade);
    }
    auto* animation = new QPropertyAnimation(m_fade, "opacity", this);
    animation->setDuration(kFadeMs);
    animation->setEasingCurve(QEasingCurve::InQuad);
    // Starting from the current opacity lets a repeated call go on from there instead of flashing
    // back to full.
    animation->setStartValue(m_fade->opacity());
    animation->setEndValue(0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double BudgetReportInfoView::opacity() const
{
    return m_fade ? m_fade->opacity() : 1.0;
}

} // namespace dorvask
