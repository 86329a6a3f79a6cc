#pragma once

namespace dorvask {

class UICustomKeyboard;

// Told of every key the keypad's user presses, as the key's tag (UICustomKeyboard::kTag…). A
// delegate that is also a QObject is held weakly: once it is destroyed the keypad stops calling
// it.
class UICustomKeyboardDelegate
{
public:
    virtual ~UICustomKeyboardDelegate() = default;

    virtual void customKeyboardItemClick(UICustomKeyboard* keyboard, int tag) = 0;
};

} // namespace dorvask
