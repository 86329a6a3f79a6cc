#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QPointer>

namespace dorvask {

// The base row of the modal table: black labels on no background but a thin rule along the
// bottom edge, no accessory button and no themed backgrounds (a table's row style leaves it as
// it is). The rule follows the row's size.
class UIBaseModalTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr int kSystemFontSize = 14;

    explicit UIBaseModalTableViewCell(const QString& reuseIdentifier = {},
                                      QWidget* parent = nullptr);
    UIBaseModalTableViewCell(CellStyle style, const QString& reuseIdentifier,
                             QWidget* parent = nullptr);
    ~UIBaseModalTableViewCell() override;

    [[nodiscard]] UIImageView* lineImageView() const;

    // Keeps the row's own look whatever the table asks for.
    void setCellStyle(int cellStyle) override;
    // Clear labels, a black detail.
    void setSelected(bool selected, bool animated = false) override;

protected:
    void layoutSubviews() override;

private:
    void commonInit();

    QPointer<UIImageView> m_lineImageView;
};

} // namespace dorvask
