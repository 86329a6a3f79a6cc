#pragma once

#include <QColor>
#include <QLineEdit>
#include <QRectF>

#include <functional>

class QAction;

namespace dorvask {

// The one-line editor of the editable cells: a borderless, transparent QLineEdit that reports
// the start and end of editing, lets its owner vet every keystroke as a replaced range, and shows
// a clear button while it is being edited.
class UITextField : public QLineEdit
{
    Q_OBJECT

public:
    // Answers whether replacing `length` characters at `location` of `currentText` (the text
    // before the change) by `replacement` may happen.
    using ChangeFilter = std::function<bool(int location, int length, const QString& replacement,
                                            const QString& currentText)>;
    // Answers whether the field should empty itself after its owner was told of the clear.
    using ClearHandler = std::function<bool()>;

    explicit UITextField(QWidget* parent = nullptr);
    ~UITextField() override;

    using QLineEdit::setFrame;
    // The frame in the parent, in points.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    void setTextColor(const QColor& color);
    [[nodiscard]] QColor textColor() const;
    // On a lit (chosen) row the faded hint does not read: it is then drawn in the text's colour.
    void setHintSolid(bool solid);

    // Without interaction the field ignores the mouse and cannot take the keyboard.
    void setUserInteractionEnabled(bool enabled);
    [[nodiscard]] bool isUserInteractionEnabled() const;

    // A null filter accepts every change.
    void setChangeFilter(ChangeFilter filter);
    // A null handler lets the field empty itself.
    void setClearHandler(ClearHandler handler);

    // A clear button at the right end while the field is edited and not empty.
    void setClearButtonWhileEditing(bool shown);
    // What the clear button does.
    void clearRequested();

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

private:
    friend class UITextFieldChangeValidator;
    [[nodiscard]] bool acceptsChange(const QString& proposed) const;
    void updateClearButton();

    ChangeFilter m_changeFilter;
    ClearHandler m_clearHandler;
    QString m_acceptedText;
    QAction* m_clearAction = nullptr;
    bool m_clearWhileEditing = false;
    bool m_editing = false;
    // The text is the program's (set in code), not yet typed over by the user.
    bool m_programText = false;
    bool m_userInteractionEnabled = true;
    QColor m_textColor;
};

} // namespace dorvask
