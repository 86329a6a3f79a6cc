#pragma once

#include "ui/accounts/CategoryListItemView.h"

namespace dorvask {

// A category tile that can carry a check mark, for the category filter's grid.
class SelectCategoryListItemView : public CategoryListItemView
{
    Q_OBJECT

public:
    static constexpr double kCheckMarkSide = 30;

    SelectCategoryListItemView(const QRectF& frame, std::shared_ptr<Categories> category,
                               QWidget* parent = nullptr);
    ~SelectCategoryListItemView() override;

    [[nodiscard]] bool isSelected() const;
    // Repaints when it changes.
    void setIsSelected(bool selected);
    // Flips the mark and repaints.
    void selectCategory();

    // Where the mark sits in a tile of that size: over the icon's top right corner.
    [[nodiscard]] static QRectF checkMarkRect(const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isSelected = false;
};

} // namespace dorvask
