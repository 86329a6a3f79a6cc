#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <memory>

namespace dorvask {

class Categories;

// The category editor as the grid opens it: for a new category (null) or an existing one. The
// grid sets parentCategory, and the new category's flow, before the screen loads when it adds a
// subcategory. For now it only offers the way back.
class CategoryViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit CategoryViewController(std::shared_ptr<Categories> category,
                                    QWidget* parent = nullptr);

    [[nodiscard]] std::shared_ptr<Categories> item() const;
    [[nodiscard]] std::shared_ptr<Categories> parentCategory() const;
    void setParentCategory(std::shared_ptr<Categories> parentCategory);

    void cancelButtonClick();

protected:
    void loadView() override;

private:
    std::shared_ptr<Categories> m_item;
    std::shared_ptr<Categories> m_parentCategory;
};

} // namespace dorvask
