// How long a test waits for an event the product must bring (a reply, a
// connection handed over, a result shown, a session, a level): it matters
// only when the product is broken, never on a slow or loaded machine. Every
// test program waits for events by this one deadline; waits for something
// that must not come are short windows of their own.
#pragma once

namespace testsupport {

inline constexpr int kEventDeadlineMs = 60000;

} // namespace testsupport
