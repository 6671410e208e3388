#pragma once

// Resource ids of the dialog window, shared by the resource script and the code. Every module
// that shows the window (the DLL, programs, tests) links the script in.

// The window's icon, 24 by 24 pixels.
#define ZET_DIALOG_ICON 120
// The manifest that asks for the common controls with visual styles; the window is created in
// an activation context made from it, so a host without styles still gets styled controls.
#define ZET_DIALOG_MANIFEST 121
