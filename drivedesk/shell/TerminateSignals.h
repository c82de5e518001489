// SIGTERM and SIGINT end the program cleanly at any moment: every dialog
// and question open is cancelled (and any opening later), the event loops
// unwind, and the program then closes as through Exit but without the
// question: the project is saved and closed, the links stop and the
// single-instance guard is freed. The process ends with 0.
#pragma once

class QApplication;

// Before the application object: from now on the signals are noted, never
// acted on inside the handler.
void InstallTerminateSignals();
// With the application object: acting on a noted signal on the interface
// thread, in whatever event loop runs then.
void WatchTerminateSignals(QApplication &app);

// True once SIGTERM or SIGINT arrived. The start-up stops at its next step.
bool IsTerminateRequested();

// Told by the program's run while its main event loop runs: a signal then
// ends that loop (and every loop inside it) at once.
void SetMainLoopRunning(bool running);
