// Ids of the program's resources, shared by the resource script and the window code.
#pragma once

#define IDD_DROP 100
#define IDI_MAIN 100
