// uGanchos: where the server's hooks are set. A lower module that needs a step of a module
// above it owns a hook for it (base/uGancho.h: a setter DefinirX and a getter X()); the
// program sets every one of them here, once at start, before the service accepts a call,
// and the test servers do the same. Class registration sets none.
#pragma once

// Sets every hook of the server to the module that serves it.
void InstalarGanchos();
