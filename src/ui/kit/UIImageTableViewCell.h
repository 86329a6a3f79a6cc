#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QPixmap>

namespace dorvask {

class UICustomButton;
class UIImageButton;

// A row showing a chosen value: an icon and its text, or a placeholder in the secondary colour
// while there is no text, with a clear button that callers show when the value may be removed.
// A reference item (BaseGuideObject) as the item shows its name and icon; a deleted one is
// shown faded.
class UIImageTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit UIImageTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~UIImageTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    // Connect to its clicked signal to clear the value.
    [[nodiscard]] UICustomButton* clearButton() const;

    [[nodiscard]] QString textString() const;
    void setTextString(const QString& text);
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] QPixmap imageValue() const;
    void setImageValue(const QPixmap& image);
    void setClearButtonHidden(bool hidden);
    void setImageAlpha(double alpha);

    void setItem(const QVariant& item) override;

protected:
    void layoutSubviews() override;

private:
    void showPlaceholder();

    UIImageButton* m_imageButton = nullptr;
    UICustomButton* m_clearButton = nullptr;
    QString m_text;
    QString m_placeholder;
};

} // namespace dorvask
