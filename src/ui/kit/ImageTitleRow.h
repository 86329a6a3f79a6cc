#pragma once

class QWidget;

namespace dorvask {

class UICustomButton;
class UIImageButton;
class UILabel;
class UITextField;

// What the plain and the modal picker rows share: after the caption ("Category:") the chosen
// value's icon and its text in a field that takes no input, and a clear button at the right
// end that the owner shows while there is a value to clear.
namespace imagetitlerow {

struct Parts
{
    UIImageButton* imageButton = nullptr;
    UICustomButton* clearButton = nullptr;
};

// Makes the icon (no tile behind it, no touches of its own) and the hidden clear button in the
// row's content view, and makes the field display only: a tap goes to the row, whose owner
// opens the picker.
Parts make(QWidget* contentView, UITextField* field);

// After the base row has placed its caption and field: the icon right after the caption's
// text, the clear button as a square at the right end, and, only when there is an icon, the
// field after the icon up to the clear button while that shows.
void layout(const Parts& parts, const QWidget* contentView, const UILabel* caption,
            UITextField* field);

} // namespace imagetitlerow

} // namespace dorvask
