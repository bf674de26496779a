#pragma once

class QWidget;

// A disabled widget disables its child windows too, so a window that must stay usable while
// its owner is disabled (progress and question windows during long work) is a top-level
// window of its own: the window manager keeps it above the owner, and it opens centred over it.
void SetWindowOwner(QWidget* Window, QWidget* Owner);
// Centres Window over the owner given to SetWindowOwner, or over the screen without one.
void CenterOverOwner(QWidget* Window);
