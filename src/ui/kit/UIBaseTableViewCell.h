#pragma once

#include "foundation/KeyedObject.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

class QAbstractButton;

namespace dorvask {

class UIImageView;
class UILabel;
class UIThemeButton;

// The base of every table row: the object it shows (`item`), the themed background for the
// row's place in its section (`cellStyle`), the text and detail labels, and an optional
// accessory button at the right end whose clicks go out as accessoryButtonClick(button).
//
// Whoever receives accessory clicks (the table's cell delegate) connects to that signal; a
// cell nobody listens to simply does nothing on a click.
//
// The item is a QVariant: an entity travels as keyedobject::toVariant(entity) (read it back
// with keyedobject::fromVariant), a text or a number as itself.
//
// Frames are in points in the cell's coordinates; subclasses place their views in
// layoutSubviews(), which runs on every resize and whenever the cell is told to lay out.
class UIBaseTableViewCell : public QWidget
{
    Q_OBJECT

public:
    // The row's label arrangement.
    enum class CellStyle
    {
        Default,  // a text label filling the row
        Value1,   // text on the left, detail on the right
        Value2,   // a short detail-coloured caption, then the detail
        Subtitle, // text above a smaller detail
    };

    enum class SelectionStyle
    {
        None,
        Blue,
        Gray,
    };

    enum class AccessoryType
    {
        None,
        DisclosureIndicator,
        DetailDisclosureButton,
        Checkmark,
    };

    // Background styles: 0 and 1 the odd and even rows of a plain table, 2 to 5 the first,
    // middle, last and only row of a grouped section.
    static constexpr int kCellStylePlainOdd = 0;
    static constexpr int kCellStylePlainEven = 1;
    static constexpr int kCellStyleTop = 2;
    static constexpr int kCellStyleMiddle = 3;
    static constexpr int kCellStyleBottom = 4;
    static constexpr int kCellStyleOne = 5;

    static constexpr double kDefaultHeight = 44;
    // How much the content gives up to the accessory button.
    static constexpr double kAccessoryButtonInset = 20;
    static constexpr double kAccessoryButtonWidth = 22;

    explicit UIBaseTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    UIBaseTableViewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~UIBaseTableViewCell() override;

    [[nodiscard]] QString reuseIdentifier() const;
    [[nodiscard]] CellStyle style() const;

    [[nodiscard]] QWidget* contentView() const;
    [[nodiscard]] UILabel* textLabel() const;
    // Null in the default style.
    [[nodiscard]] UILabel* detailTextLabel() const;
    [[nodiscard]] UIImageView* backgroundView() const;
    [[nodiscard]] UIImageView* selectedBackgroundView() const;

    // The shown object; subclasses override setItem() to fill their views from it.
    [[nodiscard]] QVariant item() const;
    virtual void setItem(const QVariant& item);

    // Out-of-range styles keep the current backgrounds; the text label still takes the theme's
    // colour and font.
    [[nodiscard]] int cellStyle() const;
    virtual void setCellStyle(int cellStyle);

    [[nodiscard]] bool isSelected() const;
    virtual void setSelected(bool selected, bool animated = false);
    [[nodiscard]] bool isHighlighted() const;
    virtual void setHighlighted(bool highlighted, bool animated = false);
    [[nodiscard]] SelectionStyle selectionStyle() const;
    void setSelectionStyle(SelectionStyle style);

    [[nodiscard]] bool isEditing() const;
    virtual void setEditing(bool editing, bool animated = false);

    [[nodiscard]] AccessoryType accessoryType() const;
    void setAccessoryType(AccessoryType type);
    void setEditingAccessoryType(AccessoryType type);
    // Custom accessory views at the right end; the cell owns them (a replaced one is deleted).
    [[nodiscard]] QWidget* accessoryView() const;
    void setAccessoryView(QWidget* view);
    void setEditingAccessoryView(QWidget* view);

    // The accessory button: shown at the right end, its clicks sent as accessoryButtonClick.
    // Turning it on narrows the content by kAccessoryButtonInset once, however often it is
    // turned on; turning it off gives the room back.
    [[nodiscard]] bool accessoryButtonShow() const;
    void setAccessoryButtonShow(bool show);
    // Null while the accessory button is off.
    [[nodiscard]] UIThemeButton* accessoryButton() const;
    // What the round accessory button does, in words: its tooltip and the name it is known by.
    [[nodiscard]] QString accessoryButtonName() const;
    void setAccessoryButtonName(const QString& name);

    // A wider invisible area over the accessory that acts as the accessory button.
    [[nodiscard]] bool showBackAccessory() const;
    void setShowBackAccessory(bool show);
    [[nodiscard]] QAbstractButton* backAccessoryButton() const;

    // Lays the cell out now (what the platform does on its next pass).
    void setNeedsLayout();

    // A row that opens a picker or keypad when clicked can be reached with Tab like a field:
    // it shows that it has the keyboard, and Space (or F4, or Alt+Down) acts as its click.
    [[nodiscard]] bool opensWithKeyboard() const;
    void setOpensWithKeyboard(bool opens);
    // Acts as the user's click on the row, as the table hears it.
    void activate();

    QSize sizeHint() const override;

signals:
    void accessoryButtonClick(QAbstractButton* button);

public slots:
    // Sends accessoryButtonClick with the sender.
    void accessoryClick(QAbstractButton* sender);
    // Acts as a click on the accessory button when there is one.
    void backAccessoryClick();

protected:
    // Places the backgrounds, the content view, the labels and the accessories. Subclasses call
    // it first, then place their own views.
    virtual void layoutSubviews();
    // Makes the back-accessory area; called once by the constructors.
    void initBackAccessory();

    // A row's texts let the clicks through to the row, so their tooltips come from here: the
    // whole of a text the row shows cut short, where the pointer rests on it.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void build();
    void replaceAccessoryViews();
    void applyLabelColors();
    void updateBackgroundVisibility();

    QString m_reuseIdentifier;
    CellStyle m_style = CellStyle::Default;
    QWidget* m_contentView = nullptr;
    UILabel* m_textLabel = nullptr;
    UILabel* m_detailTextLabel = nullptr;
    UIImageView* m_backgroundView = nullptr;
    UIImageView* m_selectedBackgroundView = nullptr;
    QVariant m_item;
    int m_cellStyle = -1;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_opensWithKeyboard = false;
    SelectionStyle m_selectionStyle = SelectionStyle::Blue;
    bool m_editing = false;
    AccessoryType m_accessoryType = AccessoryType::None;
    AccessoryType m_editingAccessoryType = AccessoryType::None;
    QPointer<QWidget> m_accessoryView;
    QPointer<QWidget> m_editingAccessoryView;
    bool m_accessoryButtonShow = false;
    QPointer<UIThemeButton> m_accessoryButton;
    QString m_accessoryButtonName;
    bool m_showBackAccessory = false;
    QAbstractButton* m_backAccessoryButton = nullptr;
    // Room the content view gives up at its right end.
    double m_contentInset = 0;
};

// The cell's item as a keyed object of that entity type; null for no cell or another item.
template <class Entity>
std::shared_ptr<Entity> cellItemEntity(const UIBaseTableViewCell* cell)
{
    return cell ? keyedobject::entityFromVariant<Entity>(cell->item()) : nullptr;
}

} // namespace dorvask
