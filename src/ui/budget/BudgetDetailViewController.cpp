#include "ui/budget/BudgetDetailViewController.h"

#include "foundation/Strings.h"
#include "model/Categories.h"
#include "ui/budget/RazevuDezuziViewController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

BudgetDetailViewController::BudgetDetailViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("BudgetDetailViewController"));
}

BudgetDetailViewController::~BudgetDetailViewController() = default;

RazevuDezuziViewController* BudgetDetailViewController::masterController() const
{
    return m_master;
}

void BudgetDetailViewController::setMasterController(RazevuDezuziViewController* master)
{
    m_master = master;
}

void BudgetDetailViewController::setCategory(const std::shared_ptr<Categories>& category)
{
    m_content = Content::Category;
    m_category = category;
    showCaption();
}

void BudgetDetailViewController::setCategoryArray(const CategoryList& categories, int type)
{
    m_content = Content::CategoryArray;
    m_categoryArray = categories;
    m_categoryArrayType = type;
    showCaption();
}

void BudgetDetailViewController::setIncomeArray(const CategoryList& incomeArray,
                                                const CategoryList& outcomeArray)
{
    m_content = Content::IncomeAndOutcome;
    m_incomeArray = incomeArray;
    m_outcomeArray = outcomeArray;
    showCaption();
}

void BudgetDetailViewController::clearData()
{
    ++m_clearDataCount;
    m_content = Content::None;
    m_category.reset();
    m_categoryArray.clear();
    m_categoryArrayType = 0;
    m_incomeArray.clear();
    m_outcomeArray.clear();
    showCaption();
}

BudgetDetailViewController::Content BudgetDetailViewController::content() const
{
    return m_content;
}

std::shared_ptr<Categories> BudgetDetailViewController::category() const
{
    return m_category;
}

BudgetDetailViewController::CategoryList BudgetDetailViewController::categoryArray() const
{
    return m_categoryArray;
}

int BudgetDetailViewController::categoryArrayType() const
{
    return m_categoryArrayType;
}

BudgetDetailViewController::CategoryList BudgetDetailViewController::incomeArray() const
{
    return m_incomeArray;
}

BudgetDetailViewController::CategoryList BudgetDetailViewController::outcomeArray() const
{
    return m_outcomeArray;
}

int BudgetDetailViewController::clearDataCount() const
{
    return m_clearDataCount;
}

void BudgetDetailViewController::splitViewWillHideViewController(UIPopover* popover,
                                                                 const QString& buttonTitle)
{
    m_splitPopover = popover;
    m_splitButtonTitle = buttonTitle;
    if (isViewLoaded())
        refreshGui();
}

void BudgetDetailViewController::splitViewWillShowViewController()
{
    m_splitPopover = nullptr;
    if (isViewLoaded())
        refreshGui();
}

UIPopover* BudgetDetailViewController::splitPopoverController() const
{
    return m_splitPopover;
}

QAbstractButton* BudgetDetailViewController::splitButton() const
{
    return m_splitButton;
}

void BudgetDetailViewController::showPopoverForSplitView()
{
    if (m_splitPopover && topNavigationItemView() != nullptr)
        m_splitPopover->presentFromRect(QRect(0, 0, 10, 10), topNavigationItemView(),
                                        UIPopover::ArrowDirection::Left, true);
}

void BudgetDetailViewController::loadView()
{
    UIBaseViewController::loadView();
    auto* caption = new UILabel(this);
    caption->setObjectName(QStringLiteral("detailCaption"));
    caption->setBackgroundColor(Qt::transparent);
    caption->setFont(UIConfiguration::boldSystemFontOfSize(17));
    caption->setTextColor(UIConfiguration::systemBraunColor());
    caption->setAlignment(Qt::AlignCenter);
    m_caption = caption;
    showCaption();
}

void BudgetDetailViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    if (!isViewLoaded())
        return;
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        if (m_splitPopover) {
            if (!m_splitButton) {
                UIThemeButton* button = UIConfiguration::buttonItemWithText(m_splitButtonTitle);
                button->setObjectName(QStringLiteral("splitButton"));
                connect(button, &QAbstractButton::clicked, this,
                        &BudgetDetailViewController::showPopoverForSplitView);
                m_splitButton = button;
                bar->setLeftView(button);
            }
        } else if (m_splitButton) {
            bar->setLeftView(nullptr);
            m_splitButton = nullptr;
        }
    }
    if (m_caption)
        m_caption->setGeometry(rect().adjusted(20, 80, -20, -20));
}

void BudgetDetailViewController::showCaption()
{
    auto* caption = qobject_cast<UILabel*>(m_caption.data());
    if (!caption)
        return;
    QString text;
    switch (m_content) {
    case Content::Category:
        text = m_category ? m_category->fullName() : QString();
        break;
    case Content::CategoryArray:
        text = Strings::text(m_categoryArrayType == 1 ? "IncomeTitle" : "OutcomeTitle");
        break;
    case Content::IncomeAndOutcome:
        text = Strings::text("FiltrTypeAllTitle");
        break;
    case Content::None:
        break;
    }
    caption->setText(text);
}

} // namespace dorvask
