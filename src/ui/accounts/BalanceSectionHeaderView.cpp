#include "ui/accounts/BalanceSectionHeaderView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace dorvask {

namespace {

const QString kTextureImage = QStringLiteral("IPad_budzhet_fon_yachyki.png");
const QString kSelectedBand = QStringLiteral("IPad_budget_section_main_highlighted.png");
const QString kMainBand = QStringLiteral("IPad_budget_section_main.png");
const QString kKindBand = QStringLiteral("IPad_budget_section.png");

constexpr double kTitleWidth = 160;
constexpr double kTotalWidth = 145;
constexpr double kSectionLineHeight = 22;
// Where the folder picture's tab steps down to its body, from the picture's top.
constexpr double kFolderStep = 14;

// Takes taps over the header and draws nothing, so the band shows through.
class InvisibleButton : public QAbstractButton
{
public:
    explicit InvisibleButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The tile texture: pale squares with a fine seam, the same look the account rows sit on.
void drawTexture(QPainter& painter, const QRectF& area)
{
    painter.fillRect(area, QColor(236, 230, 216));
    painter.setPen(QPen(QColor(214, 205, 186), 1));
    constexpr double tile = 16;
    for (double x = area.left(); x <= area.right(); x += tile)
        painter.drawLine(QPointF(x + 0.5, area.top()), QPointF(x + 0.5, area.bottom()));
    for (double y = area.top(); y <= area.bottom(); y += tile)
        painter.drawLine(QPointF(area.left(), y + 0.5), QPointF(area.right(), y + 0.5));
}

// A band in the header's own colours: light enough for the black title, and for the chosen band
// the deep red of its picture under the light title.
void drawBand(QPainter& painter, const QRectF& area, const QString& name)
{
    QColor top(224, 218, 204);
    QColor bottom(196, 187, 166);
    if (name == kMainBand) {
        top = QColor(205, 196, 176);
        bottom = QColor(168, 156, 130);
    } else if (name == kSelectedBand) {
        top = QColor(143, 63, 28);
        bottom = QColor(120, 50, 20);
    }
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 140), 1));
    painter.drawLine(QPointF(area.left(), area.top() + 0.5),
                     QPointF(area.right(), area.top() + 0.5));
    painter.setPen(QPen(bottom.darker(130), 1));
    painter.drawLine(QPointF(area.left(), area.bottom() - 0.5),
                     QPointF(area.right(), area.bottom() - 0.5));
}

} // namespace

BalanceSectionHeaderView::BalanceSectionHeaderView(const QRectF& frame, QWidget* parent)
    : UICustomSectionHeader(frame, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const double side = frame.height();
    m_helpButtonFrame = QRectF(kHelpButtonX, kHelpButtonY, side, side);
    placeHelpButton();

    m_allViewButton = new InvisibleButton(this);
    m_allViewButton->setObjectName(QStringLiteral("allViewButton"));
    m_allViewButton->setGeometry(
        QRectF(frame.x(), frame.y(), m_helpButtonFrame.x(), frame.height()).toRect());
    // Under the help and action buttons, so those keep their own taps.
    m_allViewButton->lower();
}

BalanceSectionHeaderView::~BalanceSectionHeaderView() = default;

bool BalanceSectionHeaderView::isSelected() const
{
    return m_isSelected;
}

void BalanceSectionHeaderView::setSelected(bool selected)
{
    m_isSelected = selected;
    update();
}

void BalanceSectionHeaderView::setSum(double sum)
{
    UICustomSectionHeader::setSum(sum);
    update();
}

void BalanceSectionHeaderView::setFrame(const QRectF& frame)
{
    UICustomSectionHeader::setFrame(frame);
    placeHelpButton();
}

void BalanceSectionHeaderView::setShowSum(bool showSum)
{
    UICustomSectionHeader::setShowSum(showSum);
    placeHelpButton();
}

void BalanceSectionHeaderView::setHelpButton(QAbstractButton* button)
{
    UICustomSectionHeader::setHelpButton(button);
    placeHelpButton();
}

bool BalanceSectionHeaderView::mainHeader() const
{
    return m_mainHeader;
}

void BalanceSectionHeaderView::setMainHeader(bool mainHeader)
{
    m_mainHeader = mainHeader;
}

bool BalanceSectionHeaderView::allCalculate() const
{
    return m_allCalculate;
}

void BalanceSectionHeaderView::setAllCalculate(bool allCalculate)
{
    m_allCalculate = allCalculate;
}

bool BalanceSectionHeaderView::drawBackground() const
{
    return m_drawBackground;
}

void BalanceSectionHeaderView::setDrawBackground(bool drawBackground)
{
    m_drawBackground = drawBackground;
}

QAbstractButton* BalanceSectionHeaderView::allViewButton() const
{
    return m_allViewButton;
}

QAbstractButton* BalanceSectionHeaderView::actionButton() const
{
    return m_actionButton;
}

