#pragma once

namespace dorvask {
class SerialQueue;
}

namespace dorvask::test {

// Waits until the queue has run everything posted to it and the main thread has
// handled what those tasks posted back, repeating until both are quiet, so a test
// can check the outcome of work that hops between the queue and the main thread.
// Answers false when that did not happen within the time allowed.
[[nodiscard]] bool waitForIdle(SerialQueue& queue, int timeoutMs = 60000);

// The same for the shared background pool.
[[nodiscard]] bool waitForBackgroundIdle(int timeoutMs = 60000);

} // namespace dorvask::test
