// Whether the X server that a DISPLAY value names answers at all. XOpenDisplay has no time-out:
// a socket that accepts the connection and never replies (a server that hangs, a stale socket
// something else listens on) keeps it waiting for ever. The probe makes the connection Xlib would
// make, sends the connection setup and waits for the first byte of a reply, for a bounded time,
// and then closes it; XOpenDisplay then connects again. Any reply counts, a refusal too.
#pragma once

// False only when a connection was made (or was still being made) and nothing came back within
// `timeout_ms`. True when the server answered, and whenever the probe cannot tell (no such
// socket, a form of the name it does not know): XOpenDisplay then decides, promptly.
bool display_answers(const char* name, int timeout_ms);