void BalanceSectionHeaderView::setActionButton(QAbstractButton* button)
{
    if (button == m_actionButton)
        return;
    if (m_actionButton)
        m_actionButton->deleteLater();
    m_actionButton = button;
    if (m_actionButton) {
        m_actionButton->setParent(this);
        m_actionButton->show();
    }
    layoutSubviews();
}

QString BalanceSectionHeaderView::bandImageName() const
{
    if (m_isSelected)
        return kSelectedBand;
    return m_mainHeader ? kMainBand : kKindBand;
}

QRectF BalanceSectionHeaderView::bandRect() const
{
    const QString name = bandImageName();
    const double bandHeight = KitImages::hasImage(name)
                                  ? KitImages::imageNamed(name).deviceIndependentSize().height()
                                  : kBandHeight;
    return QRectF(0, height() - bandHeight, width(), bandHeight);
}

QRectF BalanceSectionHeaderView::headerTitleRect() const
{
    // The folder picture is lower than the plain band, and its tab's edge runs where the title
    // would be: the title then sits on the paper just above the folder.
    const QRectF band = bandRect();
    if (band.height() < kBandHeight)
        return QRectF(kTextX, std::max(0.0, band.top() - kSectionLineHeight), kTitleWidth,
                      kSectionLineHeight);
    return QRectF(kTextX, height() - 40, kTitleWidth, kSectionLineHeight);
}

QRectF BalanceSectionHeaderView::totalRect() const
{
    // In the folder, the total goes below the step of its tab.
    const QRectF band = bandRect();
    if (band.height() < kBandHeight)
        return QRectF(kTextX, band.top() + kFolderStep, kTotalWidth, kSectionLineHeight);
    return QRectF(kTextX, height() - 25, kTotalWidth, kSectionLineHeight);
}

QString BalanceSectionHeaderView::totalText() const
{
    return m_allCalculate ? amountText() : QStringLiteral("-");
}

QRectF BalanceSectionHeaderView::actionButtonFrame() const
{
    return QRectF(width() - 90, 0, 80, 20);
}

void BalanceSectionHeaderView::layoutSubviews()
{
    placeHelpButton();
    if (m_allViewButton) {
        // The tap area follows the header when the table stretches it, so a tap on the total
        // line below the first 44 points still chooses the group.
        m_allViewButton->setGeometry(QRectF(0, 0, placedHelpButtonFrame().x(), height()).toRect());
    }
    if (m_actionButton)
        m_actionButton->setGeometry(actionButtonFrame().toRect());
}

QRectF BalanceSectionHeaderView::placedHelpButtonFrame() const
{
    // The list is a few points narrower than the header was drawn for; the button's tap area
    // stays whole inside it rather than running past the list's edge.
    QRectF frame = m_helpButtonFrame;
    if (width() > 0)
        frame.moveLeft(std::max(0.0, std::min(frame.x(), width() - frame.width())));
    return frame;
}

void BalanceSectionHeaderView::placeHelpButton()
{
    if (QAbstractButton* button = helpButton(); button && !m_helpButtonFrame.isEmpty())
        button->setGeometry(placedHelpButtonFrame().toRect());
}

void BalanceSectionHeaderView::resizeEvent(QResizeEvent* event)
{
    UICustomSectionHeader::resizeEvent(event);
    layoutSubviews();
}

void BalanceSectionHeaderView::paintEvent(QPaintEvent* event)
{
    // Painted over what lies beneath: where neither the texture nor the band reaches, the list's
    // own background shows through. Clearing the area first would punch a hole through every
    // layer down to the window, which shows as a black strip.
    QPainter painter(this);
    const QRectF area = event->rect();
    painter.setClipRect(area);

    if (m_drawBackground) {
        if (KitImages::hasImage(kTextureImage))
            painter.drawPixmap(rect(), KitImages::imageNamed(kTextureImage));
        else
            drawTexture(painter, rect());
    }

    const QString band = bandImageName();
    if (KitImages::hasImage(band)) {
        const QPixmap picture = KitImages::imageNamed(band);
        painter.drawPixmap(bandRect(), picture, QRectF(QPointF(0, 0), picture.size()));
    } else {
        drawBand(painter, bandRect(), band);
    }

    // The chosen band is a deep red: a text on it turns light to stay readable, one on the paper
    // stays black.
    const QRectF bandArea = bandRect();
    const auto penFor = [&](const QRectF& area) {
        return m_isSelected && bandArea.contains(area.center())
                   ? UIConfiguration::systemWhiteColor()
                   : QColor(0, 0, 0);
    };
    const QFont font = KitDrawing::boldSystemFont(kFontSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    if (!text().isEmpty()) {
        const QRectF titleArea = headerTitleRect();
        painter.setPen(penFor(titleArea));
        painter.drawText(titleArea, flags,
                         metrics.elidedText(text(), Qt::ElideRight, titleArea.width()));
    }
    if (showSum()) {
        const QString total = totalText();
        if (total.isEmpty())
            return;
        const QRectF totalArea = totalRect();
        painter.setPen(penFor(totalArea));
        painter.drawText(totalArea, flags,
                         metrics.elidedText(total, Qt::ElideRight, totalArea.width()));
    }
}

} // namespace dorvask
