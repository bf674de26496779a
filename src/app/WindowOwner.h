#pragma once

class QPoint;
class QWidget;

// A disabled widget disables its child windows too, so a window that must stay usable while
// its owner is disabled (progress and question windows during long work) is a top-level
// window of its own: the window manager keeps it above the owner, and it opens centred over it.
void SetWindowOwner(QWidget* Window, QWidget* Owner);
// Centres Window over its owner (the one given to SetWindowOwner, else its parent's window),
// or over the screen without one, and keeps it on that screen. Call it once Window has its
// real size, that is when it is shown.
void CenterOverOwner(QWidget* Window);
// The same, done when Window is first shown: a dialog's layout sizes it only then.
void CenterOverOwnerWhenShown(QWidget* Window);
// Puts the inside corner of Window (below its title bar) at Inside when it is first shown;
// nothing where windows cannot be placed (Wayland).
void MoveInsideWhenShown(QWidget* Window, QPoint Inside);
// Wayland clients can neither read nor set their own position.
bool CanPlaceWindows();
