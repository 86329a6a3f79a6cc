#include "ui/kit/KitShellHooks.h"

#include "foundation/Strings.h"
#include "ui/kit/UICustomAlertView.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace dorvask {

void KitShellHooks::showErrorAlertWihMessage(const QString& text)
{
    hideWaitWindow();
    presentErrorAlert(text, nullptr);
}

void KitShellHooks::showErrorAlertUntilDismissed(const QString& text,
                                                 std::function<void()> dismissed)
{
    hideWaitWindow();
    presentErrorAlert(text, nullptr, std::move(dismissed));
}

void KitShellHooks::showAlertWithMessage(const QString& text)
{
    UICustomAlertView::showAlertWithMessage(text);
}

void KitShellHooks::showSavedFilesAlert(const QString& text, const QStringList& paths)
{
    RecordingShellHooks::showSavedFilesAlert(text, paths);
    hideWaitWindow();
    presentSavedFilesAlert(text, paths, nullptr);
}

void KitShellHooks::showAlertOffer(AlertOffer offer)
{
    hideWaitWindow();
    presentAlertOffer(std::move(offer), nullptr);
}

void KitShellHooks::showBugReportAlertWithMessage(const BugReportOffer& report)
{
    // The kit's report question takes the wait window down itself.
    UICustomAlertView::showBugReportAlertWithMessage(
        report.message, report.reportMessage, report.reportData, nullptr, report.logFileName);
}

void KitShellHooks::presentErrorAlert(const QString& text, QWidget* parent,
                                      std::function<void()> dismissed)
{
    auto* alert =
        new UICustomAlertView(text, QString(), QString(), {Strings::text("OkButtonTitle")}, parent);
    alert->setDeleteWhenAnswered(true);
    // However it goes (answered, or taken down with its window), it is off the screen then.
    if (dismissed)
        QObject::connect(alert, &QObject::destroyed,
                         [dismissed = std::move(dismissed)] { dismissed(); });
    alert->showAlert();
}

void KitShellHooks::presentAlertOffer(AlertOffer offer, QWidget* parent)
{
    // Offers count the cancel button as index 0 whatever its title, so one without a title
    // still gets a button that says what it does.
    const QString cancelTitle = offer.cancelButtonTitle.isEmpty()
                                    ? Strings::text("CloseButtonTitle")
                                    : offer.cancelButtonTitle;
    auto* alert = new UICustomAlertView(offer.title, offer.message, cancelTitle,
                                        offer.otherButtonTitles, parent);
    alert->setTag(offer.tag);
    alert->setDeleteWhenAnswered(true);
    if (offer.hasSecureTextField)
        alert->addSecureTextField(offer.secureTextPlaceholder);
    if (offer.answerWithText) {
        // The alert is deleted only after its answer, so its line can still be read here.
        QObject::connect(alert, &UICustomAlertView::clickedButtonAtIndex, alert,
                         [answer = std::move(offer.answerWithText), tag = offer.tag,
                          line = QPointer<QLineEdit>(alert->textField())](int buttonIndex) {
                             answer(tag, buttonIndex, line ? line->text() : QString());
                         });
    } else if (offer.answer) {
        QObject::connect(alert, &UICustomAlertView::clickedButtonAtIndex, alert,
                         [answer = std::move(offer.answer), tag = offer.tag](int buttonIndex) {
                             answer(tag, buttonIndex);
                         });
    }
    alert->showAlert();
}

void KitShellHooks::presentSavedFilesAlert(const QString& text, const QStringList& paths,
                                           QWidget* parent)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    AlertOffer offer;
    offer.title = text;
    offer.message = names.join(QLatin1Char('\n'));
    offer.cancelButtonTitle = Strings::text("OkButtonTitle");
    // The paths are the files the program itself just wrote, never a name from outside.
    const QString folder = paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath();
    if (!folder.isEmpty()) {
        offer.otherButtonTitles = {Strings::text("ShowInFolderButtonTitle")};
        offer.answer = [folder](int /*tag*/, int buttonIndex) {
            if (buttonIndex == 1)
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        };
    }
    presentAlertOffer(std::move(offer), parent);
}

} // namespace dorvask
