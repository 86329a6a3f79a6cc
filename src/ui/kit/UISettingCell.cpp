/*
 * Shows a caption, the name of a chosen entry and a button for clearing it. setObject switches the
 * row between two states, with and without an entry, and sets the name, the button's visibility
 * and the name's width together. Nothing here reacts to the button, so its owner has to handle the
 * click and call setObject with null to show the empty state.
 */
#include "ui/kit/UISettingCell.h"

#include "foundation/Strings.h"
#include "model/Categories.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

namespace {

// The name runs from 105 to 270 beside the clear button, which starts at 275, and to 290 when the
// button is hidden.
constexpr double kItemX = 105;
constexpr double kItemY = 10;
constexpr double kItemHeight = 20;
// Without the clear button the name may use its room too.
constexpr double kItemWidthWithClear = 165;
constexpr double kItemWidthAlone = 185;

} // namespace

UISettingCell::UISettingCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(16));
    m_clearButton = new UICustomButton(QRectF(275, 10, 20, 20), 0, contentView());
    m_itemLabel = new UILabel(contentView());
    m_itemLabel->setFrame(QRectF(kItemX, kItemY, kItemWidthWithClear, kItemHeight));
    m_itemLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_itemLabel->setFont(UIConfiguration::systemFontOfSize(16));
    m_itemLabel->setTextColor(QColor::fromRgbF(0.196F, 0.31F, 0.522F));
    m_itemLabel->setBackgroundColor(Qt::transparent);
    // Mouse events pass through the label as if it were not there, so it does not swallow presses
    // meant for the row.
    m_itemLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

UISettingCell::~UISettingCell() = default;

UICustomButton* UISettingCell::clearButton() const
{
    return m_clearButton;
}

UILabel* UISettingCell::itemLabel() const
{
    return m_itemLabel;
}

void UISettingCell::setText(const QString& text)
{
    textLabel()->setText(text);
}

void UISettingCell::setObject(const std::shared_ptr<BaseSyncObject>& object)
{
    if (object) {
        const auto category = std::dynamic_pointer_cast<Categories>(object);
        m_itemLabel->setText(category ? category->fullName() : object->name());
        m_clearButton->show();
    } else {
        m_itemLabel->setText(Strings::text("EmptyTitle"));
        m_clearButton->hide();
    }
    m_itemLabel->setFrame(
        QRectF(kItemX, kItemY, object ? kItemWidthWithClear : kItemWidthAlone, kItemHeight));
}

} // namespace dorvask
