#pragma once

#include <QRectF>
#include <QWidget>

namespace dorvask {

// The highlight layer of a menu of 100-point-wide columns: the highlighted picture shown only
// over the selected column. It takes no mouse events, so presses reach the menu beneath.
class UIHighlightedView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kColumnWidth = 100;
    static constexpr double kColumnHeight = 80;

    explicit UIHighlightedView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIHighlightedView() override;

    void setFrame(const QRectF& frame);

    // -1 highlights nothing. Repaints.
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const;

    // The column the picture shows through; empty while nothing is selected.
    [[nodiscard]] QRectF highlightRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_selectedIndex = -1;
};

} // namespace dorvask
