// The look the input/output pages share: report lists with grey rows and
// black text, and the larger font of their lists and tip texts.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "ReportCtrl.h"

// The list's background, text background and text colours.
void SetListColours(CReportCtrl& list);
// The colours of the `columns` cells of `row`.
void PaintRow(CReportCtrl& list, int row, int columns);
// Gives the controls `ids` of `page` the font `font`.
void SetItemsFont(HWND page, std::initializer_list<int> ids, HFONT font);
