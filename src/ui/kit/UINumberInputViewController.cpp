#include "ui/kit/UINumberInputViewController.h"

#include "ui/kit/Calculator.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"
#include "ui/kit/UIPopover.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace dorvask {

namespace {

constexpr int kPopoverWidth = 320;
constexpr int kPopoverHeight = 256;

// The display's clear button: a grey disc with a white cross, as the rows' clear buttons look.
QIcon clearIcon()
{
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8e, 0x8e, 0x93));
    painter.drawEllipse(QRectF(1, 1, 18, 18));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    painter.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    return QIcon(picture);
}

} // namespace

UINumberInputViewController::UINumberInputViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , m_calculator(std::make_unique<Calculator>())
{
    m_calculator->setMaxDecimalLenght(m_maximumFractionDigits);
}

UINumberInputViewController::~UINumberInputViewController() = default;

UICustomKeyboard* UINumberInputViewController::keyboard() const
{
    return m_keyboard;
}

QLineEdit* UINumberInputViewController::textField() const
{
    return m_textField;
}

QAction* UINumberInputViewController::clearAction() const
{
    return m_clearAction;
}

int UINumberInputViewController::maximumFractionDigits() const
{
    return m_maximumFractionDigits;
}

void UINumberInputViewController::setMaximumFractionDigits(int maximumFractionDigits)
{
    m_maximumFractionDigits = maximumFractionDigits;
    m_calculator->setMaxDecimalLenght(maximumFractionDigits);
    // The calculator may have clamped it.
    m_maximumFractionDigits = m_calculator->maxDecimalLenght();
    setValue(m_value);
}

double UINumberInputViewController::value()
{
    m_calculator->finishOperation();
    // Straight from the decimal, so a value shown with all its places comes back unchanged.
    const double result = m_calculator->roundedValue();
    setValue(result);
    return m_value;
}

void UINumberInputViewController::setValue(double value)
{
    m_calculator->setValue(value);
    m_value = m_calculator->roundedValue();
    m_valueBeforeInput = m_value;
    showLoadedValue();
}

double UINumberInputViewController::currentValue() const
{
    return m_calculator->value();
}

QString UINumberInputViewController::placeholder() const
{
    return m_placeholder;
}

void UINumberInputViewController::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
}

UINumberInputViewControllerDelegate* UINumberInputViewController::delegate() const
{
    return m_delegate.get();
}

void UINumberInputViewController::setDelegate(UINumberInputViewControllerDelegate* delegate)
{
    m_delegate.set(delegate);
}

void UINumberInputViewController::adoptPopover(UIPopover* popover)
{
    disconnect(m_popoverDismissal);
    setPopoverController(popover);
    if (popover)
        m_popoverDismissal =
            connect(popover, &UIPopover::popoverDidDismiss, this,
                    &UINumberInputViewController::popoverControllerDidDismissPopover);
}

const Calculator& UINumberInputViewController::calculator() const
{
    return *m_calculator;
}

QSize UINumberInputViewController::contentSizeForViewInPopoverView() const
{
    return {kPopoverWidth, kPopoverHeight};
}

void UINumberInputViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    if (!m_textField)
        return;
    m_textField->setGeometry(0, 0, width(), kDisplayHeight);
    m_keyboard->setFrame(
        QRectF(0, kDisplayHeight, UICustomKeyboard::kWidth, UICustomKeyboard::kHeight));
    showLoadedValue();
    // The value the keypad opens with was put there by the program: typed digits take its
    // place, as in a field whose text is selected.
    m_calculator->selectValue();
    // Typing works at once, without a click into the popover first. A popover being shown
    // hands this focus on to the keypad as soon as it opens.
    m_keyboard->setFocus(Qt::OtherFocusReason);
}

void UINumberInputViewController::customKeyboardItemClick(UICustomKeyboard* keyboard, int tag)
{
    Q_UNUSED(keyboard)
    const Calculator::KeyResult result = m_calculator->acceptKey(tag);
    if (result.kept && m_textField)
        m_textField->setText(m_calculator->displayString(true));

    // The owner may close and delete the popover while it hears of Done.
    const QPointer<UINumberInputViewController> alive(this);
    if (result.done) {
        if (m_textField)
            m_textField->clearFocus();
        tellDone();
    }
    if (!alive || !result.kept)
        return;
    if (UINumberInputViewControllerDelegate* receiver = delegate())
        receiver->numberInputViewControllerItemClick(this);
}

void UINumberInputViewController::popoverControllerDidDismissPopover()
{
    // Escape closes the popover as a click outside does, so the owner's own clean-up runs,
    // but a cancelled input hands nothing on.
    if (m_cancelling)
        return;
    tellDone();
}

void UINumberInputViewController::clearDisplay()
{
    m_value = 0;
    m_calculator->setValue(0);
    if (m_textField)
        m_textField->clear();
}

void UINumberInputViewController::cancelInput()
{
    const bool moved = m_calculator->value() != m_valueBeforeInput;
    setValue(m_valueBeforeInput);
    const QPointer<UINumberInputViewController> alive(this);
    // An owner that mirrors the running value into its row puts the row back.
    if (moved) {
        if (UINumberInputViewControllerDelegate* receiver = delegate())
            receiver->numberInputViewControllerItemClick(this);
    }
    if (!alive)
        return;
    UIPopover* popover = popoverController();
    if (!popover || !popover->isPopoverVisible())
        return;
    m_cancelling = true;
    // Hidden, not dismissed: the popover reports it as the user's dismissal, as it does for a
    // click outside, so whoever watches it hears that it closed.
    popover->hide();
    if (alive)
        m_cancelling = false;
}

void UINumberInputViewController::keyPressEvent(QKeyEvent* event)
{
    // The keypad itself takes the keys it has; these two have no key on it.
    switch (event->key()) {
    case Qt::Key_Delete:
        event->accept();
        if (m_clearAction)
            m_clearAction->trigger();
        else
            clearDisplay();
        return;
    case Qt::Key_Escape:
        event->accept();
        cancelInput();
        return;
    default:
        UIBaseViewController::keyPressEvent(event);
        return;
    }
}

void UINumberInputViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    auto* field = new QLineEdit(this);
    field->setFrame(true);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setFont(UIConfiguration::boldSystemFontOfSize(17));
    // The keypad is the only way in: the display never takes the keyboard.
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setGeometry(0, 0, kPopoverWidth, kDisplayHeight);
    m_clearAction = field->addAction(clearIcon(), QLineEdit::TrailingPosition);
    connect(m_clearAction, &QAction::triggered, this, &UINumberInputViewController::clearDisplay);
    field->show();
    m_textField = field;

    m_keyboard = new UICustomKeyboard(QRectF(0, kDisplayHeight, 0, 0), this);
    m_keyboard->setDelegate(this);
    m_keyboard->setKeyboardLayout(UICustomKeyboard::kLayoutCalculator);
    m_keyboard->show();
    m_keyboard->raise();
    showLoadedValue();
}

void UINumberInputViewController::showLoadedValue()
{
    if (!m_textField)
        return;
    if (m_value == 0 && !m_placeholder.isEmpty()) {
        m_textField->setPlaceholderText(m_placeholder);
        m_textField->clear();
        return;
    }
    m_textField->setText(m_calculator->displayString(false));
}

void UINumberInputViewController::tellDone()
{
    if (UINumberInputViewControllerDelegate* receiver = delegate())
        receiver->numberInputViewControllerDoneItemClick(this);
}

} // namespace dorvask
