#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

class UICustomSwitch;

// A caption and an on/off switch at the right end of the row.
class UISwitchTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit UISwitchTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    UISwitchTableViewCell(CellStyle style, const QString& reuseIdentifier,
                          QWidget* parent = nullptr);
    ~UISwitchTableViewCell() override;

    // Connect to its valueChanged signal to hear the user's changes.
    [[nodiscard]] UICustomSwitch* customSwitch() const;

    [[nodiscard]] bool isOn() const;
    void setOn(bool on);
    void setOn(bool on, bool animated);
    [[nodiscard]] bool allowUserSlide() const;
    void setAllowUserSlide(bool allow);

protected:
    void layoutSubviews() override;

private:
    void commonInit();

    UICustomSwitch* m_customSwitch = nullptr;
};

} // namespace dorvask
