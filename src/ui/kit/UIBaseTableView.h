#pragma once

#include "ui/kit/BaseTableView.h"

#include <QColor>
#include <QPointer>
#include <QRectF>

namespace dorvask {

// The themed table every table screen shows: clear background, theme separators, 25-point
// section headers when it shows its own array, and row backgrounds by the row's place. It
// follows its parent's size like a view with flexible width and height: a change of the
// parent's size changes the table's by as much.
class UIBaseTableView : public BaseTableView
{
    Q_OBJECT

public:
    static constexpr double kSectionHeaderHeight = 25;

    UIBaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent = nullptr);
    ~UIBaseTableView() override;

    // The indicator's colour; asking makes the indicator.
    [[nodiscard]] QColor loadIndicatorColor();
    void setLoadIndicatorColor(const QColor& color);

    // The base's tag, then the background style by the cell's place: in a grouped table the
    // only row of a section, the first, the last or a middle one; in a plain table alternating
    // by the row's index. The labels get clear backgrounds.
    void customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                        const IndexPath& indexPath) override;

protected:
    double ownHeightForHeaderInSection(int section) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void followParent();

    QColor m_separatorColor;
    QPointer<QWidget> m_followedParent;
};

} // namespace dorvask
