#pragma once

/// Serves events until a pass of the event loop finds nothing to do: every event and call queued
/// so far, whatever its priority (repaints come last), every timer that is due, every ready
/// notifier, every deletion asked for, and whatever these set off in turn, has been handled. Timers
/// that are not due yet are not waited for. A test that checks that nothing more happened after a
/// completion checks after this rather than after a pause; false when the loop never went idle.
bool waitUntilIdle(int timeoutMilliseconds = 5000);
