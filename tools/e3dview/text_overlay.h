#pragma once
// e3dview --text: text and a few 2D elements over a cleared frame.
int e3dview_text_overlay(int argc, char** argv);
