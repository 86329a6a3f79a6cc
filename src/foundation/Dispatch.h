#pragma once

#include <functional>

class QObject;

namespace dorvask {

// True on the thread that runs the application's event loop. False while no
// QCoreApplication exists.
[[nodiscard]] bool isMainThread();

// Runs fn on the main thread on a later turn of its event loop, also when called
// from the main thread itself. Calling it before a QCoreApplication exists is a
// programming error and stops the program with a message; after the application
// has quit, fn is dropped and the drop is logged.
void onMain(std::function<void()> fn);

// As above, but fn is skipped when context is destroyed before it runs.
void onMain(QObject* context, std::function<void()> fn);

// Runs fn on the global thread pool.
void onBackground(std::function<void()> fn);

} // namespace dorvask
