#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

// The "more" row under a group of rows that can fold: the base's text label and an arrow in
// the accessory button, pointing up while the group is open and down while it is folded. A tap
// on the arrow reaches the owner as the base's accessoryButtonClick; the owner flips `open` and
// reloads its table, since the group's row count depends on it.
class MoreTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit MoreTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~MoreTableViewCell() override;

    [[nodiscard]] bool open() const;
    // Turns the arrow at once, so a row the table keeps shows the new state.
    void setOpen(bool open);

protected:
    void layoutSubviews() override;

private:
    bool m_open = false;
};

} // namespace dorvask
