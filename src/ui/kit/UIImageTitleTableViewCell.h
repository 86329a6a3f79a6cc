#pragma once

#include "ui/kit/ImageTitleRow.h"
#include "ui/kit/UITextEditTableViewCell.h"

#include <QPixmap>

namespace dorvask {

class UICustomButton;
class UIImageButton;

// A picker row of a form: "Category:" then the chosen value's icon and its name, shown in the
// base's text field, which takes no input here; the owner opens its picker when the row is
// tapped and writes the answer back with setTextString() and setImageValue(). An optional clear
// button at the right end lets the owner empty the value.
//
// Made with a platform style the row is the base alone: no icon and no clear button
// (imageButton() and clearButton() are null).
class UIImageTitleTableViewCell : public UITextEditTableViewCell
{
    Q_OBJECT

public:
    explicit UIImageTitleTableViewCell(const QString& reuseIdentifier = {},
                                       QWidget* parent = nullptr);
    UIImageTitleTableViewCell(CellStyle style, const QString& reuseIdentifier,
                              QWidget* parent = nullptr);
    ~UIImageTitleTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    // Connect to its clicked signal to clear the value.
    [[nodiscard]] UICustomButton* clearButton() const;

    // The caption: shown as "caption:" and as the empty field's placeholder.
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    // The value's text, shown in the field. Unlike the base, where this pair is the caption.
    [[nodiscard]] QString textString() const;
    void setTextString(const QString& text);
    // Stands in as the caption while the row has none, else it is the field's placeholder.
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);

    [[nodiscard]] QPixmap imageValue() const;
    void setImageValue(const QPixmap& image);

    // No-op on a row made with a platform style.
    void setClearButtonHidden(bool hidden);

protected:
    void layoutSubviews() override;

private:
    void showStartOfText();
    // Null parts on a row made with a platform style.
    imagetitlerow::Parts m_parts;
    QString m_placeholder;
    QString m_text;
    QString m_title;
};

} // namespace dorvask
