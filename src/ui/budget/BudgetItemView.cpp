/*
 * Draws one budget category as a background picture, icon, title, sums and progress bar, and turns
 * a left press and release inside it into clicked(). The setters for frame, category, figures and
 * section flag end in layoutSubviews(), which places the children from m_frame and also picks the
 * title text to suit the height. The category has to be set before the figures, because
 * setBudgetItem() reads it for the currency and the expense test. Selection just swaps the
 * background picture.
 */
#include "ui/budget/BudgetItemView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomProgressView.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QMouseEvent>
#include <QPixmap>

#include <cmath>

namespace dorvask {

const QColor BudgetItemView::kOverPlanColor(115, 0, 0);
// Deep enough to read on the beige line picture.
const QColor BudgetItemView::kWithinPlanColor(0, 80, 0);

namespace {

const QString kCellPicture = QStringLiteral("IPad_budzhet_cell.png");
const QString kSelectedCellPicture = QStringLiteral("IPad_budzhet_cell_selected.png");
const QString kEmptyIcon = QStringLiteral("empty.png");
// Rows and headers of the list are this high; taller items show their description apart.
constexpr double kListItemHeight = 67;

UILabel* makeLabel(const QFont& font, QWidget* parent)
{
    auto* label = new UILabel(parent);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(font);
    label->setElideMode(Qt::ElideRight);
    return label;
}

} // namespace

BudgetItemView::BudgetItemView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_backgroundImageView = new UIImageView(kCellPicture, this);
    m_imageButton = new UIImageButton(QRectF(), this);
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_imageButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel =
        makeLabel(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize), this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setMinimumFontSize(14);
    m_planSumLabel =
        makeLabel(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize), this);
    m_planSumLabel->setObjectName(QStringLiteral("planSumLabel"));
    m_factSumLabel = makeLabel(UIConfiguration::boldSystemFontOfSize(13), this);
    m_factSumLabel->setObjectName(QStringLiteral("factSumLabel"));
    m_progressView = new UICustomProgressView(this);
    m_descriptionLabel =
        makeLabel(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize - 1), this);
    m_descriptionLabel->setMinimumFontSize(14);
    m_descriptionLabel->setWordWrap(true);
    // Qt would otherwise deliver a press to the child under the cursor. Making the direct children
    // transparent brings it to this view, where press and release are paired, so a child added
    // later needs the same attribute.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Runs last because layoutSubviews() dereferences the children created above.
    setFrame(frame);
}

BudgetItemView::~BudgetItemView() = default;

void BudgetItemView::setFrame(const QRectF& frame)
{
    // Stored before setGeometry(), so that a resize event raised by that call is compared with the
    // new size and need not lay out a second time.
    m_frame = frame;
    setGeometry(frame.toRect());
    layoutSubviews();
}

QRectF BudgetItemView::frame() const
{
    return m_frame;
}

std::shared_ptr<Categories> BudgetItemView::item() const
{
    return m_item;
}

void BudgetItemView::setItem(const std::shared_ptr<Categories>& item)
{
    m_item = item;
    if (item) {
        const QImage image = item->image();
        // The layout reserves the icon column only when the button has a picture, so the fallback,
        // once loaded, keeps a category without an image in line with the others.
        m_imageButton->setImage(image.isNull() ? KitImages::imageNamed(kEmptyIcon)
                                               : QPixmap::fromImage(image));
        m_titleLabel->setText(item->nameWithDescription());
        m_descriptionLabel->setText(item->description());
        m_progressView->show();
    } else {
        // A null picture makes layoutSubviews() hide the button and start the text at x 8.
        m_imageButton->setImage(QPixmap());
        m_progressView->hide();
    }
    // This also settles the title: name and description fitted to the width in a low view, the
    // bare name in a tall one.
    layoutSubviews();
}

std::shared_ptr<BudgetInfo> BudgetItemView::budgetItem() const
{
    return m_budgetItem;
}

void BudgetItemView::setBudgetItem(const std::shared_ptr<BudgetInfo>& budgetItem)
{
    m_budgetItem = budgetItem;
    if (!budgetItem) {
        layoutSubviews();
        return;
    }
    QString symbol;
    if (m_item) {
        std::shared_ptr<Currency> currency;
        // The currency of the category's first plan item wins over the category's own; with
        // neither, the symbol stays empty.
        if (const auto categories = openProfileLogic<CategoryLogic, Categories>()) {
            if (const auto first = categories->firstPlanItemForCategory(m_item))
                currency = first->currency();
        }
        if (!currency)
            currency = m_item->currency();
        if (currency)
            symbol = currency->symbol();
    }
    const double fact = budgetItem->factSum();
    const double plan = budgetItem->planSum();
    m_factSumLabel->setText(QStringLiteral("%1: %2").arg(
        Strings::text("FactTitle"), RoundingMethods::bankingRoundingString(fact, symbol)));
    const bool isExpense = m_item && m_item->flowType() == Categories::kExpense;
    // Only an expense strictly above its plan gets the over-plan colour: a fact of 120 against a
    // plan of 100 does, 100 against 100 does not, and neither does an income of 120 against 100.
    m_factSumLabel->setTextColor(isExpense && fact > plan ? kOverPlanColor : kWithinPlanColor);
    m_planSumLabel->setText(RoundingMethods::bankingRoundingString(plan, symbol));
    m_progressView->setAlertWhenFull(isExpense);
    m_progressView->setProgress(budgetItem->progressValue());
    layoutSubviews();
}

