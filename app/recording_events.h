// The window's events while a recording runs on the event loop's thread. The recorder waits
// between samples on the X connection and hands over whatever arrived; it is answered here.
// Expose and the other events the main loop answers go through its handle_event, so a covered
// and uncovered window is drawn again; Escape or a press of button 1 on Record asks the recording
// to stop; the window manager's close request stops it too and is put back in the queue, so that
// the main loop ends on it once the recording has returned. The pointer's motion still lights the
// button under it. Every other input (keys, clicks, drags) is dropped: nothing typed or clicked
// meanwhile is replayed afterwards.
#pragma once

#include <X11/Xlib.h>

struct RecordingEvents {
  Atom wm_delete_window = 0;
  bool stop_asked = false;  // Escape, or button 1 on Record
  bool closing = false;     // the close request waits in the queue for the main loop

  // For the main window's display, whose close protocol atom it looks up.
  RecordingEvents();

  // Answers every queued event, those still on the connection and those Xlib has already read,
  // until none is left: the wait between samples then only has to watch the connection. True
  // while the recording may go on.
  bool answer_pending();
};
