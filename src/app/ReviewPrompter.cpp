/*
 * A failed write of the defaults is only logged, so the review address is opened even when the
 * visit could not be saved.
 */
#include "app/ReviewPrompter.h"

#include "app/ExternalLinks.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace dorvask {

void ReviewPrompter::clickRateApp()
{
    const QString address = ExternalLinks::reviewAddress();
    UserDefaults::standard().setBool(true, QString::fromLatin1(kRatedCurrentVersionKey));
    if (!UserDefaults::standard().synchronize())
        logMessage(QStringLiteral("Could not write the user defaults"));
    ExternalLinks::open(address);
}

} // namespace dorvask
