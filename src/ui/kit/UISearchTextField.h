#pragma once

#include "foundation/WeakDelegate.h"

#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

class UILabel;
class UISearchTextFieldDelegate;
class UITextField;

// A one-line field that completes as the user types: every keystroke asks the delegate for the
// best match of the text it will make, and the rest of a match that begins with that text
// (letter case counts) is shown in grey right after the typed text. Ending editing makes the
// completion part of the text.
//
// The field is the delegate of its inner text field and passes the inner field's questions and
// reports on to its own delegate.
class UISearchTextField : public QWidget
{
    Q_OBJECT

public:
    explicit UISearchTextField(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UISearchTextField() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] UISearchTextFieldDelegate* delegate() const;
    void setDelegate(UISearchTextFieldDelegate* delegate);

    // The field the user types in, over the whole frame.
    [[nodiscard]] UITextField* textField() const;
    // The grey completion, a child of the text field.
    [[nodiscard]] UILabel* label() const;
    // What the grey label shows.
    [[nodiscard]] QString completion() const;

    [[nodiscard]] QString text() const;
    // Sets the text without a search and drops the completion.
    void setText(const QString& text);

    [[nodiscard]] bool isFirstResponder() const;
    // Asks the delegate first; false when it refuses or the field cannot take the keyboard.
    bool becomeFirstResponder();
    // Takes the completion over, then asks the delegate; false (still editing) when it refuses.
    bool resignFirstResponder();
    void setUserInteractionEnabled(bool enabled);

    // Puts the completion right after the typed text.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool shouldChangeCharacters(int location, int length, const QString& replacement,
                                const QString& currentText);
    void search(const QString& text);
    // The completion becomes part of the text.
    void acceptCompletion();
    void didBeginEditing();
    void didEndEditing();
    bool shouldClear();
    void shouldReturn();

    WeakDelegate<UISearchTextFieldDelegate> m_delegate;
    UITextField* m_textField = nullptr;
    UILabel* m_label = nullptr;
    // Text set by the program is no keystroke: no one is asked and nothing is searched.
    bool m_settingText = false;
};

} // namespace dorvask
