/*
 * Keeps a row's typed text, the payee it matches and that payee's icon in step. Typing reaches
 * searchTextField(), which looks up with increment set, while setPayeeName() looks up without it
 * and setPayee() takes the payee as given. These three paths store the result in m_payee, refresh
 * the icon and then ask for a layout, because layoutSubviews() reads both the icon and m_payee to
 * place the field and to show or hide the clear button.
 */
#include "ui/kit/PayeeTableViewCell.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UISearchTextField.h"
#include "ui/kit/UITextField.h"

#include <QPixmap>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kIconLeft = 10;
// Added to the icon's side, not to its right edge: in a row 40 high the side is 36, the icon spans
// 10 to 46 and the text starts at 36 + 15 = 51.
constexpr double kTextAfterIcon = 15;
constexpr double kTextWithoutIcon = 10;
// Kept free at the right even while the button is hidden, so the field's width does not change
// when a payee is matched or lost.
constexpr double kClearButtonRoom = 30;
const QRectF kClearButtonFrame(275, 10, 20, 20);

} // namespace

PayeeTableViewCell::PayeeTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                       QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
    , m_provider(OpenProfile::dataProvider())
{
    m_textField = new UISearchTextField(QRectF(0, 1, 270, 38), contentView());
    m_textField->textField()->QLineEdit::setFrame(false);
    m_textField->textField()->setPlaceholderText(Strings::text("PayeeTitle"));
    m_textField->textField()->setFont(UIConfiguration::systemValueFont());
    m_textField->setDelegate(this);

    m_imageButton = new UIImageButton(QRectF(0, 0, 40, 40), contentView());
    m_imageButton->setShowBackground(false);

    // The frame given here only lasts until layoutSubviews() moves the button to the content
    // view's right edge.
    setClearButton(new UICustomButton(kClearButtonFrame, 0));
    setNeedsLayout();
}

PayeeTableViewCell::~PayeeTableViewCell()
{
    // The field outlives this part of the row while the base class is torn down.
    m_textField->setDelegate(nullptr);
}

UIImageButton* PayeeTableViewCell::imageButton() const
{
    return m_imageButton;
}

UISearchTextField* PayeeTableViewCell::textField() const
{
    return m_textField;
}

std::shared_ptr<Payee> PayeeTableViewCell::payee() const
{
    return m_payee;
}

void PayeeTableViewCell::setPayee(std::shared_ptr<Payee> payee)
{
    m_payee = std::move(payee);
    showIcon();
    m_textField->setText(m_payee ? m_payee->name() : QString());
    setNeedsLayout();
}

QString PayeeTableViewCell::payeeName() const
{
    return m_textField->text();
}

// The text stays in the field even when no payee matches; the payee is then null and the icon
// empty.
void PayeeTableViewCell::setPayeeName(const QString& name)
{
    m_textField->setText(name);
    m_payee = findPayee(name, false);
    showIcon();
    setNeedsLayout();
}

bool PayeeTableViewCell::isFirstResponder() const
{
    return m_textField->isFirstResponder();
}

bool PayeeTableViewCell::becomeFirstResponder()
{
    return m_textField->becomeFirstResponder();
}

bool PayeeTableViewCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

void PayeeTableViewCell::setUserInteractionEnabled(bool enabled)
{
    m_textField->setUserInteractionEnabled(enabled);
}

UICustomButton* PayeeTableViewCell::clearButton() const
{
    return m_clearButton;
}

// Setting the same button again must return early, or the delete would destroy the button being
// installed. Null just removes the current one. As m_clearButton is a QPointer, a button already
// destroyed elsewhere reads as null and is not deleted twice.
void PayeeTableViewCell::setClearButton(UICustomButton* button)
{
    if (button == m_clearButton)
        return;
    delete m_clearButton.data();
    m_clearButton = button;
    if (button) {
        button->setParent(contentView());
        button->show();
    }
    setNeedsLayout();
}

QString PayeeTableViewCell::searchTextField(UISearchTextField* field, const QString& text)
{
    Q_UNUSED(field)
    m_payee.reset();
    m_payee = findPayee(text, true);
    showIcon();
    setNeedsLayout();
    return m_payee ? m_payee->name() : QString();
}

bool PayeeTableViewCell::searchTextFieldShouldReturn(UISearchTextField* field)
{
    // Editing ends before the text is read, so the notification carries the completed name and not
    // just the typed part.
    field->resignFirstResponder();
    NotificationCenter::defaultCenter().post(QString(notifications::kPayeeTableViewCellTextChanged),
                                             {{QString(kNotificationObjectKey), payeeName()}});
    return true;
}

void PayeeTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    // The base constructor lays out before this row has made its views.
    if (!m_textField)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    const double side = std::max(0.0, h - 4);
    m_imageButton->setFrame(QRectF(kIconLeft, 2, side, side));
    // An empty pixmap from showIcon() is what moves the text to the left edge, so the icon has to
    // be set before the layout runs.
    const double x = m_imageButton->image().isNull() ? kTextWithoutIcon : side + kTextAfterIcon;
    m_textField->setFrame(QRectF(x, 0, std::max(0.0, w - x - kClearButtonRoom), h));
    if (m_clearButton) {
        m_clearButton->setGeometry(QRectF(w - kClearButtonRoom, 10, 20, 20).toRect());
        m_clearButton->raise();
        // The button follows the matched payee, not the text: text that matches no payee leaves it
        // hidden.
        m_clearButton->setHidden(!m_payee);
    }
    m_textField->raise();
    m_textField->textField()->setTextColor(UIConfiguration::modalDarkBraunColor());
}

std::shared_ptr<Payee> PayeeTableViewCell::findPayee(const QString& text, bool increment) const
{
    const std::shared_ptr<BaseProvider> provider = m_provider.lock();
    PayeeLogic* payees = provider ? provider->logicFor<PayeeLogic, Payee>() : nullptr;
    return payees ? payees->searchPayee(text, increment) : nullptr;
}

void PayeeTableViewCell::showIcon()
{
    const QImage icon = m_payee ? m_payee->image() : QImage();
    m_imageButton->setImage(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
}

} // namespace dorvask
