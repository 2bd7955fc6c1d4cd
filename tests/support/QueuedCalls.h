#pragma once

/// Serves events until everything already queued for the main thread has run (queued calls, posted
/// events, objects whose deletion was asked for): a call queued now runs after all of it. A test
/// that checks that nothing more happened after a completion checks after this rather than after a
/// pause: whatever the completion set off through the event queue has shown by then.
bool waitForQueuedCalls(int timeoutMilliseconds = 5000);
