#pragma once

#include <QAbstractButton>

namespace dorvask {

// The light information button of the bank-connection screens: a thin white circle with a
// small "i", 22 points square, that opens a help page. It darkens while held down.
class DirectConnectInfoButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kSize = 22;

    explicit DirectConnectInfoButton(QWidget* parent = nullptr);
    ~DirectConnectInfoButton() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dorvask
