#pragma once

#include "ui/kit/UIBaseViewController.h"

namespace dorvask {

// The export list of the tools tab, until the export screens arrive: a form sheet that names
// itself and closes.
class ExportListViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit ExportListViewController(QWidget* parent = nullptr);
    ~ExportListViewController() override;
};

} // namespace dorvask
