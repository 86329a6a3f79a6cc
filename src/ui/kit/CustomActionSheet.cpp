/*
 * Shows a popup menu with a dark band on top, holding a title, a caption and a two-way switch, and
 * numbered buttons below. A button's number is its position in m_buttons, and the triggered
 * handlers, the index getters and the emitted signal all use it. Picking an entry, closing the
 * menu and dismissing it from code all end in answer(), which lets only the first through.
 * showInView() arms it again, so a sheet can be shown repeatedly.
 */
#include "ui/kit/CustomActionSheet.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"

#include <QTimer>
#include <QWidgetAction>

#include <algorithm>
#include <functional>
#include <utility>

namespace dorvask {

namespace {

// The rows stack as title 10 to 30, caption 40 to 60 and control 70 to 107. With kTitleTop used
// again as the bottom margin, the band is at least 117 high.
constexpr int kBandWidth = 300;
constexpr int kTitleTop = 10;
constexpr int kCaptionTop = 40;
constexpr int kControlTop = 70;
constexpr int kControlHeight = 37;
constexpr int kControlInset = 20;
constexpr int kLineHeight = 20;

// The sheet's top band; it re-lays its children whenever the menu gives it a new width.
class SheetBand : public QWidget
{
public:
    explicit SheetBand(std::function<void()> relayout)
        : m_relayout(std::move(relayout))
    {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_relayout)
            m_relayout();
    }

private:
    std::function<void()> m_relayout;
};

} // namespace

CustomActionSheet::CustomActionSheet(const QString& title, const QString& cancelButtonTitle,
                                     const QString& destructiveButtonTitle,
                                     const QStringList& otherButtonTitles, QWidget* parent)
    : QMenu(title, parent)
{
    m_header = new SheetBand([this] { layoutBand(); });
    // The band is dark so that the white caption and title read on it.
    m_header->setAutoFillBackground(true);
    QPalette band = m_header->palette();
    band.setColor(QPalette::Window, UIConfiguration::modalDarkBraunColor());
    m_header->setPalette(band);
    m_header->setMinimumSize(kBandWidth, kControlTop + kControlHeight + kTitleTop);

    // An empty title creates no label, so sheetTitleLabel() returns null; the band keeps its
    // height.
    if (!title.isEmpty()) {
        m_sheetTitleLabel = new UILabel(title, m_header);
        m_sheetTitleLabel->setAlignment(Qt::AlignCenter);
        m_sheetTitleLabel->setTextColor(UIConfiguration::systemWhiteColor());
        m_sheetTitleLabel->setFont(UIConfiguration::boldSystemFontOfSize(13));
        m_sheetTitleLabel->setBackgroundColor(Qt::transparent);
    }

    m_segmentedControl = new UICustomSegmentedControl(QRectF(), m_header);
    m_segmentedControl->setType(UICustomSegmentedControl::kSkinLight);
    m_segmentedControl->setItems(QStringList{Strings::text("QuickenDateFormatTypeLite"),
                                             Strings::text("RegionalSettingsDateFormatTypeLite")});
    m_segmentedControl->setSelectedIndex(0);

    m_titleLabel = new UILabel(Strings::text("QIFDateFormatType"), m_header);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setTextColor(Qt::white);
    m_titleLabel->setFont(UIConfiguration::systemFontOfSize(13));

    auto* headerAction = new QWidgetAction(this);
    // The action takes ownership of the band. It is not added to m_buttons, so it does not shift
    // the button numbers.
    headerAction->setDefaultWidget(m_header);
    addAction(headerAction);
    // A hidden widget gets its resize event only when shown, so the first layout is done by hand.
    layoutBand();

    if (!destructiveButtonTitle.isEmpty()) {
        // Each index is read before addButton() appends, so it names the button about to be added.
        // With a destructive title, two others and a cancel title the numbers are 0, 1 and 2, then
        // 3; without the destructive one, cancel is 2.
        m_destructiveButtonIndex = int(m_buttons.size());
        addButton(destructiveButtonTitle);
    }
    // Titles beyond kMaxOtherButtons are dropped without notice.
    const QStringList others = otherButtonTitles.mid(0, kMaxOtherButtons);
    if (!others.isEmpty())
        m_firstOtherButtonIndex = int(m_buttons.size());
    for (const QString& other : others)
        addButton(other);
    if (!cancelButtonTitle.isEmpty()) {
        // The separator is not in m_buttons and takes no number.
        addSeparator();
        m_cancelButtonIndex = int(m_buttons.size());
        addButton(cancelButtonTitle);
    }

    connect(this, &QMenu::aboutToHide, this, [this] {
        // A chosen entry is triggered after the menu hides; only a sheet closed without one
        // answers Cancel.
        QTimer::singleShot(0, this, [this] { answer(m_cancelButtonIndex); });
    });
}

