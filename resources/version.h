// The program's version, for the version block and the dialog caption.
#pragma once

#define PELMORA_VERSION_NUMBERS 0, 0, 0, 1
#define PELMORA_VERSION_TEXT "0, 0, 0, 1"
#define PELMORA_PRIVATE_BUILD "b0.1"
#define PELMORA_CAPTION "Pelmora beta0.1 [t1]"
