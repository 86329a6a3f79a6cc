#pragma once

#include "ui/export/QifOptionListViewController.h"

namespace dorvask {

// Chooses how the dates of a QIF export are written: the QIF form month/day/year (0) or the
// region's short date (1).
class QIFDateFormatListViewController : public QifOptionListViewController
{
    Q_OBJECT

public:
    static constexpr int kQuickenDateFormat = 0;
    static constexpr int kRegionalDateFormat = 1;

    explicit QIFDateFormatListViewController(int dateFormat, QWidget* parent = nullptr);
    ~QIFDateFormatListViewController() override;

    [[nodiscard]] int dateFormat() const;
    // The text of a date form as the filter shows it: every form but 0 writes the regional
    // date, so it reads as such.
    [[nodiscard]] static QString dateFormatText(int dateFormat);
};

} // namespace dorvask
