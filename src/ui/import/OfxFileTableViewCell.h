#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QRectF>
#include <QString>

#include <memory>

namespace dorvask {

class OfxFile;
class UIImageButton;
class UILabel;

// A row of the statement-file list: the picture of the file's account, the file's name and,
// beneath it, the period the statement covers.
//
// Frames are in the content view's points and are set on every layout pass; a reused row shows
// the file it was last given, nothing of the one before.
class OfxFileTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr double kPictureSide = 40;
    static constexpr double kMargin = 5;
    // The picture shown for a file without an account, or whose account has none.
    static constexpr QLatin1String kEmptyPictureName{"empty"};

    explicit OfxFileTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~OfxFileTableViewCell() override;

    [[nodiscard]] std::shared_ptr<OfxFile> file() const;
    // Shows the file; the row is laid out again at once.
    void setFile(const std::shared_ptr<OfxFile>& file);

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* nameLabel() const;
    [[nodiscard]] UILabel* dateLabel() const;

    // What the last layout pass chose: the picture's name (the account's picture name, or
    // "empty"; empty without a file) and the frames of the picture, the name and the dates.
    [[nodiscard]] QString pictureName() const;
    [[nodiscard]] QRectF pictureFrame() const;
    [[nodiscard]] QRectF nameFrame() const;
    [[nodiscard]] QRectF dateFrame() const;

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void setCellStyle(int cellStyle) override;

protected:
    void layoutSubviews() override;

private:
    void showFileContent();
    void applyTextColors();

    std::shared_ptr<OfxFile> m_file;
    UIImageButton* m_imageButton = nullptr;
    UILabel* m_nameLabel = nullptr;
    UILabel* m_dateLabel = nullptr;
    QString m_pictureName;
};

} // namespace dorvask
