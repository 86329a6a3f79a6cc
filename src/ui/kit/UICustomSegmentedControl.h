#pragma once

#include "foundation/WeakDelegate.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace dorvask {

class UICustomSegmentedControlDelegate;

// A row of mutually exclusive segments drawn from the theme's pictures, in one of five skins:
//   0 the light bar of lists and editors, 1 the vertical tab strip (one 52-point column of
//   overlapping tabs), 2 the balance bar with totals, 3 the budget master bar, 4 the report
//   period bar. Any other skin draws nothing and ignores the mouse.
// Segments are titles, title-and-value pairs or (skin 1) tab pictures. A new selection goes
// first to the delegate, is then stored, then sent as valueChanged, so a slot already reads it.
//
// setItems, setType, setDarkText and setDelegate only store; the owner repaints.
class UICustomSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    struct Item
    {
        enum class Kind
        {
            Title,
            TitleAndValue,
            Tab,
        };

        Kind kind = Kind::Title;
        QString title;
        QString value;
        QPixmap image;
        QPixmap imageHighlighted;

        static Item fromTitle(const QString& title);
        static Item fromTitleAndValue(const QString& title, const QString& value);
        static Item fromTab(const QPixmap& image, const QPixmap& imageHighlighted);
    };

    static constexpr int kSkinLight = 0;
    static constexpr int kSkinVerticalTabs = 1;
    static constexpr int kSkinBalance = 2;
    static constexpr int kSkinBudget = 3;
    static constexpr int kSkinReport = 4;

    explicit UICustomSegmentedControl(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICustomSegmentedControl() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] QList<Item> items() const;
    void setItems(const QList<Item>& items);
    // Plain titles.
    void setItems(const QStringList& titles);

    [[nodiscard]] int selectedIndex() const;
    // Tells the delegate, stores, sends valueChanged and repaints on every call, also for the
    // index already selected: owners use it to re-announce a selection. Any index outside the
    // items means none.
    void setSelectedIndex(int index);

    [[nodiscard]] int type() const;
    void setType(int type);
    [[nodiscard]] bool darkText() const;
    void setDarkText(bool darkText);
    [[nodiscard]] UICustomSegmentedControlDelegate* delegate() const;
    void setDelegate(UICustomSegmentedControlDelegate* delegate);

    // What a paint of the current size draws, in the control's coordinates.
    // The bar the pictures fill (skins 0, 2, 3, 4); empty in other skins.
    [[nodiscard]] QRectF barRect() const;
    // The area a press in segment i selects: its column, or in skin 1 its tab cell.
    [[nodiscard]] QRectF touchRect(int index) const;
    // The selected segment's column in the bar; empty without a valid selection or in skins that
    // have no bar.
    [[nodiscard]] QRectF selectedColumnRect() const;
    // Where the separators between segments go (skin 2 splits each in two).
    [[nodiscard]] QList<QRectF> separatorRects() const;
    // The title of segment i (upper half for a title-and-value segment); empty for a tab.
    [[nodiscard]] QRectF titleRect(int index) const;
    // The value of a title-and-value segment (lower half); empty otherwise.
    [[nodiscard]] QRectF valueRect(int index) const;
    // The icon of tab i in skin 1: unselected tabs keep it 6 points in, the selected one 11.
    [[nodiscard]] QRectF tabIconRect(int index) const;
    // The colour of segment i's title and value.
    [[nodiscard]] QColor titleColor(int index) const;
    // Segment i's whole title (and value) when either is drawn cut short, else empty; it shows
    // as the tooltip over that segment.
    [[nodiscard]] QString cutText(int index) const;

signals:
    void valueChanged(int selectedIndex);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Skins 0, 2, 3 and 4 draw a bar of pictures.
    [[nodiscard]] bool hasBar() const;
    [[nodiscard]] QRectF boundsRect() const;
    [[nodiscard]] double barHeight() const;
    [[nodiscard]] bool hasValidSelection() const;
    [[nodiscard]] QFont titleFont(const Item& item) const;
    [[nodiscard]] QFont valueFont() const;
    [[nodiscard]] QFont fittedValueFont(const QString& value, double width) const;
    // The title's font, a pixel at a time smaller until the title fits the width or the
    // desktop's smallest font is reached.
    [[nodiscard]] QFont fittedTitleFont(const Item& item, double width) const;
    void drawBar(QPainter& painter) const;
    void drawTabs(QPainter& painter) const;
    void drawTitles(QPainter& painter) const;
    static void drawCheck(QPainter& painter, const QRectF& titleRect, double titleWidth,
                          const QColor& color);

    QList<Item> m_items;
    int m_selectedIndex = -1;
    int m_type = kSkinLight;
    bool m_darkText = false;
    WeakDelegate<UICustomSegmentedControlDelegate> m_delegate;
    QRectF m_frame;
};

} // namespace dorvask
