// uSMMonitor: the monitor module (see uSMMonitor.h): the method table, the answers read
// from the INI file, and those taken from the service object and the database.
#include "host/uSMMonitor.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/KaDialogs.h"
#include "base/KaNumbers.h"
#include "host/uConfigLocal.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Session.h"

#include <boost/asio/ip/address.hpp>

// The version a build reports when its executable carries no version resource (a Linux
// executable never does); the build may set it with -DVELUMAR_VERSAO_SERVIDOR="x.y.z.w".
#ifndef VELUMAR_VERSAO_SERVIDOR
#define VELUMAR_VERSAO_SERVIDOR "1.0.0.0"
#endif

namespace {

platform::Variant Pacote(platform::MemTable& tabela) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(tabela)));
}

// An IPv4 address carried in IPv6 (::ffff:a.b.c.d) is judged as the IPv4 one, so a
// listener on "::" sees the same rule as one on "0.0.0.0".
std::optional<boost::asio::ip::address> LerEndereco(std::string texto) {
    texto = platform::Trim(texto);
    boost::system::error_code ec;
    boost::asio::ip::address a = boost::asio::ip::make_address(texto, ec);
    if (ec) return std::nullopt;
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return boost::asio::ip::address(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()));
    return a;
}

// The answers that tell where the databases are, with which user, and the addresses of
// the terminals: a logged-in TCP session and calls made inside the server get them;
// any other caller (a TCP session before login, a web caller) only from loopback or
// from a listed address.
void ExigirOrigemAutorizada(const char* metodo) {
    if (PrincipalAtual()) return;
    const platform::rpc::RequestContext* ctx = platform::rpc::RequestContext::Current();
    if (!ctx || ctx->transport == platform::rpc::TransportKind::InProcess) return;
    const std::string lista = ConfigLocal().Ini().ReadString("ConfigPadrao", kChaveMonitorEnderecos, "");
    if (OrigemAutorizadaMonitor(ctx->remoteAddress, lista)) return;
    Servidor().LogServidor(std::string("Monitor: ") + metodo + " recusado para o endereço " +
                           (ctx->remoteAddress.empty() ? std::string("desconhecido") : ctx->remoteAddress) +
                           " (fora de " + kChaveMonitorEnderecos + ").");
    throw platform::Exception(
        "Acesso negado: esta consulta do monitor só é atendida na própria máquina do servidor ou a "
        "endereços autorizados na configuração.");
}

}  // namespace

bool OrigemAutorizadaMonitor(const std::string& enderecoRemoto, const std::string& listaAutorizados) {
    const std::optional<boost::asio::ip::address> remoto = LerEndereco(enderecoRemoto);
    if (!remoto) return false;
    if (remoto->is_loopback()) return true;
    std::string item;
    auto confere = [&]() {
        if (item.empty()) return false;
        const std::optional<boost::asio::ip::address> a = LerEndereco(item);
        item.clear();
        return a && *a == *remoto;
    };
    for (char ch : listaAutorizados) {
        if (ch == ',' || ch == ';' || ch == ' ' || ch == '\t') {
            if (confere()) return true;
        } else {
            item += ch;
        }
    }
    return confere();
}

void TSMMonitor::Publish(platform::rpc::MethodTable<TSMMonitor>& t) {
    // The monitoring tool never logs in: every method is open before login.
    t.OpenBeforeLogin();
    t.Publish("Ativo", &TSMMonitor::Ativo).Reads();
    t.Publish("RetornaBancoGravacao", &TSMMonitor::RetornaBancoGravacao).Reads();
    t.Publish("RetornaBancoLeitura", &TSMMonitor::RetornaBancoLeitura).Reads();
    t.Publish("RetornaDadosVersao", &TSMMonitor::RetornaDadosVersao).Reads();
    t.Publish("RetornaQtConexaoGravacao", &TSMMonitor::RetornaQtConexaoGravacao).Reads();
    t.Publish("RetornaQtConexaoLeitura", &TSMMonitor::RetornaQtConexaoLeitura).Reads();
    t.Publish("RetornaTempoAtivo", &TSMMonitor::RetornaTempoAtivo).Reads();
    t.Publish("RetornaUsuariosConectados", &TSMMonitor::RetornaUsuariosConectados).Reads();
    t.Publish("RetornaVersoesConectadas", &TSMMonitor::RetornaVersoesConectadas).Reads();
    t.Publish("TesteBancoDados", &TSMMonitor::TesteBancoDados).Reads();
}

bool TSMMonitor::Ativo() { return true; }

TConexaoBanco TSMMonitor::RetornaBancoGravacao() {
    ExigirOrigemAutorizada("RetornaBancoGravacao");
    TConfigLocal& c = ConfigLocal();
    TConexaoBanco r;
    r.Endereco = c.GetSServidorGravacao();
    r.Porta = c.GetPortaGravacao();
    r.Banco = c.GetSBancoGravacao();
    r.Usuario = c.GetSUsuarioGravacao();
    return r;
}

