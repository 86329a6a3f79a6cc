#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <memory>

namespace dorvask {

class BaseSyncObject;
class UICustomButton;
class UILabel;

// A bold caption with the chosen entry's name right-aligned after it and a clear button at the
// right end; without an entry it shows "None" and no clear button.
class UISettingCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit UISettingCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~UISettingCell() override;

    // Connect to its clicked signal to clear the entry.
    [[nodiscard]] UICustomButton* clearButton() const;
    [[nodiscard]] UILabel* itemLabel() const;

    void setText(const QString& text);
    // A category shows its full name, any other entry its name; null shows "None".
    void setObject(const std::shared_ptr<BaseSyncObject>& object);

private:
    UICustomButton* m_clearButton = nullptr;
    UILabel* m_itemLabel = nullptr;
};

} // namespace dorvask
