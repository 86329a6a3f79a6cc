#pragma once

namespace dorvask {

class AppDelegate;

// The program's keys over the whole window: Ctrl+Q quits (asking first only while an editor
// with unsaved input is open), Ctrl+F opens the search of transactions, Ctrl+N adds a
// transaction on the bills and accounts tabs. Ctrl+F and Ctrl+N wait while an editor or sheet is
// open over the tabs.
void installAppShortcuts(AppDelegate* program);

} // namespace dorvask
