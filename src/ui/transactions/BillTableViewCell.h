#pragma once

#include "ui/transactions/TransactionTableViewCell.h"

namespace dorvask {

class BillMainderCheckButton;
class UIImageView;

// The one bill row of the program (bill minder, search results, statement import): the
// transaction row on a rounded plate over a fill that tells the bill's state, the account's
// icon and name, and the round check that pays a planned bill or takes a payment back.
//
// Owners connect to registerCheckButton()'s clicked() once, when they make the cell.
// Subclasses may override setItem() (sent again after every layout pass) and layoutSubviews()
// (call the base first), and choose the fill with setSectionType().
class BillTableViewCell : public TransactionTableViewCell
{
    Q_OBJECT

public:
    static constexpr QLatin1String kReuseIdentifier{"TransactionTableViewCell"};
    static constexpr double kRowHeight = 67;

    explicit BillTableViewCell(const QString& reuseIdentifier = kReuseIdentifier,
                               QWidget* parent = nullptr);
    ~BillTableViewCell() override;

    void setItem(const QVariant& item) override;

    // 0 registered, 1 planned, 2 overdue: the fill ("cellFillPaid.png", "cellFillPlan.png",
    // "cellFillOverdue.png"); any other value keeps the fill. Always passed to the check.
    void setSectionType(int sectionType);
    // The fill picture's file name now; empty before any fill was chosen.
    [[nodiscard]] QString fillImageName() const;
    // The section type a transaction shows with at the clock's now: 2 for a planned bill (class
    // 1) dated before now, 1 for other planned and automatic ones, 0 for the rest.
    [[nodiscard]] static int sectionTypeForTransaction(const Transaction& transaction);

    [[nodiscard]] BillMainderCheckButton* registerCheckButton() const;
    // Whether showing an item asks the transaction logic to look for bills that fell due; on
    // by default, off while the owning list changes transactions itself.
    [[nodiscard]] bool recalculateOverdueTransactionsIfNeed() const;
    void setRecalculateOverdueTransactionsIfNeed(bool recalculate);

    [[nodiscard]] UIImageButton* cashFlowImage() const;
    [[nodiscard]] UILabel* cashFlowLabel() const;
    [[nodiscard]] UIImageView* backgroundItemImageView() const;
    [[nodiscard]] UIImageView* hazeImageView() const;

protected:
    void layoutSubviews() override;

private:
    // What of the item decides the layout: whether the icon has a picture and the check shows.
    [[nodiscard]] int layoutKey() const;

    QPointer<UIImageButton> m_cashFlowImage;
    QPointer<UILabel> m_cashFlowLabel;
    QPointer<UIImageView> m_backgroundItemImageView;
    QPointer<UIImageView> m_hazeImageView;
    QPointer<BillMainderCheckButton> m_registerCheckButton;
    QString m_fillImageName;
    bool m_recalculateOverdueTransactionsIfNeed = true;
    bool m_layingOut = false;
    int m_laidOutKey = -1;
};

} // namespace dorvask
