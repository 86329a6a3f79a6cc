#pragma once

#include <QMenu>
#include <QStringList>

class QWidgetAction;

namespace dorvask {

class UICustomSegmentedControl;
class UILabel;

// An action sheet that also asks for the date format of QIF files: above its buttons a caption
// and a two-segment control (the QIF style or the regional format), read back with selectedIndex()
// once a button was chosen.
//
// Buttons are numbered as the sheet lists them: the destructive one first (when given), then at
// most two further ones, then Cancel (when given). Choosing one, or closing the sheet without a
// choice (which counts as Cancel, or as -1 for a sheet without one), sends
// didDismissWithButtonIndex once.
class CustomActionSheet : public QMenu
{
    Q_OBJECT

public:
    static constexpr int kMaxOtherButtons = 2;
    // The band above the buttons that holds the caption and the control.
    static constexpr int kBandHeight = 100;

    CustomActionSheet(const QString& title, const QString& cancelButtonTitle,
                      const QString& destructiveButtonTitle, const QStringList& otherButtonTitles,
                      QWidget* parent = nullptr);
    ~CustomActionSheet() override;

    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    [[nodiscard]] UILabel* titleLabel() const;
    // The sheet's own title line; null for a sheet without a title.
    [[nodiscard]] UILabel* sheetTitleLabel() const;

    // 0 for the QIF style, 1 for the regional format.
    [[nodiscard]] int selectedIndex() const;

    [[nodiscard]] QStringList buttonTitles() const;
    [[nodiscard]] int numberOfButtons() const;
    // -1 when the sheet has no such button.
    [[nodiscard]] int cancelButtonIndex() const;
    [[nodiscard]] int destructiveButtonIndex() const;
    [[nodiscard]] int firstOtherButtonIndex() const;

    // Opens the sheet over the middle of the view.
    void showInView(QWidget* view);
    // What choosing a button does; an index outside the buttons is ignored.
    void dismissWithClickedButtonIndex(int buttonIndex);

signals:
    void didDismissWithButtonIndex(int buttonIndex);

private:
    void addButton(const QString& title);
    void answer(int buttonIndex);
    void layoutBand();

    QWidget* m_header = nullptr;
    UILabel* m_sheetTitleLabel = nullptr;
    UILabel* m_titleLabel = nullptr;
    UICustomSegmentedControl* m_segmentedControl = nullptr;
    QList<QAction*> m_buttons;
    int m_cancelButtonIndex = -1;
    int m_destructiveButtonIndex = -1;
    int m_firstOtherButtonIndex = -1;
    bool m_answered = false;
};

} // namespace dorvask
