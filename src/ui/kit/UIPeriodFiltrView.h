#pragma once

#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace dorvask {

class UICustomSegmentedControl;
class UIImageView;
class UILabel;
class UIThemeButton;

// A period bar: a caption over day, week, month and custom-period segments between two arrow
// buttons. Stepping the period is the owner's business: it connects to the arrows' clicked.
// While the custom segment is selected an invisible button lies over it, so a second tap on
// that segment reaches the owner (hiddenButton()'s clicked) although the segments ignore a
// press on the selected one.
class UIPeriodFiltrView : public QWidget
{
    Q_OBJECT

public:
    explicit UIPeriodFiltrView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIPeriodFiltrView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);

    [[nodiscard]] int selectedIndex() const;
    // Goes through the segments (so valueChanged is sent) and sends valueChanged once more when
    // the index is a new one.
    void setSelectedIndex(int index);

    [[nodiscard]] QStringList items() const;
    // Replaces the segments and repaints them; the selection stays.
    void setItems(const QStringList& items);

    [[nodiscard]] UIImageView* background() const;
    [[nodiscard]] UILabel* textLabel() const;
    [[nodiscard]] UIThemeButton* leftButton() const;
    [[nodiscard]] UIThemeButton* rightButton() const;
    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    [[nodiscard]] UIThemeButton* hiddenButton() const;

signals:
    void valueChanged(int selectedIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls();
    void segmentsChanged(int index);
    void updateHiddenButton();

    UIImageView* m_background = nullptr;
    UILabel* m_textLabel = nullptr;
    UIThemeButton* m_leftButton = nullptr;
    UIThemeButton* m_rightButton = nullptr;
    UICustomSegmentedControl* m_segmentedControl = nullptr;
    UIThemeButton* m_hiddenButton = nullptr;
    QStringList m_items;
    QRectF m_frame;
};

} // namespace dorvask
