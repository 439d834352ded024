#pragma once
// ErrorDialog, InfoDialog and InputDialog (core/report.h) as widget dialogs
// inside the game. A 3D scene open at the call is ended first and begun again
// afterwards with an empty render queue, so the interrupted frame goes on
// drawing into a valid scene.

// Makes the reports use the dialogs below (the shell, once the engine and
// the modal pump are there).
void InstallInGameDialogs();

// "Error:" over the text with one "ok" button; 1 when it was answered by the
// button or Return, 0 by Escape or the end of the message loop.
int InGameErrorDialog(const char* text);
void InGameInfoDialog(const char* text);
// A centred panel with the label over a text field on the caller's buffer
// (maxLength characters and the NUL), which has the focus. Return, numpad
// Enter or a click end the editing, Escape ends it as it stands.
void InGameInputDialog(const char* label, char* buffer, int maxLength);
