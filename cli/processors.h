// How many processors this process may use: the default number of workers.
#pragma once

// At least 1.
unsigned UsableProcessors();
