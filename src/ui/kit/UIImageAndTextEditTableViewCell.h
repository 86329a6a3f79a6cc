#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QFont>
#include <QPixmap>

namespace dorvask {

class UIImageButton;
class UITextField;

// The name row of an item editor: an icon button on the left ("SelectMenuItem" until an icon is
// chosen) and the editable name beside it.
class UIImageAndTextEditTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit UIImageAndTextEditTableViewCell(const QString& reuseIdentifier = {},
                                             QWidget* parent = nullptr);
    ~UIImageAndTextEditTableViewCell() override;

    // Connect to its clicked signal to choose an icon.
    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UITextField* textField() const;

    [[nodiscard]] QString textString() const;
    void setTextString(const QString& text);
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] QFont font() const;
    void setFont(const QFont& font);
    [[nodiscard]] QPixmap imageValue() const;
    void setImageValue(const QPixmap& image);

    // Both parts at once, or each alone: the icon shows its caption and takes clicks, the name
    // takes clicks, only while editable.
    void setEditable(bool editable);
    void setTextEditable(bool editable);
    void setImageEditable(bool editable);

    void setSelected(bool selected, bool animated = false) override;

    bool becomeFirstResponder();
    bool resignFirstResponder();

protected:
    void layoutSubviews() override;

private:
    UIImageButton* m_imageButton = nullptr;
    UITextField* m_textField = nullptr;
};

} // namespace dorvask
