#pragma once
// The small bitmap buttons beside the lists of the forms manager and its
// choices panel: add (264), up (266), down (267) and delete (268). They take
// no focus, as such buttons never did, and show their tooltip.

#include "CTipButton.h"

class QIcon;

namespace CListToolButtons {
enum : int { kAdd = 264, kUp = 266, kDown = 267, kDelete = 268 };
QIcon Bitmap(int id);
// A tool button with the bitmap and the language text of tooltipKey (without its '&').
CTipButton* Make(int bitmapId, const char16_t* tooltipKey, QWidget* parent);
} // namespace CListToolButtons