TConexaoBanco TSMMonitor::RetornaBancoLeitura() {
    ExigirOrigemAutorizada("RetornaBancoLeitura");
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

std::string TSMMonitor::VersaoClientePublicada() {
    std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeituraLocal();
    q->SetSQL(
        "SELECT    Versao.Descricao As NumeroVersao FROM Versao WHERE Versao.Publicada=1   AND "
        "Versao.Ativo=1   AND Versao.Sistema_Id=2   AND Versao.TipoAtualizacao = 'Todos' ORDER BY "
        "Func_Digits(Versao.Descricao) DESC LIMIT 1 ");
    q->Open();
    return q->IsEmpty() ? std::string() : q->FieldByName("NumeroVersao").AsString();
}

int32_t TSMMonitor::RetornaQtConexaoGravacao() { return int32_t(Servidor().QtdConexoesGravacao()); }

int32_t TSMMonitor::RetornaQtConexaoLeitura() { return int32_t(Servidor().QtdConexoesLeitura()); }

std::string TSMMonitor::RetornaTempoAtivo() {
    return FormatarTempoAtivo(double(platform::Now()) - double(Servidor().DataHoraInicio()));
}

platform::Variant TSMMonitor::RetornaUsuariosConectados() {
    ExigirOrigemAutorizada("RetornaUsuariosConectados");
    try {
        platform::MemTable cds;
        cds.AddFieldDef("Estacao", platform::FieldType::String, 50);
        cds.AddFieldDef("Versao", platform::FieldType::String, 20);
        cds.AddFieldDef("SeccionamentoCodigo", platform::FieldType::String, 10);
        cds.AddFieldDef("SeccionamentoNome", platform::FieldType::String, 50);
        cds.AddFieldDef("IP", platform::FieldType::String, 30);
        cds.AddFieldDef("Sessao", platform::FieldType::String, 50);
        cds.AddFieldDef("VersaoSO", platform::FieldType::String, 50);
        cds.AddFieldDef("Terminal_Id", platform::FieldType::Integer);
        cds.CreateDataSet();

        // A copy taken under the list's monitor: the agency look-ups below then run
        // without holding it, so a slow database never stalls connects and disconnects.
        // Each agency is looked up once per call: the terminals of one agency share it.
        const std::vector<TConexaoDataSnap> lista = Servidor().ListaUsuarios();
        std::unique_ptr<platform::Query> q;
        std::map<std::string, std::string> nomes;
        for (const TConexaoDataSnap& c : lista) {
            std::string nome;
            if (!c.SeccionamentoCodigo.empty()) {
                auto it = nomes.find(c.SeccionamentoCodigo);
                if (it == nomes.end()) {
                    if (!q) {
                        q = Servidor().CriarADQueryLeituraLocal();
                        q->SetSQL("SELECT Nome FROM Seccionamento WHERE Codigo = :Codigo");
                    }
                    q->Close();
                    q->ParamByName("Codigo").SetAsString(c.SeccionamentoCodigo);
                    q->Open();
                    std::string n;
                    if (!q->IsEmpty())
                        n = platform::CharSubstr(platform::Trim(q->FieldByName("Nome").AsString()), 0, 50);
                    it = nomes.emplace(c.SeccionamentoCodigo, std::move(n)).first;
                }
                nome = it->second;
            }
            cds.Append();
            cds.FieldByName("Estacao").SetAsString(c.Estacao);
            cds.FieldByName("Sessao").SetAsString(c.Sessao);
            cds.FieldByName("Terminal_Id").SetAsInteger(c.TerminalId);
            cds.FieldByName("IP").SetAsString(c.IP);
            cds.FieldByName("Versao").SetAsString(c.Versao);
            cds.FieldByName("SeccionamentoCodigo").SetAsString(c.SeccionamentoCodigo);
            cds.FieldByName("VersaoSO").SetAsString(c.VersaoSO);
            if (!c.SeccionamentoCodigo.empty()) cds.FieldByName("SeccionamentoNome").SetAsString(nome);
            cds.Post();
        }
        return Pacote(cds);
    } catch (const std::exception& e) {
        RaiseError("Erro ao retornar usuários conectados: " + platform::MessageOf(e));
    }
}

platform::Variant TSMMonitor::RetornaVersoesConectadas() {
    try {
        platform::MemTable cds;
        cds.AddFieldDef("Qtd", platform::FieldType::Integer);
        cds.AddFieldDef("Versao", platform::FieldType::String, 20);
        cds.CreateDataSet();
        for (const TConexaoDataSnap& c : Servidor().ListaUsuarios()) {
            if (c.Estacao == kEstacaoMonitor) continue;
            // The field keeps 20 characters: a longer version is sought as it is stored,
            // so its connections still add up in one row.
            const std::string versao = platform::CharSubstr(c.Versao, 0, 20);
            if (cds.Locate("Versao", platform::Variant(versao))) {
                cds.Edit();
                cds.FieldByName("Qtd").SetAsInteger(cds.FieldByName("Qtd").AsInteger() + 1);
            } else {
                cds.Append();
                cds.FieldByName("Qtd").SetAsInteger(1);
            }
            cds.FieldByName("Versao").SetAsString(versao);
            cds.Post();
        }
        return Pacote(cds);
    } catch (const std::exception& e) {
        RaiseError("Erro ao retornar versões conectadas: " + platform::MessageOf(e));
    }
}

bool TSMMonitor::TesteBancoDados() {
    try {
        platform::Connection* gravacao = Servidor().ConexaoMysqlGravacao();
        if (!gravacao) return false;
        gravacao->ExecSQL("DO 0;");
        platform::Connection* leitura = Servidor().ConexaoMysqlLeitura();
        if (!leitura) return false;
        leitura->ExecSQL("DO 0;");
        return true;
    } catch (...) {
        return false;
    }
}
