#include "app/ToolsStandIns.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"

namespace dorvask {

ExportListViewController::ExportListViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ExportPageTitle"));
}

ExportListViewController::~ExportListViewController() = default;

OfxMainViewController::OfxMainViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("OfxTitle"));
}

OfxMainViewController::~OfxMainViewController() = default;

void OfxMainViewController::showThisFile(const QString& fileName)
{
    logMessage(QStringLiteral("Statement file to show: %1").arg(fileName));
    m_shownFiles.append(fileName);
}

QStringList OfxMainViewController::shownFiles() const
{
    return m_shownFiles;
}

} // namespace dorvask
