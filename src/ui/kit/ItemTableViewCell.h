#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QPixmap>

namespace dorvask {

class UIActivityIndicatorView;
class UICheckButton;
class UICustomButton;
class UIImageButton;
class UILabel;

// A row showing a caption with a colon, an optional icon and a value ("Repeat: Monthly"), with
// a clear button, a check box and a spinner that owners ask for only when they need them. The
// row reads and writes nothing; owners connect to the controls they asked for.
//
// Made with the reuse identifier alone the row has its own caption, icon and value and a
// disclosure chevron. Made with a platform style it keeps the base's labels instead and
// imageButton(), title() and name() are null; the controls asked for still come and go.
class ItemTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit ItemTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ItemTableViewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~ItemTableViewCell() override;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* title() const;
    [[nodiscard]] UILabel* name() const;

    // Made on first request and kept; connect to its clicked signal.
    UICustomButton* clearButton();
    // Made on first request and kept; read and set its checked state, connect to clicked.
    UICheckButton* checkButton();
    // Made on first request, hidden and stopped; the owner starts and stops it.
    UIActivityIndicatorView* activityIndicator();

    // The caption, shown as "caption:".
    void setTitle(const QString& title);
    // The value's text and icon; a null icon hides the icon and the value moves into its place.
    void setText(const QString& text, const QPixmap& image);

    // Make the button when it is not there yet (hidden, if so asked) and re-lay out.
    void setClearButtonHidden(bool hidden);
    void setCheckButtonHidden(bool hidden);

    void setSelected(bool selected, bool animated = false) override;

public slots:
    void clearButtonClick();

protected:
    void layoutSubviews() override;

private:
    void applyTextColors();

    UIImageButton* m_imageButton = nullptr;
    UILabel* m_title = nullptr;
    UILabel* m_name = nullptr;
    UICustomButton* m_clearButton = nullptr;
    UICheckButton* m_checkButton = nullptr;
    UIActivityIndicatorView* m_activityIndicator = nullptr;
};

} // namespace dorvask
