// uSMMonitor: the monitor module's method table and the answers read from the INI file
// and the database (see uSMMonitor.h).
#include "host/uSMMonitor.h"

#include <cmath>
#include <cstdint>

#include "base/KaNumbers.h"
#include "base/uTipo_Sessao.h"
#include "host/uConfigLocal.h"

// The version a build reports when its executable carries no version resource (a Linux
// executable never does); the build may set it with -DVELUMAR_VERSAO_SERVIDOR="x.y.z.w".
#ifndef VELUMAR_VERSAO_SERVIDOR
#define VELUMAR_VERSAO_SERVIDOR "1.0.0.0"
#endif

void TSMMonitor::Publish(platform::rpc::MethodTable<TSMMonitor>& t) {
    t.Publish("Ativo", &TSMMonitor::Ativo);
    t.Publish("RetornaBancoGravacao", &TSMMonitor::RetornaBancoGravacao);
    t.Publish("RetornaBancoLeitura", &TSMMonitor::RetornaBancoLeitura);
    t.Publish("RetornaDadosVersao", &TSMMonitor::RetornaDadosVersao);
    t.Publish("RetornaQtConexaoGravacao", &TSMMonitor::RetornaQtConexaoGravacao);
    t.Publish("RetornaQtConexaoLeitura", &TSMMonitor::RetornaQtConexaoLeitura);
    t.Publish("RetornaTempoAtivo", &TSMMonitor::RetornaTempoAtivo);
    t.Publish("RetornaUsuariosConectados", &TSMMonitor::RetornaUsuariosConectados);
    t.Publish("RetornaVersoesConectadas", &TSMMonitor::RetornaVersoesConectadas);
    t.Publish("TesteBancoDados", &TSMMonitor::TesteBancoDados);
}

bool TSMMonitor::Ativo() { return true; }

TConexaoBanco TSMMonitor::RetornaBancoGravacao() {
    TConfigLocal& c = ConfigLocal();
    TConexaoBanco r;
    r.Endereco = c.GetSServidorGravacao();
    r.Porta = c.GetPortaGravacao();
    r.Banco = c.GetSBancoGravacao();
    r.Usuario = c.GetSUsuarioGravacao();
    return r;
}

TConexaoBanco TSMMonitor::RetornaBancoLeitura() {
    TConfigLocal& c = ConfigLocal();
    TConexaoBanco r;
    r.Endereco = c.GetSServidorLeitura();
    r.Porta = c.GetPortaLeitura();
    r.Banco = c.GetSBancoLeitura();
    r.Usuario = c.GetSUsuarioLeitura();
    return r;
}

TDadosVersaoDatasnap TSMMonitor::RetornaDadosVersao() {
    TDadosVersaoDatasnap r;
    r.VersaoCliente = VersaoClientePublicada();
    r.VersaoServidor = VersaoServidorExecutavel();
    return r;
}

std::string FormatarTempoAtivo(double dias) {
    // Whole milliseconds first, as a time of day is decoded, so 50 hours is exactly
    // 2 days and 2 hours and never 2 days, 1 hour and 59 minutes.
    if (!std::isfinite(dias) || dias < 0) dias = 0;
    const int64_t ms = std::llround(dias * 86400000.0);
    const int64_t d = ms / 86400000;
    const int64_t resto = ms % 86400000;
    const int64_t h = resto / 3600000;
    const int64_t m = (resto / 60000) % 60;
    return std::to_string(d) + " dia(s), " + std::to_string(h) + " hora(s) e " + std::to_string(m) +
           " minuto(s)";
}

std::string VersaoServidorExecutavel() {
    FileVersion v = ReadFileVersion("/proc/self/exe");
    if (v == FileVersion{}) v = StrToVersion(VELUMAR_VERSAO_SERVIDOR);
    return VersionToStr(v);
}
