#pragma once
// The kit's modal dialogs. Each runs its own frame loop through the modal
// frame step the shell installs (cGame::PumpMessage) until the user answers
// or the message loop ends. With DROVANE_HEADLESS=1 they wait for nobody:
// their texts go to the log as message boxes do, and they answer as their
// first button (or Return) would. Without a pump they become message boxes.

// Frame modes of the modal step.
constexpr int kPumpFullFrame = 0;  // a game frame without the steer's Compute
constexpr int kPumpBoxesOnly = 1;  // only the queued 2D boxes

// One modal frame: polls input, draws by the frame mode (over a cleared
// screen when clear is 1) and handles one message; 0 once the message loop
// has ended. Without one installed every dialog ends at once.
using WidgetPump = int (*)(int frameMode, int clear);
void SetWidgetPump(WidgetPump pump);
WidgetPump GetWidgetPump();

// A box with the text and an "OK" box below it, shown until a key is pressed.
void WidgetInfoBox(const char* text);
// Two centred lines and one to three buttons (caption 1 alone, 1 and 2, or
// all three; any other combination shows none). 1, 2 or 3 for the button, 1
// for Return, 0 for Escape or when the message loop ends.
int WidgetMessageBox(const char* line1, const char* line2, const char* caption1, const char* caption2,
                     const char* caption3, int frameMode);
// The text's lines (at most 64 of at most 255 characters; the rest is not
// shown) in a centred frame, until a key or the left button is pressed.
void WidgetTextWindow(const char* text, int frameMode);

// True when a dialog cannot run in the game: headless, or no modal frame
// installed. It is then shown as a message box (ReportAsMessageBox).
bool DialogsOutsideTheGame();
// The caption and text as a message box: to the log with an answer at once
// when headless, else a box of the system.
void ReportAsMessageBox(const char* caption, const char* text);