bool BudgetItemView::isSection() const
{
    return m_isSection;
}

void BudgetItemView::setIsSection(bool isSection)
{
    m_isSection = isSection;
    layoutSubviews();
}

bool BudgetItemView::isSelected() const
{
    return m_selected;
}

void BudgetItemView::setSelected(bool selected)
{
    m_selected = selected;
    m_backgroundImageView->setImageName(selected ? kSelectedCellPicture : kCellPicture);
}

UIImageView* BudgetItemView::backgroundImageView() const
{
    return m_backgroundImageView;
}

UIImageButton* BudgetItemView::imageButton() const
{
    return m_imageButton;
}

UILabel* BudgetItemView::titleLabel() const
{
    return m_titleLabel;
}

UILabel* BudgetItemView::planSumLabel() const
{
    return m_planSumLabel;
}

UILabel* BudgetItemView::factSumLabel() const
{
    return m_factSumLabel;
}

UILabel* BudgetItemView::descriptionLabel() const
{
    return m_descriptionLabel;
}

UICustomProgressView* BudgetItemView::progressView() const
{
    return m_progressView;
}

void BudgetItemView::layoutSubviews()
{
    const double w = m_frame.width();
    const double h = m_frame.height();
    const double bar = h > kListItemHeight ? 10 : 5;
    m_backgroundImageView->setFrame(QRectF(0, 7, w, 60));

    const bool hasIcon = !m_imageButton->image().isNull();
    QRectF icon(5, 0, 0, 0);
    if (hasIcon) {
        // With h 67 the bar is 5, so the square starts as (3, 7, 55, 55) and shrinks to (6, 10,
        // 49, 49); outside a section header it then moves to x 3.
        icon = QRectF(3, 6 + std::round((h - bar - 60) / 2), 60 - bar, 60 - bar)
                   .adjusted(3, 3, -3, -3);
        if (!m_isSection)
            icon.translate(-3, 0);
    }
    m_imageButton->setVisible(hasIcon);
    m_imageButton->setFrame(icon);
    // Adds the inset back on the right: at h 67 a section header gets x 58 and text at 61, a plain
    // row 55 and 58, and a view without an icon 5 and 8.
    const double x = hasIcon ? icon.adjusted(-3, 0, 3, 0).right() : icon.right();

    const double textX = x + 3;
    const double textWidth = std::max(0.0, w - x - 3);
    m_titleLabel->setFrame(QRectF(textX, 7, textWidth, 20));
    m_factSumLabel->setFrame(QRectF(textX, 27, textWidth, 15));
    m_planSumLabel->setFrame(QRectF(textX, 42, textWidth, 20));
    m_progressView->setGeometry(QRectF(0, h - bar + 1, w, bar).toRect());

    const QString name = m_item ? m_item->name() : QString();
    const QString description = m_item ? m_item->description() : QString();
    if (h <= kListItemHeight) {
        m_descriptionLabel->setFrame(QRectF());
        m_descriptionLabel->hide();
        if (m_item)
            m_titleLabel->setText(stringhelpers::stringWithDescription(
                name, description, m_titleLabel->font(), textWidth));
    } else {
        // Fills the space between the plan sum, which ends at 62, and the bar: at h 100 that is
        // 100 - 10 - 62 = 28. The clamp at 0 covers heights just above the list height.
        m_descriptionLabel->setFrame(QRectF(textX, 62, textWidth, std::max(0.0, h - bar - 62)));
        m_descriptionLabel->setText(stringhelpers::shortStringForString(description));
        m_descriptionLabel->show();
        if (m_item)
            m_titleLabel->setText(name);
    }
}

void BudgetItemView::mousePressEvent(QMouseEvent* event)
{
    // A press of another button disarms a pending left press.
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting keeps the press from going on to the parent widget.
    event->accept();
}

void BudgetItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // Disarmed before the test, so one press gives at most one click, and releasing outside the
    // view gives none.
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void BudgetItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A size set by a parent or layout instead of setFrame() is taken over into m_frame here; the
    // position in m_frame stays as it was.
    if (size() != m_frame.size().toSize()) {
        m_frame.setSize(size());
        layoutSubviews();
    }
}

} // namespace dorvask
