/*
 * Four public functions funnel into one helper that takes the wait window down, builds a
 * one-button alert, wires the optional delegate and shows it. The functions differ only in whether
 * their text becomes the title or the message, and in what they pass as receiver, delegate and
 * tag.
 */
#include "ui/kit/Messager.h"

#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "ui/kit/UICustomAlertView.h"

#include <QPointer>

#include <optional>
#include <utility>

namespace dorvask {

namespace {

void show(const char* operation, const QString& title, const QString& message, QObject* receiver,
          Messager::Delegate delegate, std::optional<int> tag)
{
    guardedCall(operation, [&] {
        ShellHooks::current()->hideWaitWindow();
        auto* alert =
            new UICustomAlertView(title, message, QString(), {Strings::text("OkButtonTitle")});
        // Nothing here keeps the pointer after this call, so the alert has to free itself once it
        // is answered.
        alert->setDeleteWhenAnswered(true);
        // Tests presence, not value: a given tag of 0 is set like any other number.
        if (tag)
            alert->setTag(*tag);
        alert->setAccessibleName(QLatin1String(Messager::kAccessibleName));
        if (delegate) {
            // With a receiver the connection dies with it; without one, with the alert.
            QObject* context = receiver ? receiver : alert;
            // The tag is read when the button is clicked, not now. The receiver can outlive the
            // alert, so a vanished alert yields tag 0 instead of a dangling read.
            QPointer<UICustomAlertView> sender(alert);
            QObject::connect(alert, &UICustomAlertView::clickedButtonAtIndex, context,
                             [delegate = std::move(delegate), sender](int buttonIndex) {
                                 delegate(sender ? sender->tag() : 0, buttonIndex);
                             });
        }
        alert->showAlert();
    });
}

} // namespace

void Messager::showErrorAlertWihMessage(const QString& message)
{
    show("showErrorAlertWihMessage", message, QString(), nullptr, {}, std::nullopt);
}

void Messager::showAlertWihTitle(const QString& title, const QString& message)
{
    show("showAlertWihTitle", title, message, nullptr, {}, std::nullopt);
}

void Messager::showErrorAlertWihMessage(const QString& message, QObject* receiver,
                                        Delegate delegate)
{
    show("showErrorAlertWihMessage with delegate", QString(), message, receiver,
         std::move(delegate), std::nullopt);
}

void Messager::showErrorAlertWithMessage(const QString& message, QObject* receiver,
                                         Delegate delegate, int tag)
{
    show("showErrorAlertWithMessage with tag", QString(), message, receiver, std::move(delegate),
         tag);
}

} // namespace dorvask
