#include "ui/kit/TextView.h"

#include "ui/kit/UILabel.h"

#include <QFocusEvent>

#include <algorithm>

namespace dorvask {

TextView::TextView(const QRectF& frame, QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    m_textColor = colours.color(QPalette::Text);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A note is one input among the others of its editor: Tab goes on to the next one, as in
    // any desktop form, rather than writing a tab into the note.
    setTabChangesFocus(true);

    m_placeholderLabel = new UILabel(this);
    m_placeholderLabel->setObjectName(QStringLiteral("placeholderLabel"));
    m_placeholderLabel->setProperty("tag", kPlaceholderTag);
    m_placeholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholderLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholderLabel->setBackgroundColor(Qt::transparent);
    // A grey that still reads on the light fields, as a hint should.
    m_placeholderLabel->setTextColor(QColor(94, 94, 94));
    m_placeholderLabel->setFont(font());
    m_placeholderLabel->hide();

    connect(this, &QPlainTextEdit::textChanged, this, &TextView::updatePlaceholder);
    setFrame(frame);
}

TextView::~TextView() = default;

void TextView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF TextView::frame() const
{
    return QRectF(geometry());
}

QString TextView::text() const
{
    return toPlainText();
}

void TextView::setText(const QString& text)
{
    setPlainText(text);
    updatePlaceholder();
}

bool TextView::isEditable() const
{
    return !isReadOnly();
}

void TextView::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void TextView::setTextColor(const QColor& color)
{
    m_textColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

QColor TextView::textColor() const
{
    return m_textColor;
}

QString TextView::placeholder() const
{
    return m_placeholder;
}

void TextView::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    m_placeholderLabel->setFont(font());
    m_placeholderLabel->setText(placeholder);
    updatePlaceholder();
}

UILabel* TextView::placeholderLabel() const
{
    return m_placeholderLabel;
}

bool TextView::isPlaceholderShown() const
{
    return !m_placeholderLabel->isHidden();
}

bool TextView::isEditing() const
{
    return m_editing;
}

bool TextView::becomeFirstResponder()
{
    if (!isEnabled() || focusPolicy() == Qt::NoFocus)
        return false;
    setFocus(Qt::OtherFocusReason);
    // A view in a window that is not active gets no focus event; editing starts anyway, as it
    // does when the keyboard is taken on a touch screen.
    setEditing(true);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (hasFocus())
        clearFocus();
    setEditing(false);
    return true;
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        setEditing(true);
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on underneath it.
    if (event->reason() != Qt::PopupFocusReason)
        setEditing(false);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    layoutSubviews();
}

void TextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_placeholderLabel->setFont(font());
}

void TextView::updatePlaceholder()
{
    m_placeholderLabel->setVisible(!m_placeholder.isEmpty() && toPlainText().isEmpty());
}

void TextView::layoutSubviews()
{
    m_placeholderLabel->setFrame(QRectF(kPlaceholderInset, kPlaceholderInset,
                                        std::max(0.0, width() - 2 * kPlaceholderInset),
                                        std::max(0.0, height() - 2 * kPlaceholderInset)));
    m_placeholderLabel->raise();
}

void TextView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    if (editing)
        emit didBeginEditing();
    else
        emit didEndEditing();
}

} // namespace dorvask
