// uRegistroClasses: the one table of the server classes clients call (uRegistroClasses.cpp),
// the composition root of the program. Each entry names a class once: its registration
// name, the class name clients call and, once the module is built, the module class that
// serves it (session life cycle: one instance per client session and class). Which
// methods answer before login and which providers a class has are declared by the
// module's own Publish. It sits above every module and the host: the host knows no module
// and is handed this table in its options (TVelumarServidor::Opcoes::RegistrarClasses).
#pragma once

#include "platform/rpc/Registry.h"

// Registers every module class of the table that is built and installs the hooks one
// module lends another. Given to the service object by the program, the test harness and
// the benchmarks; called by the method catalogue generator.
void RegistrarClasses(platform::rpc::Registry& registro);
