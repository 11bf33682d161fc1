// MonitorTeste: what the monitor's tests share. One instance folder per test process
// (INI with the private database's coordinates, TCP port 1414) set as the process's
// instance folder before anything reads it; a service object started on free ports with
// the monitor module registered. The HTTP clients and web credentials are the shared
// harness's (support/HostTestServer.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/json.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "host/uSMMonitor.h"
#include "support/HostTestServer.h"
#include "support/TestDb.h"

namespace velumar::test {

// The instance folder of this test process, made once.
inline const std::string& PastaInstanciaMonitor() {
    static const std::string pasta = CriarPastaInstancia("monitor");
    return pasta;
}

// A service object on free ports of 127.0.0.1 with the monitor module registered.
inline std::unique_ptr<TVelumarServidor> IniciarServidorMonitor() {
    PastaInstanciaMonitor();
    TVelumarServidor::Opcoes o;
    o.PortasLivres = true;
    o.EnderecoEscuta = "127.0.0.1";
    auto s = std::make_unique<TVelumarServidor>(o);
    // Until the registration table carries the monitor, the tests register it themselves.
    if (!s->Registro().Find("TSMMonitor")) s->Registro().Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
    s->ServiceCreate();
    s->ServiceStart();
    return s;
}

}  // namespace velumar::test
