// What the two login forms (the control's and the host program's login
// dialog) share in their look: the stream buttons ("主码流" and "子码流"),
// the chosen stream's text in orange and the other in grey, and the
// background picture painted at the top left.
#pragma once

#include <windows.h>

#include "win32ui/ColorButton.h"

void ColorStreamButtons(ui::ColorButton& mainStream, ui::ColorButton& subStream, bool subChosen);

// The WM_PAINT of a login form: `background` (none: nothing) at the top left.
void PaintLoginBackground(HWND form, HBITMAP background);
