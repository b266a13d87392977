// COMPILE-TIME STAND-IN, not Core Graphics. GNUstep has no Core Graphics framework; this declares
// only the one function the macOS backend (src/native/cocoa/) calls outside AppKit, with the
// signature of Apple's public documentation, and defines nothing. On a Mac the real
// <CoreGraphics/CoreGraphics.h> is used instead and this folder is not on the include path.
#pragma once

#include <stdint.h>

// <mach/boolean.h> and <CoreGraphics/CGError.h>.
typedef int boolean_t;
typedef int32_t CGError;

#ifdef __cplusplus
extern "C" {
#endif

// Connects (true) or disconnects (false) the mouse from the pointer: while disconnected, the
// pointer stays where it is and the mouse's movements still arrive as event deltas.
CGError CGAssociateMouseAndMouseCursorPosition(boolean_t connected);

#ifdef __cplusplus
}
#endif
