#pragma once

#include <QPlainTextEdit>
#include <QRectF>
#include <QString>

namespace dorvask {

class UILabel;

// A multi-line text view that shows a grey placeholder while it holds no text. The placeholder
// sits 8 points in from the top-left corner and takes the view's font when it is set.
//
// Editing starts when the view takes the keyboard and ends when it gives it up; the view
// reports both, and every change of its text through QPlainTextEdit::textChanged.
class TextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Identifies the placeholder label among the view's children.
    static constexpr int kPlaceholderTag = 999;
    static constexpr double kPlaceholderInset = 8;

    explicit TextView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~TextView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);

    [[nodiscard]] bool isEditable() const;
    void setEditable(bool editable);

    void setTextColor(const QColor& color);
    [[nodiscard]] QColor textColor() const;

    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] UILabel* placeholderLabel() const;
    // Whether the placeholder shows now.
    [[nodiscard]] bool isPlaceholderShown() const;

    // Between didBeginEditing and didEndEditing.
    [[nodiscard]] bool isEditing() const;
    // Takes and gives up the keyboard.
    bool becomeFirstResponder();
    bool resignFirstResponder();

signals:
    void didBeginEditing();
    void didEndEditing();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What every change of the text runs: the placeholder shows only while the view is empty.
    void updatePlaceholder();
    void layoutSubviews();
    void setEditing(bool editing);

    QString m_placeholder;
    UILabel* m_placeholderLabel = nullptr;
    bool m_editing = false;
    QColor m_textColor;
};

} // namespace dorvask
