#include "ui/kit/UISearchTextField.h"

#include "ui/kit/UILabel.h"
#include "ui/kit/UISearchTextFieldDelegate.h"
#include "ui/kit/UITextField.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace dorvask {

namespace {

// Qt's line edit keeps this many pixels between its contents and the first character.
constexpr int kLineEditTextMargin = 2;

// Where the line edit draws its text, in its own coordinates.
QRectF textRectOf(const UITextField* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, field)
                                         : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    contents = contents.marginsRemoved(field->textMargins());
    contents.adjust(kLineEditTextMargin, 0, -kLineEditTextMargin, 0);
    return QRectF(contents);
}

} // namespace

UISearchTextField::UISearchTextField(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    m_textField = new UITextField(this);
    // The rounded border; owners that sit the field in a row turn it off.
    m_textField->QLineEdit::setFrame(true);
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setChangeFilter(
        [this](int location, int length, const QString& replacement, const QString& currentText) {
            return shouldChangeCharacters(location, length, replacement, currentText);
        });
    m_textField->setClearHandler([this] { return shouldClear(); });
    connect(m_textField, &UITextField::didBeginEditing, this, &UISearchTextField::didBeginEditing);
    connect(m_textField, &UITextField::didEndEditing, this, &UISearchTextField::didEndEditing);
    connect(m_textField, &QLineEdit::returnPressed, this, &UISearchTextField::shouldReturn);
    // The text changes after the keystroke was vetted; the completion follows it then.
    connect(m_textField, &QLineEdit::textChanged, this, &UISearchTextField::layoutSubviews);

    m_label = new UILabel(m_textField);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setBackgroundColor(Qt::transparent);
    m_label->setFont(m_textField->font());
    m_label->setTextColor(QColor::fromRgbF(0.5, 0.5, 0.5));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setFrame(frame);
    layoutSubviews();
}

UISearchTextField::~UISearchTextField() = default;

void UISearchTextField::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UISearchTextField::frame() const
{
    return QRectF(geometry());
}

UISearchTextFieldDelegate* UISearchTextField::delegate() const
{
    return m_delegate.get();
}

void UISearchTextField::setDelegate(UISearchTextFieldDelegate* delegate)
{
    m_delegate.set(delegate);
}

UITextField* UISearchTextField::textField() const
{
    return m_textField;
}

UILabel* UISearchTextField::label() const
{
    return m_label;
}

QString UISearchTextField::completion() const
{
    return m_label->text();
}

QString UISearchTextField::text() const
{
    return m_textField->text();
}

void UISearchTextField::setText(const QString& text)
{
    m_settingText = true;
    m_textField->setText(text);
    m_settingText = false;
    m_label->clear();
    layoutSubviews();
}

bool UISearchTextField::isFirstResponder() const
{
    return m_textField->isEditing();
}

bool UISearchTextField::becomeFirstResponder()
{
    if (m_textField->isEditing())
        return true;
    if (UISearchTextFieldDelegate* delegate = m_delegate.get();
        delegate && !delegate->searchTextFieldShouldBeginEditing(this))
        return false;
    return m_textField->becomeFirstResponder();
}

bool UISearchTextField::resignFirstResponder()
{
    // Keys can reach the field while it is not being edited (sent by the program); what they
    // completed is taken over all the same.
    acceptCompletion();
    if (!m_textField->isEditing())
        return true;
    if (UISearchTextFieldDelegate* delegate = m_delegate.get();
        delegate && !delegate->searchTextFieldShouldEndEditing(this))
        return false;
    return m_textField->resignFirstResponder();
}

void UISearchTextField::setUserInteractionEnabled(bool enabled)
{
    m_textField->setUserInteractionEnabled(enabled);
}

void UISearchTextField::layoutSubviews()
{
    m_textField->setGeometry(0, 0, width(), height());
    m_label->setFont(m_textField->font());
    const QRectF r = textRectOf(m_textField);
    const double typed = QFontMetricsF(m_textField->font()).horizontalAdvance(m_textField->text());
    m_label->setFrame(QRectF(r.x() + typed, r.y(), std::max(0.0, r.width() - typed), r.height()));
}

void UISearchTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

bool UISearchTextField::shouldChangeCharacters(int location, int length, const QString& replacement,
                                               const QString& currentText)
{
    if (m_settingText)
        return true;
    if (UISearchTextFieldDelegate* delegate = m_delegate.get();
        delegate &&
        !delegate->searchTextFieldShouldChangeCharacters(this, location, length, replacement))
        return false;
    QString future = currentText;
    future.replace(location, length, replacement);
    search(future);
    return true;
}

void UISearchTextField::search(const QString& text)
{
    UISearchTextFieldDelegate* delegate = m_delegate.get();
    const QString match = delegate ? delegate->searchTextField(this, text) : QString();
    // Only a match that continues what was typed can be shown after it.
    m_label->setText(!match.isEmpty() && match.startsWith(text) ? match.mid(text.size())
                                                                : QString());
}

void UISearchTextField::acceptCompletion()
{
    const QString completion = m_label->text();
    if (completion.isEmpty())
        return;
    m_label->clear();
    m_settingText = true;
    m_textField->setText(m_textField->text() + completion);
    m_settingText = false;
    layoutSubviews();
}

void UISearchTextField::didBeginEditing()
{
    if (UISearchTextFieldDelegate* delegate = m_delegate.get())
        delegate->searchTextFieldDidBeginEditing(this);
}

void UISearchTextField::didEndEditing()
{
    // Leaving the field by a click elsewhere ends editing as well; the completion is taken
    // over the same way. The delegate is asked only when editing is ended on purpose
    // (resignFirstResponder), since a lost focus cannot be refused.
    acceptCompletion();
    if (UISearchTextFieldDelegate* delegate = m_delegate.get())
        delegate->searchTextFieldDidEndEditing(this);
}

bool UISearchTextField::shouldClear()
{
    UISearchTextFieldDelegate* delegate = m_delegate.get();
    return !delegate || delegate->searchTextFieldShouldClear(this);
}

void UISearchTextField::shouldReturn()
{
    if (UISearchTextFieldDelegate* delegate = m_delegate.get())
        (void)delegate->searchTextFieldShouldReturn(this);
}

} // namespace dorvask
