#include "ui/kit/UITextField.h"

#include <QAction>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace dorvask {

// QLineEdit offers each edit to its validator as the whole new text; the owner thinks in
// replaced ranges, so the change is recovered from the text before and after.
class UITextFieldChangeValidator : public QValidator
{
public:
    explicit UITextFieldChangeValidator(UITextField* field)
        : QValidator(field)
        , m_field(field)
    {}

    State validate(QString& input, int&) const override
    {
        return m_field->acceptsChange(input) ? Acceptable : Invalid;
    }

private:
    UITextField* m_field;
};

namespace {

QIcon fieldClearIcon()
{
    QPixmap pixmap(QSize(32, 32));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(102, 72, 33, 150));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(QColor(247, 238, 207), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return QIcon(pixmap);
}

// The hint of an empty field: the text's colour, faded only as far as it still reads on the
// light fields (the desktop's half-clear hint did not).
QColor placeholderColor(QColor text)
{
    text.setAlphaF(0.7F);
    return text;
}

} // namespace

UITextField::UITextField(QWidget* parent)
    : QLineEdit(parent)
{
    QLineEdit::setFrame(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::PlaceholderText, placeholderColor(colours.color(QPalette::Text)));
    setPalette(colours);
    m_textColor = colours.color(QPalette::Text);
    setValidator(new UITextFieldChangeValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_acceptedText = text;
        // A user's edit says so right after this.
        m_programText = true;
        updateClearButton();
    });
    connect(this, &QLineEdit::textEdited, this, [this] { m_programText = false; });
    m_clearAction = new QAction(fieldClearIcon(), QString(), this);
    // Hidden only once added: Qt 6.4 shows the button of an action that was hidden before it
    // was added.
    addAction(m_clearAction, QLineEdit::TrailingPosition);
    m_clearAction->setVisible(false);
    connect(m_clearAction, &QAction::triggered, this, &UITextField::clearRequested);
}

UITextField::~UITextField() = default;

void UITextField::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UITextField::frame() const
{
    return QRectF(geometry());
}

void UITextField::setTextColor(const QColor& color)
{
    m_textColor = color;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::PlaceholderText, placeholderColor(color));
    setPalette(colours);
}

QColor UITextField::textColor() const
{
    return m_textColor;
}

void UITextField::setHintSolid(bool solid)
{
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText,
                     solid ? m_textColor : placeholderColor(m_textColor));
    setPalette(colours);
}

void UITextField::setUserInteractionEnabled(bool enabled)
{
    m_userInteractionEnabled = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (!enabled && hasFocus())
        clearFocus();
}

bool UITextField::isUserInteractionEnabled() const
{
    return m_userInteractionEnabled;
}

void UITextField::setChangeFilter(ChangeFilter filter)
{
    m_changeFilter = std::move(filter);
}

void UITextField::setClearHandler(ClearHandler handler)
{
    m_clearHandler = std::move(handler);
}

void UITextField::setClearButtonWhileEditing(bool shown)
{
    m_clearWhileEditing = shown;
    updateClearButton();
}

void UITextField::clearRequested()
{
    if (!m_clearHandler || m_clearHandler())
        clear();
}

bool UITextField::isEditing() const
{
    return m_editing;
}

bool UITextField::becomeFirstResponder()
{
    if (!isEnabled() || !m_userInteractionEnabled)
        return false;
    setFocus(Qt::OtherFocusReason);
    // A field in a window that is not active gets no focus event; editing starts anyway, as
    // it does when the keyboard is taken on a touch screen.
    if (!m_editing) {
        m_editing = true;
        updateClearButton();
        emit didBeginEditing();
    }
    return true;
}

bool UITextField::resignFirstResponder()
{
    if (hasFocus())
        clearFocus();
    if (m_editing) {
        m_editing = false;
        updateClearButton();
        emit didEndEditing();
    }
    return true;
}

void UITextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // What the program put into the field stands selected, so typing replaces it; the click
    // that brought the focus places the cursor first, hence the wait.
    if (m_programText && !text().isEmpty() && !isReadOnly() &&
        event->reason() == Qt::MouseFocusReason) {
        QTimer::singleShot(0, this, [this] {
            if (hasFocus() && m_programText)
                selectAll();
        });
    }
    if (!m_editing && event->reason() != Qt::PopupFocusReason) {
        m_editing = true;
        updateClearButton();
        emit didBeginEditing();
    }
}

void UITextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on underneath it.
    if (m_editing && event->reason() != Qt::PopupFocusReason) {
        m_editing = false;
        updateClearButton();
        emit didEndEditing();
    }
}

bool UITextField::acceptsChange(const QString& proposed) const
{
    if (!m_changeFilter || proposed == m_acceptedText)
        return true;
    const QString& before = m_acceptedText;
    int prefix = 0;
    const int shorter = int(std::min(before.size(), proposed.size()));
    while (prefix < shorter && before[prefix] == proposed[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == proposed[proposed.size() - 1 - suffix])
        ++suffix;
    const int length = int(before.size()) - prefix - suffix;
    const QString replacement = proposed.mid(prefix, proposed.size() - prefix - suffix);
    return m_changeFilter(prefix, length, replacement, before);
}

void UITextField::updateClearButton()
{
    m_clearAction->setVisible(m_clearWhileEditing && m_editing && !text().isEmpty());
}

} // namespace dorvask
