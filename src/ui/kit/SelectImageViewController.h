#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QSize>
#include <QStringList>

#include <memory>

namespace dorvask {

class DatabaseProvider;
class UIIconPickerViewController;
class UIImageButton;

// The icon gallery: the program's 40 icons and, after them, the open profile's own icons, four
// to a row. A click hands the icon's name to the opener through itemSelected and closes the
// gallery; Add opens the icon maker, whose icon becomes a new custom icon; in edit mode a click
// on a custom icon offers to delete it, warning when something still shows it.
//
// Built-in icons are named by their numbers "101" … "140"; a custom icon by the key it was
// stored under. Buttons carry the number as their tag, custom ones 141 + their position.
class SelectImageViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kFirstBuiltInIcon = 101;
    static constexpr int kLastBuiltInIcon = 140;
    static constexpr int kFirstCustomTag = 141;
    static constexpr int kColumns = 4;
    static constexpr double kCellSide = 60;
    static constexpr double kCellGap = 16;
    static constexpr double kContentWidth = 320;

    explicit SelectImageViewController(QWidget* parent = nullptr);
    ~SelectImageViewController() override;

    // The cell of the index-th icon of the grid, built-in icons first.
    [[nodiscard]] static QRectF cellFrame(int index);
    // The scrolled area's height for that many icons: up to the end of the row after the last.
    [[nodiscard]] static double contentHeight(int iconCount);

    [[nodiscard]] QScrollArea* scrollView() const { return m_scrollView; }
    [[nodiscard]] QSize contentSize() const;
    // In grid order.
    [[nodiscard]] QList<UIImageButton*> iconButtons() const;
    [[nodiscard]] UIImageButton* buttonWithTag(int tag) const;
    [[nodiscard]] QStringList customImageNameArray() const { return m_customImageNameArray; }
    [[nodiscard]] QPixmap tabBarImage() const;

    // Builds the grid again from the program's icons and the profile's icon folder.
    void loadItems();
    void buttonClick(UIImageButton* button);
    void addItemClick();
    // The maker's answer: an icon is stored as a new custom icon; either way edit mode ends.
    void iconPickerViewController(UIIconPickerViewController* picker, const QImage& icon);
    // The delete question's answer: 1 (Yes) deletes the custom icon of the alert's tag.
    void alertView(int tag, int buttonIndex);

    [[nodiscard]] bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    void editButtonClick();
    void doneButtonClick();

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] bool hasDelegate() const;
    [[nodiscard]] static std::shared_ptr<DatabaseProvider> provider();
    UIImageButton* addButton(int index, int tag, const QPixmap& picture);
    void showEditButton(bool editing);

    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_content;
    QList<QPointer<UIImageButton>> m_buttons;
    QStringList m_customImageNameArray;
    bool m_editing = false;
};

} // namespace dorvask
