#pragma once

#include "ui/kit/UIBaseModalTableViewCell.h"

#include <QFont>
#include <QPixmap>

namespace dorvask {

class UIImageButton;
class UITextField;

// The modal twin of the icon-with-name row: a 65-point icon tile on the left, captioned "Select"
// while it may be changed, and a bold text field beside it; the row's background starts right
// of the icon.
class UIModalImageAndTextEditTableViewCell : public UIBaseModalTableViewCell
{
    Q_OBJECT

public:
    static constexpr double kIconSize = 65;
    static constexpr double kIconRoom = 68;

    explicit UIModalImageAndTextEditTableViewCell(const QString& reuseIdentifier = {},
                                                  QWidget* parent = nullptr);
    ~UIModalImageAndTextEditTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UITextField* textField() const;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] QFont font() const;
    void setFont(const QFont& font);
    [[nodiscard]] QPixmap image() const;
    void setImage(const QPixmap& image);

    // Icon and field both take touches (the icon shows its caption), or neither does.
    void setEditable(bool editable);
    void setTextEditable(bool editable);
    void setImageEditable(bool editable);

    bool becomeFirstResponder();
    bool resignFirstResponder();

protected:
    void layoutSubviews() override;

private:
    UIImageButton* m_imageButton = nullptr;
    UITextField* m_textField = nullptr;
};

} // namespace dorvask
