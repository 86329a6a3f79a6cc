#pragma once

#include <QColor>
#include <QList>

#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class FutureBalanceValueReportItem;

// One account's series of the future-balance report: the account (none for a merged series),
// its points in date order once computed, its colours and whether the user shows it.
class FutureBalanceReportItem
{
public:
    using PointList = QList<std::shared_ptr<FutureBalanceValueReportItem>>;

    [[nodiscard]] std::shared_ptr<Balance> item() const { return m_item; }
    void setItem(const std::shared_ptr<Balance>& item) { m_item = item; }
    // Nullopt until computed.
    [[nodiscard]] const std::optional<PointList>& valueArray() const { return m_valueArray; }
    void setValueArray(const std::optional<PointList>& points) { m_valueArray = points; }
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    [[nodiscard]] QColor lightColor() const { return m_lightColor; }
    void setLightColor(const QColor& color) { m_lightColor = color; }
    [[nodiscard]] bool isChecked() const { return m_isChecked; }
    void setIsChecked(bool isChecked) { m_isChecked = isChecked; }

private:
    std::shared_ptr<Balance> m_item;
    std::optional<PointList> m_valueArray;
    QColor m_color;
    QColor m_lightColor;
    bool m_isChecked = false;
};

} // namespace dorvask
