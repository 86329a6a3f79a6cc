#pragma once

#include "ui/kit/ItemTableViewCell.h"

#include <QLatin1String>
#include <QRectF>

#include <memory>

class QAbstractButton;

namespace dorvask {

class OfxTransaction;
class UILabel;

// The row of the statement row editor that shows the stored transaction a statement line was
// tied to: its picture, title, amount and date with a button that unties it, or an invitation
// to choose one while there is none.
//
// Frames are in the content view's points and are set on every layout pass.
class OfxTransactionRepetedTableViewCell : public ItemTableViewCell
{
    Q_OBJECT

public:
    static constexpr QLatin1String kReuseIdentifier{"OfxTransactionRepetedTableViewCell"};
    // The height of the title's and the amount's line.
    static constexpr double kLineHeight = 20;
    // Room between the amount and the clear button.
    static constexpr double kClearButtonGap = 7;
    static constexpr double kInvitationX = 5;

    explicit OfxTransactionRepetedTableViewCell(const QString& reuseIdentifier = kReuseIdentifier,
                                                QWidget* parent = nullptr);
    ~OfxTransactionRepetedTableViewCell() override;

    // The candidate shown (an import row whose transaction is the stored one); null, or a row
    // without a transaction, shows the invitation and hides the clear button.
    void setItem(const std::shared_ptr<OfxTransaction>& candidate);
    // Takes a variant holding std::shared_ptr<OfxTransaction>; anything else clears the row.
    void setItem(const QVariant& item) override;
    [[nodiscard]] std::shared_ptr<OfxTransaction> line() const;

    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UILabel* sumLabel() const;
    [[nodiscard]] UILabel* otherLabel() const;

    // The frames of the last layout pass; a view that takes no room has an empty frame.
    [[nodiscard]] QRectF pictureFrame() const;
    [[nodiscard]] QRectF titleFrame() const;
    [[nodiscard]] QRectF sumFrame() const;
    [[nodiscard]] QRectF otherFrame() const;
    [[nodiscard]] QRectF clearButtonFrame() const;
    [[nodiscard]] bool isClearButtonShown() const;

    void setCellStyle(int cellStyle) override;

signals:
    // The clear button was clicked; the owner decides whether the row lets go of its item.
    void clearButtonClicked();

protected:
    void layoutSubviews() override;

private:
    void applyFonts();
    void fitTitle();

    std::shared_ptr<OfxTransaction> m_line;
    UILabel* m_sumLabel = nullptr;
    UILabel* m_otherLabel = nullptr;
};

} // namespace dorvask
