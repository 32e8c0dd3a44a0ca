// The window toolkit the windows are written against: application, forms,
// controls, timers and the mouse, with the names and behaviour the windows
// expect, built on Qt 6 Widgets. No Qt type appears here; the units above
// see only these classes. Texts are std::string holding UTF-8.
//
// Properties read and write like fields (Label1->Caption = "x";
// Timer1->Enabled = false; int n = UpDown->Position;) and call the toolkit
// underneath. Events are std::function fields; Handler(this, &TForm1::X)
// binds a method. Every handler the toolkit calls runs inside the
// application's guard.
//
// The pieces: properties.h (properties, colours, events, components, fonts),
// controls.h, forms.h and application.h; the windows include this file.
#pragma once

#include "platform/toolkit/application.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/properties.h"