CustomActionSheet::~CustomActionSheet() = default;

// The handler keeps the index by value, so m_buttons may only grow at its end; removing or
// reordering entries would make buttons report wrong numbers.
void CustomActionSheet::addButton(const QString& title)
{
    QAction* action = addAction(title);
    const int index = int(m_buttons.size());
    m_buttons.append(action);
    connect(action, &QAction::triggered, this, [this, index] { answer(index); });
}

// The first call since showInView() emits the signal and later ones return. This is what silences
// the delayed Cancel after an entry was chosen.
void CustomActionSheet::answer(int buttonIndex)
{
    if (std::exchange(m_answered, true))
        return;
    emit didDismissWithButtonIndex(buttonIndex);
}

// Only the sheet title may be missing. The caption and the control are used unchecked, so both
// must exist before the first call. A band 300 wide gives a control 260 wide.
void CustomActionSheet::layoutBand()
{
    const int width = m_header->width();
    if (m_sheetTitleLabel)
        m_sheetTitleLabel->setFrame(QRectF(0, kTitleTop, width, kLineHeight));
    m_titleLabel->setFrame(QRectF(0, kCaptionTop, width, kLineHeight));
    m_segmentedControl->setFrame(
        QRectF(kControlInset, kControlTop, std::max(0, width - 2 * kControlInset), kControlHeight));
}

UICustomSegmentedControl* CustomActionSheet::segmentedControl() const
{
    return m_segmentedControl;
}

UILabel* CustomActionSheet::titleLabel() const
{
    return m_titleLabel;
}

UILabel* CustomActionSheet::sheetTitleLabel() const
{
    return m_sheetTitleLabel;
}

// Starts at 0, because the constructor selects the first item.
int CustomActionSheet::selectedIndex() const
{
    return m_segmentedControl->selectedIndex();
}

QStringList CustomActionSheet::buttonTitles() const
{
    QStringList titles;
    for (const QAction* action : m_buttons)
        titles.append(action->text());
    return titles;
}

int CustomActionSheet::numberOfButtons() const
{
    return int(m_buttons.size());
}

int CustomActionSheet::cancelButtonIndex() const
{
    return m_cancelButtonIndex;
}

int CustomActionSheet::destructiveButtonIndex() const
{
    return m_destructiveButtonIndex;
}

int CustomActionSheet::firstOtherButtonIndex() const
{
    return m_firstOtherButtonIndex;
}

void CustomActionSheet::showInView(QWidget* view)
{
    // Reset before the popup opens, or a sheet shown a second time would never answer.
    m_answered = false;
    // popup() returns at once and puts the menu's top left corner at the view's centre, as far as
    // the screen allows.
    if (view)
        popup(view->mapToGlobal(view->rect().center()));
    else
        popup(QPoint());
}

void CustomActionSheet::dismissWithClickedButtonIndex(int buttonIndex)
{
    // An unknown index is ignored and the sheet stays open.
    if (buttonIndex < 0 || buttonIndex >= m_buttons.size())
        return;
    // Answered before closing, so the Cancel that hiding the menu schedules comes too late to
    // count.
    answer(buttonIndex);
    close();
}

} // namespace dorvask
