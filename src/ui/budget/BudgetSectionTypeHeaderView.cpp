/*
 * Draws a folder-tab header and reports a tap on it to a weakly held delegate. The constructor
 * builds the background, folder picture and title, lets mouse events fall through them, and sets
 * the frame last. A tap reaches selected(), which tells the delegate and then marks the header
 * through setSelected(). setSelected() is where the folder picture and title colour are chosen,
 * from the selected flag and m_mainHeader.
 */
#include "ui/budget/BudgetSectionTypeHeaderView.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

namespace {

const QString kFolder = QStringLiteral("IPad_budget_section.png");
const QString kFolderMain = QStringLiteral("IPad_budget_section_main.png");
const QString kFolderSelected = QStringLiteral("IPad_budget_section_main_highlighted.png");

} // namespace

BudgetSectionTypeHeaderView::BudgetSectionTypeHeaderView(const QRectF& frame, QWidget* parent)
    : BudgetBaseSectionView(QRectF(), parent)
{
    // The base class reports the tap, and this connection turns it into a selection.
    connect(this, &BudgetBaseSectionView::clicked, this, &BudgetSectionTypeHeaderView::selected);
    m_backgroundImageView = new UIImageView(QStringLiteral("IPad_budzhet_fon_yachyki.png"), this);
    m_folderImageView = new UIImageView(kFolder, this);
    m_titleLabel = new UILabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setFont(UIConfiguration::boldSystemFontOfSize(14));
    // Mouse events must pass through to the header itself, or a tap on the title or picture would
    // not count as a tap on the header. The loop has to follow the creation of the children, since
    // it covers just those that exist by now.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The base got an empty rectangle; the real frame is set once there are children to lay out.
    setFrame(frame);
}

BudgetSectionTypeHeaderView::~BudgetSectionTypeHeaderView() = default;

BudgetSectionTypeHeaderViewDelegate* BudgetSectionTypeHeaderView::delegate() const
{
    return m_delegate.get();
}

void BudgetSectionTypeHeaderView::setDelegate(BudgetSectionTypeHeaderViewDelegate* delegate)
{
    m_delegate.set(delegate);
}

QString BudgetSectionTypeHeaderView::text() const
{
    return m_titleLabel->text();
}

void BudgetSectionTypeHeaderView::setText(const QString& text)
{
    m_titleLabel->setText(text);
}

int BudgetSectionTypeHeaderView::type() const
{
    return m_type;
}

void BudgetSectionTypeHeaderView::setType(int type)
{
    m_type = type;
}

bool BudgetSectionTypeHeaderView::mainHeader() const
{
    return m_mainHeader;
}

void BudgetSectionTypeHeaderView::setMainHeader(bool mainHeader)
{
    // Stores the flag alone. The folder picture follows it at the next setSelected() call, so set
    // this first.
    m_mainHeader = mainHeader;
}

bool BudgetSectionTypeHeaderView::drawBackground() const
{
    return m_drawBackground;
}

void BudgetSectionTypeHeaderView::setDrawBackground(bool drawBackground)
{
    m_drawBackground = drawBackground;
    m_backgroundImageView->setVisible(drawBackground);
}

bool BudgetSectionTypeHeaderView::isSelected() const
{
    return m_selected;
}

void BudgetSectionTypeHeaderView::setSelected(bool selected)
{
    m_selected = selected;
    // Selection outranks the main-header look: a selected main header shows kFolderSelected, and
    // it returns to kFolderMain when deselected.
    m_folderImageView->setImageName(selected       ? kFolderSelected
                                    : m_mainHeader ? kFolderMain
                                                   : kFolder);
    // The chosen folder is a deep red: its title turns light to stay readable.
    m_titleLabel->setTextColor(selected ? UIConfiguration::systemWhiteColor() : QColor(Qt::black));
}

UILabel* BudgetSectionTypeHeaderView::titleLabel() const
{
    return m_titleLabel;
}

UIImageView* BudgetSectionTypeHeaderView::folderImageView() const
{
    return m_folderImageView;
}

UIImageView* BudgetSectionTypeHeaderView::backgroundImageView() const
{
    return m_backgroundImageView;
}

void BudgetSectionTypeHeaderView::selected()
{
    // The delegate is told before the header marks itself, so a delegate that deselects its
    // headers in the call still leaves this one selected.
    if (BudgetSectionTypeHeaderViewDelegate* target = m_delegate.get())
        target->budgetSectionTypeHeaderViewSelected(this);
    setSelected(true);
}

void BudgetSectionTypeHeaderView::layoutForFrame()
{
    if (!m_folderImageView)
        return;
    const QRectF bounds(QPointF(), frame().size());
    const double pictureHeight = m_folderImageView->imageSize().height();
    // The picture sits on the bottom edge: in a header 44 high, a picture 30 high starts at 14. A
    // picture taller than the header gets a negative y and loses its top.
    const double folderY = bounds.height() - pictureHeight;
    m_folderImageView->setFrame(QRectF(0, folderY, bounds.width(), pictureHeight));
    m_titleLabel->setFrame(QRectF(35, folderY, 150, 25));
    m_backgroundImageView->setFrame(bounds);
}

} // namespace dorvask
