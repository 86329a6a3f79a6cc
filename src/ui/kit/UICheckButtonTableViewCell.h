#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

class UICheckButton;

// A caption with a check box at its left or right end. Connect to customSwitch()'s clicked
// signal to hear the user's changes; the signal comes after the box has flipped.
class UICheckButtonTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit UICheckButtonTableViewCell(const QString& reuseIdentifier = {},
                                        QWidget* parent = nullptr);
    UICheckButtonTableViewCell(CellStyle style, const QString& reuseIdentifier,
                               QWidget* parent = nullptr);
    ~UICheckButtonTableViewCell() override;

    [[nodiscard]] UICheckButton* customSwitch() const;

    [[nodiscard]] bool isOn() const;
    void setOn(bool on);

    [[nodiscard]] bool checkButtonOnLeft() const;
    void setCheckButtonOnLeft(bool onLeft);

protected:
    void layoutSubviews() override;

private:
    void commonInit();

    UICheckButton* m_customSwitch = nullptr;
    bool m_checkButtonOnLeft = false;
};

} // namespace dorvask
