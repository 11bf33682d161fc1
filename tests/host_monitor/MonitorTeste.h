// MonitorTeste: what the monitor's tests share. One instance folder per test process
// (INI with the private database's coordinates, its own TCP port) set as the process's
// instance folder before anything reads it; a service object started on free ports with
// the monitor module registered. The HTTP clients and web credentials are the shared
// harness's (support/HostTestServer.h).
#pragma once

#include <ifaddrs.h>
#include <netinet/in.h>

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

// A service object on free ports of 127.0.0.1 (or of the address given, "0.0.0.0" for
// all of the machine's) with the monitor module registered.
inline std::unique_ptr<TVelumarServidor> IniciarServidorMonitor(const std::string& endereco = "127.0.0.1") {
    PastaInstanciaMonitor();
    TVelumarServidor::Opcoes o;
    o.PortasLivres = true;
    o.EnderecoEscuta = endereco;
    auto s = std::make_unique<TVelumarServidor>(o);
    // Until the registration table carries the monitor, the tests register it themselves.
    if (!s->Registro().Find("TSMMonitor")) s->Registro().Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
    s->ServiceCreate();
    s->ServiceStart();
    return s;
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

// One GET on a fresh connection to the given address, holding the web-parameter lock.
inline RespostaHttp HttpGetEm(const std::string& endereco, uint16_t porta, const std::string& alvo,
                              const std::string& autorizacao) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    TravaParametrosWeb trava;
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(endereco), porta));
    http::request<http::string_body> req{http::verb::get, alvo, 11};
    req.set(http::field::host, endereco);
    req.set(http::field::authorization, autorizacao);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    RespostaHttp r;
    r.Status = int(res.result_int());
    r.Corpo = res.body();
    r.ContentType = std::string(res[http::field::content_type]);
    boost::system::error_code ec;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    return r;
}

}  // namespace velumar::test
