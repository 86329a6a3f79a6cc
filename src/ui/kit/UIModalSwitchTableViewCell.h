#pragma once

#include "ui/kit/UIBaseModalTableViewCell.h"

#include <QRectF>

namespace dorvask {

class UICustomSwitch;

// The modal twin of the switch row: a caption and an on/off switch 5 points from the right end,
// centred in the row's height.
class UIModalSwitchTableViewCell : public UIBaseModalTableViewCell
{
    Q_OBJECT

public:
    explicit UIModalSwitchTableViewCell(const QString& reuseIdentifier = {},
                                        QWidget* parent = nullptr);
    ~UIModalSwitchTableViewCell() override;

    // Connect to its valueChanged signal to hear the user's changes.
    [[nodiscard]] UICustomSwitch* customSwitch() const;

    [[nodiscard]] bool isOn() const;
    void setOn(bool on);
    [[nodiscard]] bool allowUserSlide() const;
    void setAllowUserSlide(bool allow);

    // Where the switch belongs, unrounded; a widget sits on whole points, at its toRect().
    [[nodiscard]] QRectF switchFrame() const;

protected:
    void layoutSubviews() override;

private:
    UICustomSwitch* m_customSwitch = nullptr;
};

} // namespace dorvask
