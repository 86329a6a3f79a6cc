#pragma once

#include "ui/kit/UIBaseModalTableViewCell.h"

#include <QColor>
#include <QPixmap>

namespace dorvask {

class UICustomButton;
class UIImageButton;

// The modal twin of the chosen-value row: an icon and its text in bold black, or the
// placeholder in light grey while there is no text, and a clear button the owner shows when the
// value may be removed.
class UIModalImageTableViewCell : public UIBaseModalTableViewCell
{
    Q_OBJECT

public:
    explicit UIModalImageTableViewCell(const QString& reuseIdentifier = {},
                                       QWidget* parent = nullptr);
    ~UIModalImageTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UICustomButton* clearButton() const;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] QPixmap image() const;
    void setImage(const QPixmap& image);

    void setClearButtonHidden(bool hidden);
    // The colour of the placeholder: the platform's light grey.
    [[nodiscard]] static QColor placeholderColor();

protected:
    void layoutSubviews() override;

private:
    void showText();

    UIImageButton* m_imageButton = nullptr;
    UICustomButton* m_clearButton = nullptr;
    QString m_text;
    QString m_placeholder;
};

} // namespace dorvask
