#pragma once

#include "ui/kit/BaseListTableViewController.h"

#include <memory>

namespace dorvask {

class ClassTypeLogic;
class UIThemeButton;

// The transaction classes of the open profile as a picker: a click on a class hands it to
// whoever listens to itemSelected (and goes back when the list was pushed); with no one
// listening the click does nothing. The detail button opens the class's editor, the plus button
// the editor of a new class. The rows follow the class logic by themselves.
class ClassTypeListViewController : public BaseListTableViewController
{
    Q_OBJECT

public:
    explicit ClassTypeListViewController(QWidget* parent = nullptr);
    ~ClassTypeListViewController() override;

    // Null until the view loads.
    [[nodiscard]] UIThemeButton* addButton() const;

    void selectItem(const QVariant& item) override;
    void accessoryItem(const QVariant& item) override;

public slots:
    void addButtonClick();

protected:
    void loadView() override;

private:
    void pushEditor(const QVariant& item);

    std::shared_ptr<ClassTypeLogic> m_logic;
    QPointer<UIThemeButton> m_addButton;
};

} // namespace dorvask
