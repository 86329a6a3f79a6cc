#pragma once

#include "ui/kit/ImageTitleRow.h"
#include "ui/kit/UIModalTextEditTableViewCell.h"

#include <QPixmap>

namespace dorvask {

class UICustomButton;
class UIImageButton;

// The modal twin of the picker row: "Category:" then the value's icon and its text in the
// read-only field, bold while there is a value; the owner opens its picker when the row is
// tapped. A clear button at the right end lets the owner empty the value.
class UIModalImageTitleTableViewCell : public UIModalTextEditTableViewCell
{
    Q_OBJECT

public:
    explicit UIModalImageTitleTableViewCell(const QString& reuseIdentifier = {},
                                            QWidget* parent = nullptr);
    ~UIModalImageTitleTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UICustomButton* clearButton() const;

    // The caption, shown as "caption:".
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    // The value's text in the field (unlike the base, where this pair is the caption).
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    // Stands in as the caption while the row has none, else it is the field's placeholder.
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] QPixmap image() const;
    void setImage(const QPixmap& image);
    void setClearButtonHidden(bool hidden);

protected:
    void layoutSubviews() override;

private:
    imagetitlerow::Parts m_parts;
    QString m_title;
    QString m_text;
    QString m_placeholder;
};

} // namespace dorvask
