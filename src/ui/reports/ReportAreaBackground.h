#pragma once

#include <QWidget>

namespace dorvask {

// The sheet report pages lie on: a lighter rounded panel with the charts' outline, which lets
// every click through to what lies on it.
class ReportAreaBackground : public QWidget
{
public:
    explicit ReportAreaBackground(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvask
