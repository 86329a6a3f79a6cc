#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>

namespace dorvask {

// The report filter pushed from the report list's period row. Until the filter screen itself is
// built, this one only shows its title; it stores nothing and so never reports a change.
class ReportFilterViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit ReportFilterViewController(QWidget* parent = nullptr);
    ~ReportFilterViewController() override;

    // Told through its baseViewControllerItemSelected slot after a changed filter was stored.
    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

private:
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
