#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QStringList>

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

// The statement-import screen of the tools tab, until the import screens arrive: it remembers
// the statement files it was asked to show.
class OfxMainViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit OfxMainViewController(QWidget* parent = nullptr);
    ~OfxMainViewController() override;

    // Shows the statement file of that name from the documents folder.
    void showThisFile(const QString& fileName);
    // The names asked for, in order.
    [[nodiscard]] QStringList shownFiles() const;

private:
    QStringList m_shownFiles;
};

} // namespace dorvask
