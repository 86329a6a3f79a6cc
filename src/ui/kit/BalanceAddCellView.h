#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

class UIImageView;
class UILabel;
class UIThemeButton;

// The "Add" row at the top of each account group while an account list is edited: a round add
// button and a large caption on a plate. The row has no action of its own; the list connects
// the add button's clicked signal to adding an account of the group's kind.
//
// The plate rests on "IPad_budzhet_cell_selected" and shows "IPad_budzhet_cell" while the row
// is pressed or selected. It follows the row's width; button and caption keep their place.
class BalanceAddCellView : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr const char* kRestingPlate = "IPad_budzhet_cell_selected";
    static constexpr const char* kPressedPlate = "IPad_budzhet_cell";

    explicit BalanceAddCellView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~BalanceAddCellView() override;

    [[nodiscard]] UIThemeButton* addButton() const;
    // Takes the button over (the old one is deleted) and puts it where the old one was.
    void setAddButton(UIThemeButton* button);

    [[nodiscard]] UIImageView* addCellBackgroundImageView() const;
    [[nodiscard]] UILabel* captionLabel() const;

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;

protected:
    void layoutSubviews() override;

private:
    void showPlate();

    UIThemeButton* m_addButton = nullptr;
    UIImageView* m_addCellBackgroundImageView = nullptr;
    UILabel* m_captionLabel = nullptr;
};

} // namespace dorvask
