#pragma once

#include "reports/FutureBalanceReportItem.h"
#include "ui/kit/UIBaseTableViewCell.h"

#include <QMetaType>
#include <QPointer>

#include <memory>

namespace dorvask {

// One account of the future-balance filter: a swatch in the series' colour, the account's name,
// and a check mark while the series is shown. Its item is the series
// (QVariant::fromValue(std::shared_ptr<FutureBalanceReportItem>)).
class LegendTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr double kSwatchSide = 20;
    static constexpr double kSwatchLeft = 10;
    static constexpr double kTextGap = 10;
    static constexpr double kFontSize = 15;

    explicit LegendTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~LegendTableViewCell() override;

    void setItem(const QVariant& item) override;
    // The theme's row style; the name keeps its bold face.
    void setCellStyle(int cellStyle) override;
    [[nodiscard]] std::shared_ptr<FutureBalanceReportItem> series() const;
    [[nodiscard]] QWidget* colorView() const { return m_colorView; }

protected:
    void layoutSubviews() override;

private:
    QPointer<QWidget> m_colorView;
};

} // namespace dorvask

Q_DECLARE_METATYPE(std::shared_ptr<dorvask::FutureBalanceReportItem>)
