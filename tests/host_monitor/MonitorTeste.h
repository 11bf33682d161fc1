// MonitorTeste: what the monitor's tests share. One instance folder per test process
// (INI with the private database's coordinates, its own TCP port) set as the process's
// instance folder before anything reads it; a service object started on free ports with
// the monitor module registered, through the shared harness (support/HostTestServer.h),
// and an address of the machine outside loopback.
#pragma once

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio/ip/address_v4.hpp>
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

// A service object on free ports of 127.0.0.1 (or of the address given, "0.0.0.0" for
// all of the machine's) with the monitor module registered.
inline std::unique_ptr<TVelumarServidor> IniciarServidorMonitor(const std::string& endereco = "127.0.0.1") {
    PastaInstanciaMonitor();
    OpcoesServidorTeste o;
    o.Endereco = endereco;
    // Until the registration table carries the monitor, the tests register it themselves.
    o.Registrar = [](TVelumarServidor& s) {
        if (!s.Registro().Find("TSMMonitor")) s.Registro().Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
    };
    return IniciarServidorTeste(o);
}

// An IPv4 address of one of this machine's interfaces that is not loopback: a client
// that connects to it is seen by the server with that address as its peer. Empty when
// the machine has none.
inline std::string EnderecoLocalForaDoLoopback() {
    ifaddrs* lista = nullptr;
    if (::getifaddrs(&lista) != 0) return {};
    std::string achado;
    for (ifaddrs* i = lista; i && achado.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const boost::asio::ip::address_v4 a(ntohl(sin->sin_addr.s_addr));
        if (!a.is_loopback() && !a.is_unspecified()) achado = a.to_string();
    }
    ::freeifaddrs(lista);
    return achado;
}

}  // namespace velumar::test
