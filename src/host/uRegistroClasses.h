// uRegistroClasses: the one table of the server classes clients call (uRegistroClasses.cpp).
// Each entry names a class once: its registration name, the class name clients call and,
// once the module is built, the module class that serves it (session life cycle: one
// instance per client session and class). Which methods answer before login and which
// providers a class has are declared by the module's own Publish.
#pragma once

#include "platform/rpc/Registry.h"

// Registers every module class of the table that is built. Called once by the service
// object's constructor and by the method catalogue generator.
void RegistrarClasses(platform::rpc::Registry& registro);
