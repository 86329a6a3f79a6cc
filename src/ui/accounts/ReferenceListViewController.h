#pragma once

#include "ui/kit/BaseListTableViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class BaseLogic;
class UIThemeButton;

// A list of one kind of reference item (payees, classes) as a picker: a click on an item hands
// it to whoever listens to itemSelected (and goes back when the list was pushed); with no one
// listening the click opens the item's editor where the list says so. The detail button always
// opens the editor, the plus button the editor of a new item. The rows follow the logic by
// themselves.
class ReferenceListViewController : public BaseListTableViewController
{
    Q_OBJECT

public:
    ~ReferenceListViewController() override;

    // Null until the view loads.
    [[nodiscard]] UIThemeButton* addButton() const;

    void selectItem(const QVariant& item) override;
    void accessoryItem(const QVariant& item) override;

public slots:
    void addButtonClick();

protected:
    // clickOpensEditor: whether a click with no one listening opens the item's editor.
    ReferenceListViewController(std::shared_ptr<BaseLogic> logic, const QString& title,
                                bool clickOpensEditor, QWidget* parent);

    void loadView() override;

    // Whether the row's object is an item of this list.
    [[nodiscard]] virtual bool listsItem(const QVariant& item) const = 0;
    // The editor of the row's item, or of a new item for an empty variant.
    [[nodiscard]] virtual UIBaseViewController* makeEditor(const QVariant& item) const = 0;

private:
    void pushEditor(const QVariant& item);

    std::shared_ptr<BaseLogic> m_logic;
    bool m_clickOpensEditor;
    QPointer<UIThemeButton> m_addButton;
};

} // namespace dorvask
