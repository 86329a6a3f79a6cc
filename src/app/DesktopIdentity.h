#pragma once

#include <QIcon>
#include <QPixmap>

namespace dorvask {

// How the desktop knows the program's windows: by the id of its desktop entry, which docks and
// task switchers match a window against to show the entry's name and icon, and by the icon
// itself, taken from the installed icon theme like every other program's, or the same picture
// built into the program when it runs from its build folder.
class DesktopIdentity
{
public:
    DesktopIdentity() = delete;

    // The desktop entry's file name without ".desktop", and the icon's name in the theme.
    static constexpr char kDesktopEntryId[] = "org.dorvask.Dorvask";

    // Names the desktop entry and sets the icon of every window the program opens. Main thread,
    // after the application object and before the first window shows.
    static void apply();

    // The program's icon: the installed theme's, else the built-in picture.
    [[nodiscard]] static QIcon programIcon();
    // The built-in picture as the screens show the program's mark (login, Tools, About), sharp
    // on screens of that pixel ratio.
    [[nodiscard]] static QPixmap logo(int side, qreal devicePixelRatio = 2.0);
};

} // namespace dorvask
