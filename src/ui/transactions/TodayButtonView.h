#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;

namespace dorvask {

class UIImageView;
class UILabel;

// The bill minder's summary: three large buttons for the overdue, due-soon and paid bills with
// their counts (and, for the chosen one in landscape, the income and expense counts and sums in
// the default currency), under a "Today" title that is itself a button. The panel computes
// nothing: its owner hands it the figures.
//
// A tap on a kind button chooses that kind; a second tap clears the choice. The panel's own
// handling runs before any the owner connects to the buttons afterwards.
class TodayButtonView : public QWidget
{
    Q_OBJECT

public:
    // Button tags, which are the values of selectedIndex().
    static constexpr int kOverdue = 0;
    static constexpr int kPaid = 1;
    static constexpr int kDueSoon = 2;

    // orientation: 1 or 2 portrait, 3 or 4 landscape.
    TodayButtonView(const QRect& frame, int orientation, QWidget* parent = nullptr);
    ~TodayButtonView() override;

    [[nodiscard]] QAbstractButton* overdueButton() const;
    [[nodiscard]] QAbstractButton* duesoonButton() const;
    [[nodiscard]] QAbstractButton* paidButton() const;
    [[nodiscard]] QAbstractButton* todayButton() const;

    // -1 when no kind is chosen.
    [[nodiscard]] int selectedIndex() const;
    // A value outside 0 to 2, or the value already chosen, clears the choice.
    void setSelectedIndex(int index);

    // Sums stay in double precision, so large sums keep their cents.
    void setOverdueIncomeCount(int incomeCount, double incomeSum, int outcomeCount,
                               double outcomeSum);
    void setDueSoonIncomeCount(int incomeCount, double incomeSum, int outcomeCount,
                               double outcomeSum);
    void setPaidIncomeCount(int incomeCount, double incomeSum, int outcomeCount, double outcomeSum);

    // Lays the panel out for the orientation the owner has now.
    void didRotateFromInterfaceOrientation(int orientation);
    [[nodiscard]] int interfaceOrientation() const;
    void setLocalizedText();

    // What the buttons show, for the kind of a tag: the title line and the detail line.
    [[nodiscard]] QString titleText(int tag) const;
    [[nodiscard]] QString detailText(int tag) const;
    // The picture file name a kind button shows now in its normal state.
    [[nodiscard]] QString buttonImageName(int tag) const;
    // The picture for an image kind (0 overdue, 1 due soon, 2 paid) in the orientation.
    [[nodiscard]] static QString imageNameForButtonType(int kind, bool selected, bool landscape);

private:
    // Rewrites every kind's title and detail lines from the figures, the choice and the
    // orientation.
    void updateText();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
