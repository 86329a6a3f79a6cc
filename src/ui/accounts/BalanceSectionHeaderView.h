#pragma once

#include "ui/kit/UICustomSectionHeader.h"

#include <QPointer>
#include <QRectF>
#include <QString>

class QAbstractButton;

namespace dorvask {

// The header of an account list's section: a band that marks a grouping's top header, a kind's
// header or the chosen one, the title, and under it the total in the default currency ("-" until
// the owner says the total is complete). An invisible button over most of the width reports
// taps; the inherited help button sits at its right.
//
// setSelected() and setSum() repaint; the flag setters only store and the owner repaints.
class BalanceSectionHeaderView : public UICustomSectionHeader
{
    Q_OBJECT

public:
    // Where the help button sits and the tap area ends in a header 320 wide.
    static constexpr double kHelpButtonX = 262;
    static constexpr double kHelpButtonY = 2;
    static constexpr double kTextX = 35;
    static constexpr double kFontSize = 14;
    // The band's own height; it sits at the bottom of a taller header.
    static constexpr double kBandHeight = 44;

    explicit BalanceSectionHeaderView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BalanceSectionHeaderView() override;

    [[nodiscard]] bool isSelected() const;
    void setSelected(bool selected);
    // Stores the total and repaints.
    void setSum(double sum);
    // The base lays its help button out again in these; the header keeps it where it belongs.
    void setFrame(const QRectF& frame);
    void setShowSum(bool showSum);
    void setHelpButton(QAbstractButton* button);

    [[nodiscard]] bool mainHeader() const;
    void setMainHeader(bool mainHeader);
    // While false the total reads "-", whatever sum() holds.
    [[nodiscard]] bool allCalculate() const;
    void setAllCalculate(bool allCalculate);
    // The tile texture behind the band.
    [[nodiscard]] bool drawBackground() const;
    void setDrawBackground(bool drawBackground);

    // Owned by the header; owners connect its clicked() to their tap action.
    [[nodiscard]] QAbstractButton* allViewButton() const;

    // An optional extra button at the top right. The header takes it over; a replaced one is
    // deleted. Null clears it.
    [[nodiscard]] QAbstractButton* actionButton() const;
    void setActionButton(QAbstractButton* button);

    // What a paint of the current size draws, in the header's coordinates.
    [[nodiscard]] QString bandImageName() const;
    [[nodiscard]] QRectF bandRect() const;
    [[nodiscard]] QRectF headerTitleRect() const;
    [[nodiscard]] QRectF totalRect() const;
    // The total as drawn: "-" while incomplete, empty while no profile is open.
    [[nodiscard]] QString totalText() const;
    // Where a set action button goes.
    [[nodiscard]] QRectF actionButtonFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSubviews();
    void placeHelpButton();
    [[nodiscard]] QRectF placedHelpButtonFrame() const;

    bool m_isSelected = false;
    bool m_mainHeader = false;
    bool m_allCalculate = false;
    bool m_drawBackground = true;
    QAbstractButton* m_allViewButton = nullptr;
    QPointer<QAbstractButton> m_actionButton;
    // The help button keeps the size it got at creation when the table stretches the header.
    QRectF m_helpButtonFrame;
};

} // namespace dorvask
