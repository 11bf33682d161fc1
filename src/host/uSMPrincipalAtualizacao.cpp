// uSMPrincipalAtualizacao: the principal module's answers about the client's own
// installation: which application server it should use, whether this server and its
// databases are alive, whether a newer client exists and where it is, the update files,
// the workstation agent's command queue and the company logo and custom icon (see
// uSMPrincipal.h).
//
// What an installation changes is read from the INI file's section "ConfigPadrao" with
// the values the clients were built around as defaults: the ordered server list
// ("ServidoresDataSnap", comma-separated) and the assignments per server
// ("LimiteConexoesServidor"), how long an assignment lives unused and how many one request
// address may hold ("AtribuicaoServidorValidadeMinutos", "AtribuicoesServidorPorEndereco"),
// the eight-digit number shared with the workstation agent
// ("SeloKaWinCmd") and the web platform's address used when its gateway row names none
// ("EnderecoGatewayPadrao").
#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/KaDialogs.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/MD5.h"
#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMAtualizacao.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/net/HttpClient.h"
#include "host/uDadosReferencia.h"

namespace {

namespace json = boost::json;
using platform::rpc::Out;

constexpr const char* kSecao = "ConfigPadrao";
constexpr const char* kServidoresPadrao =
    "10.10.0.11,10.10.0.12,10.10.0.13,10.10.0.14,10.10.0.15,10.10.0.16,10.10.0.17";
constexpr int kLimitePadrao = 95;
constexpr const char* kSeloPadrao = "47120583";
constexpr const char* kGatewayPadrao = "https://api.velumar.com.br";
constexpr const char* kMsgDesatualizado = "Sistema desatualizado!";
// Server assignments: minutes an assignment lives without being asked for again, and the
// live assignments one request address may hold (docs/operations.md).
constexpr int kValidadeAtribuicaoPadrao = 720;
constexpr int kAtribuicoesPorEnderecoPadrao = 10;

std::vector<std::string> ServidoresConfigurados() {
    const std::string lista = ConfigLocal().Ini().ReadString(kSecao, "ServidoresDataSnap", kServidoresPadrao);
    std::vector<std::string> r;
    size_t i = 0;
    while (i <= lista.size()) {
        size_t fim = lista.find(',', i);
        if (fim == std::string::npos) fim = lista.size();
        std::string s = platform::Trim(std::string_view(lista).substr(i, fim - i));
        if (!s.empty()) r.push_back(std::move(s));
        i = fim + 1;
    }
    return r;
}

// Expired assignments go, so the table keeps only live ones; a clean-up that meets a
// lock is left for the next call.
void RemoverAtribuicoesVencidas(int validadeMinutos) {
    try {
        platform::Query q(Servidor().ConexaoMysqlGravacao());
        q.SetSQL("DELETE FROM ServidorConexao WHERE DataHoraUso < NOW() - INTERVAL :Validade MINUTE");
        q.ParamByName("Validade").SetAsInteger(validadeMinutos);
        q.ExecSQL();
    } catch (const std::exception&) {
    }
}

// "Sistema desatualizado!" when the reference has a build, the majors agree and the
// client's build is below it (or at most it, for the refused version).
bool BuildDesatualizado(FileVersion referencia, FileVersion cliente, bool igualConta) {
    if (referencia.Build() == 0 || cliente.Major() != referencia.Major()) return false;
    return igualConta ? cliente.Build() <= referencia.Build() : cliente.Build() < referencia.Build();
}

std::string ComBarra(std::string endereco) {
    if (!endereco.empty() && endereco.back() != '/') endereco += '/';
    return endereco;
}

std::string Hexadecimal(std::string_view bytes) {
    static const char* digitos = "0123456789ABCDEF";
    std::string r;
    r.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        r += digitos[c >> 4];
        r += digitos[c & 0x0F];
    }
    return r;
}

}  // namespace

std::string MensagemAtualizacaoManual(const std::string& enderecoAtualizacao) {
    const std::string paragrafos[] = {
        "O sistema não pôde ser atualizado automaticamente.",
        "Uma nova versão do Velumar PDV está disponível!",
        "Siga os passos abaixo para realizar a atualização: ",
        "1º Abra o seu navegador de internet e realize o download do instalador atráves do link abaixo: \r\n  " +
            ComBarra(enderecoAtualizacao) + "InstaladorVelumar.exe",
        "2º Após o download dê um duplo clique sobre o arquivo \"InstaladorVelumar.exe\" para que a instalação "
        "seja iniciada.",
        "3º Clique em \"Avançar\" até que a opção \"Instalar\" fique disponível.",
        "4º Clique em \"Instalar\" e aguarde o processo de instalação.",
        "5º Após o término clique em concluir.",
        "Pronto, após os passos acima seu sistema estará pronto para uso.",
    };
    std::string r;
    for (const std::string& p : paragrafos) {
        if (!r.empty()) r += "\r\n\r\n";
        r += p;
    }
    return r;
}

void TSMPrincipal::PublishAtualizacao(platform::rpc::MethodTable<TSMPrincipal>& t) {
    namespace rule = platform::rpc::rule;
    t.PublishBeforeLogin("VerificarConexaoDataSnap", &TSMPrincipal::VerificarConexaoDataSnap,
              {"pTerminal", "sIPCliente", Out("sIPServidor")})
        .Writes(rule::None,
                "called before login by design (it tells the client which server to log in to), so no "
                "principal can be checked: the live assignments of one request address are bounded (past "
                "the bound its latest is answered again), an assignment not asked for within the validity "
                "setting expires and is removed, and each server stays within its limit under the locks "
                "of the counted rows");
    t.PublishBeforeLogin("Ativo", &TSMPrincipal::Ativo).Reads();
    t.Publish("DataSNAPStatus", &TSMPrincipal::DataSNAPStatus).Reads();
    t.Publish("StatusServidor", &TSMPrincipal::StatusServidor,
              {Out("QtdMaster"), Out("QtdSlave"), Out("QtdDravo"), Out("IPMaster"), Out("IPSlave"),
               Out("IPDravo"), Out("PortaMaster"), Out("PortaSlave"), Out("PortaDravo")}).Reads();
    t.PublishBeforeLogin("ServidorDS", &TSMPrincipal::ServidorDS).Reads();
    t.PublishBeforeLogin("VerificarVersao", &TSMPrincipal::VerificarVersao, {"Arquivo"}).Reads();
    t.PublishBeforeLogin("VersaoDisponivel", &TSMPrincipal::VersaoDisponivel, {"Arquivo"}).Reads();
    t.PublishBeforeLogin("VersaoDisponivelHostAtualizacao", &TSMPrincipal::VersaoDisponivelHostAtualizacao,
              {"Arquivo", Out("sHost")}).Reads();
    t.PublishBeforeLogin("VersaoDisponivelPdv", &TSMPrincipal::VersaoDisponivelPdv,
              {"pVersao", "pTerminalNome", "pNumeroHD", Out("sHost"), Out("sArquivoZip")}).Reads();
    t.PublishBeforeLogin("VersaoDisponivelPdv_v2", &TSMPrincipal::VersaoDisponivelPdv_v2,
              {"pVersao", "pTerminalNome", "pNumeroHD", "pCritica", Out("sHost"), Out("sArquivoZip")}).Reads();
    t.PublishBeforeLogin("NovoModeloUpdate", &TSMPrincipal::NovoModeloUpdate).Reads();
    t.PublishBeforeLogin("EnviarArquivo", &TSMPrincipal::EnviarArquivo).Reads();
    t.PublishBeforeLogin("EnviarAtualizacao", &TSMPrincipal::EnviarAtualizacao).Reads();
    t.PublishBeforeLogin("EnviarNovaVersao", &TSMPrincipal::EnviarNovaVersao, {"Arq"}).Reads();
    t.Publish("KaWinCmd", &TSMPrincipal::KaWinCmd, {"Comando"})
        .Writes(rule::Permission,
                "the principal holds the user administration permission");
    t.Publish("RetornarLogoEmpresa", &TSMPrincipal::RetornarLogoEmpresa).Reads();
    t.Publish("RetornarIconeVelumar", &TSMPrincipal::RetornarIconeVelumar).Reads();
}

// ---- Server assignment and health ----

int32_t TSMPrincipal::VerificarConexaoDataSnap(int32_t pTerminal, const std::string& sIPCliente,
                                               std::string& sIPServidor) {
    sIPServidor.clear();
    // Nothing found (every server full, or a failure) answers 0, which no assignment has.
    const std::vector<std::string> servidores = ServidoresConfigurados();
    const platform::IniFile& ini = ConfigLocal().Ini();
    const int limite = ini.ReadInteger(kSecao, "LimiteConexoesServidor", kLimitePadrao);
    auto positivo = [&ini](const char* chave, int padrao) {
        const int v = ini.ReadInteger(kSecao, chave, padrao);
        return v > 0 ? v : padrao;
    };
    // The call is open before login, so the only thing known of the caller is where the
    // request came from. Each address holds a bounded number of live assignments (one per
    // client address it reports, up to the setting; past it, its latest one is answered
    // again), and an assignment not asked for within the validity frees its slot: one
    // caller can no longer fill every server, nor hold the slots for good.
    const int validade = positivo("AtribuicaoServidorValidadeMinutos", kValidadeAtribuicaoPadrao);
    const int porEndereco = positivo("AtribuicoesServidorPorEndereco", kAtribuicoesPorEnderecoPadrao);
    const platform::rpc::RequestContext* ctx = platform::rpc::RequestContext::Current();
    const std::string origem = ctx != nullptr && ctx->transport == platform::rpc::TransportKind::Tcp
                                   ? ctx->remoteAddress
                                   : std::string();
    auto configurado = [&servidores](const std::string& ip) {
        return std::find(servidores.begin(), servidores.end(), ip) != servidores.end();
    };
    // Counting and inserting under the locks of the counted rows: two terminals asking at
    // once are served one after the other, so no server passes its limit. A deadlock
    // between them is settled by running the loser again; each round commits one of them,
    // so n terminals need at most n rounds.
    constexpr int kTentativas = 50;
    struct Atribuicao {
        int32_t Id = 0;
        std::string IPServidor;
    };
    try {
        const Atribuicao a = platform::RetryTransaction(
            *Servidor().ConexaoMysqlGravacao(), "atribuição de servidor",
            [&](platform::Connection& db) {
                Atribuicao r;
                auto renovar = [&db](int32_t id) {
                    platform::Query u(&db);
                    u.SetSQL("UPDATE ServidorConexao SET DataHoraUso = NOW() WHERE Id = :Id");
                    u.ParamByName("Id").SetAsInteger(id);
                    u.ExecSQL();
                };
                platform::Query q(&db);
                if (pTerminal != 0) {
                    q.SetSQL(
                        "SELECT Id, IPServidor FROM ServidorConexao WHERE Id = :Id "
                        "AND DataHoraUso >= NOW() - INTERVAL :Validade MINUTE FOR UPDATE");
                    q.ParamByName("Id").SetAsInteger(pTerminal);
                    q.ParamByName("Validade").SetAsInteger(validade);
                    q.Open();
                    if (!q.IsEmpty()) {
                        r.IPServidor = q.FieldByName("IPServidor").AsString();
                        r.Id = q.FieldByName("Id").AsInteger();
                        q.Close();
                        renovar(r.Id);
                        return r;
                    }
                    q.Close();
                }
                if (!origem.empty()) {
                    // The live assignments of this address on the servers of the list, the
                    // latest first.
                    q.SetSQL(
                        "SELECT Id, IPServidor, IPCliente FROM ServidorConexao WHERE EnderecoOrigem = :Origem "
                        "AND DataHoraUso >= NOW() - INTERVAL :Validade MINUTE ORDER BY DataHoraUso DESC, Id DESC "
                        "FOR UPDATE");
                    q.ParamByName("Origem").SetAsString(origem);
                    q.ParamByName("Validade").SetAsInteger(validade);
                    q.Open();
                    int vivas = 0;
                    Atribuicao maisRecente, mesmoCliente;
                    for (q.First(); !q.Eof(); q.Next()) {
                        const std::string ip = q.FieldByName("IPServidor").AsString();
                        if (!configurado(ip)) continue;
                        if (++vivas == 1) maisRecente = {q.FieldByName("Id").AsInteger(), ip};
                        if (mesmoCliente.Id == 0 && q.FieldByName("IPCliente").AsString() == sIPCliente.substr(0, 45))
                            mesmoCliente = {q.FieldByName("Id").AsInteger(), ip};
                    }
                    q.Close();
                    const Atribuicao& existente = mesmoCliente.Id != 0 ? mesmoCliente : maisRecente;
                    if (mesmoCliente.Id != 0 || vivas >= porEndereco) {
                        renovar(existente.Id);
                        return existente;
                    }
                }
                for (const std::string& ip : servidores) {
                    platform::Query c(&db);
                    c.SetSQL(
                        "SELECT Id FROM ServidorConexao WHERE IpServidor = :IpServidor "
                        "AND DataHoraUso >= NOW() - INTERVAL :Validade MINUTE FOR UPDATE");
                    c.ParamByName("IpServidor").SetAsString(ip);
                    c.ParamByName("Validade").SetAsInteger(validade);
                    c.Open();
                    if (c.RecordCount() > limite) continue;
                    platform::Query ins(&db);
                    ins.SetSQL(
                        "INSERT INTO ServidorConexao (IPServidor, IPCliente, EnderecoOrigem, DataHoraUso) "
                        "VALUES (:IPServidor, :IPCliente, :Origem, NOW())");
                    ins.ParamByName("IPServidor").SetAsString(ip);
                    ins.ParamByName("IPCliente").SetAsString(sIPCliente.substr(0, 45));
                    if (origem.empty())
                        ins.ParamByName("Origem").Clear(platform::FieldType::String);
                    else
                        ins.ParamByName("Origem").SetAsString(origem);
                    ins.ExecSQL();
                    r.IPServidor = ip;
                    r.Id = int32_t(db.LastInsertId());
                    break;
                }
                return r;
            },
            kTentativas);
        sIPServidor = a.IPServidor;
        RemoverAtribuicoesVencidas(validade);
        return a.Id;
    } catch (const std::exception&) {
        // Nothing was assigned: the row, if any, went with the rolled-back transaction.
        return 0;
    }
}

bool TSMPrincipal::Ativo() { return true; }

boost::json::object TSMPrincipal::DataSNAPStatus() {
    // Obtaining the connection opens it here, so a server that cannot be reached is
    // reported in its entry like a failing query.
    auto testar = [](platform::Connection* (TVelumarServidor::*obter)(), const char* nome) {
        json::object o;
        try {
            platform::Connection* db = (Servidor().*obter)();
            platform::Query q(db);
            q.Open("SELECT IdUser, Login FROM Usuarios ORDER BY IdUser DESC LIMIT 1");
            o["status"] = true;
            o["message"] = std::string(nome) + " database is operational.";
        } catch (const std::exception& e) {
            o["status"] = false;
            o["message"] = std::string(nome) + " database is unreachable: " + platform::MessageOf(e);
        }
        return o;
    };
    json::object leitura = testar(&TVelumarServidor::ConexaoMysqlLeitura, "Read");
    json::object gravacao = testar(&TVelumarServidor::ConexaoMysqlGravacao, "Write");
    const bool ok = leitura.at("status").as_bool() && gravacao.at("status").as_bool();
    json::object detalhes;
    detalhes["read_db"] = std::move(leitura);
    detalhes["write_db"] = std::move(gravacao);
    json::object r;
    r["status"] = ok;
    r["details"] = std::move(detalhes);
    return r;
}

void TSMPrincipal::StatusServidor(int32_t& QtdMaster, int32_t& QtdSlave, int32_t& QtdDravo,
                                  std::string& IPMaster, std::string& IPSlave, std::string& IPDravo,
                                  int32_t& PortaMaster, int32_t& PortaSlave, int32_t& PortaDravo) {
    TConfigLocal& c = ConfigLocal();
    QtdMaster = int32_t(Servidor().QtdConexoesGravacao());
    QtdSlave = int32_t(Servidor().QtdConexoesLeitura());
    QtdDravo = 0;
    IPMaster = c.GetSServidorGravacao();
    IPSlave = c.GetSServidorLeitura();
    IPDravo.clear();
    PortaMaster = c.GetPortaGravacao();
    PortaSlave = c.GetPortaLeitura();
    PortaDravo = 0;
}

int32_t TSMPrincipal::ServidorDS() { return Servidor().ServidorDS(); }

// ---- Versions ----

bool TSMPrincipal::VerificarVersao(const std::string& Arquivo) {
    FArquivo = Arquivo;
    FPasta = PastaAtualizacao();
    return VersaoMaisNovaNaPasta(Arquivo);
}

std::string TSMPrincipal::VersaoDisponivel(const std::string& Arquivo) {
    TConfigLocal& c = ConfigLocal();
    if (c.GetExibeExcecaoUpdate()) RaiseError(MensagemAtualizacaoManual(c.GetSClientHostUpdate()));
    if (BuildDesatualizado(StrToVersion(c.GetSVersaoNegada()), StrToVersion(Arquivo), true))
        return kMsgDesatualizado;
    return kMsgNenhumaAtualizacao;
}

std::string TSMPrincipal::VersaoDisponivelHostAtualizacao(const std::string& Arquivo, std::string& sHost) {
    TConfigLocal& c = ConfigLocal();
    sHost = c.GetSClientHostUpdate();
    if (BuildDesatualizado(StrToVersion(c.GetSVersaoPDV()), StrToVersion(Arquivo), false)) return kMsgDesatualizado;
    return kMsgNenhumaAtualizacao;
}

namespace {

// The published version for a terminal, as both VersaoDisponivelPdv variants find it.
bool VersaoPdv(const std::string& pVersao, const std::string& pTerminalNome, const std::string& pNumeroHD,
               bool porDigitos, bool somenteCritica, std::string& sHost, std::string& sArquivoZip) {
    sHost = ConfigLocal().GetSClientHostUpdate();
    sArquivoZip.clear();
    const char* func = "Func: VersaoDisponivelPdv - ";

    int32_t agencia = 0;
    try {
        std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeitura();
        q->SetSQL(
            "SELECT Seccionamento_Id FROM SeccionamentoPdv WHERE Terminal = :Terminal AND NumeroHD = :NumeroHD "
            "ORDER BY DataHoraAtualizacao DESC LIMIT 1");
        q->ParamByName("Terminal").SetAsString(pTerminalNome);
        q->ParamByName("NumeroHD").SetAsString(pNumeroHD);
        q->Open();
        if (!q->IsEmpty()) agencia = q->FieldByName("Seccionamento_Id").AsInteger();
    } catch (const std::exception& e) {
        Servidor().LogServidor(std::string(func) + "Erro ao retornar id do seccionamento: " + platform::MessageOf(e));
    }

    const std::string critica = somenteCritica ? "AND Versao.Critica=1 " : "";
    const std::string ordem = porDigitos ? "ORDER BY Func_Digits(Versao.Descricao) DESC LIMIT 1"
                                         : "ORDER BY Versao.Id DESC LIMIT 1";
    auto buscar = [&](const std::string& sql, const char* erro, std::string& numero, std::string& zip) {
        numero.clear();
        zip.clear();
        try {
            std::unique_ptr<platform::Query> q = Servidor().CriarADQueryLeitura();
            q->SetSQL(sql);
            if (q->FindParam("Seccionamento_Id")) q->ParamByName("Seccionamento_Id").SetAsInteger(agencia);
            q->Open();
            if (!q->IsEmpty()) {
                numero = q->FieldByName("NumeroVersao").AsString();
                zip = q->FieldByName("ArquivoZip").AsString();
            }
        } catch (const std::exception& e) {
            Servidor().LogServidor(std::string(func) + erro + platform::MessageOf(e));
        }
    };

    std::string numero, zip;
    if (agencia != 0)
        buscar("SELECT Versao.Descricao As NumeroVersao, Versao.ArquivoZip FROM Versao "
               "JOIN VersaoSeccionamento ON VersaoSeccionamento.Versao_Id = Versao.Id "
               "WHERE Versao.Publicada=1 AND Versao.Ativo=1 AND Versao.Sistema_Id=2 "
               "AND Versao.TipoAtualizacao = 'Seccionamento' "
               "AND VersaoSeccionamento.Seccionamento_Id = :Seccionamento_Id " +
                   critica + ordem,
               "Erro ao retornar versão do seccionamento: ", numero, zip);
    if (numero.empty() || zip.empty())
        buscar("SELECT Versao.Descricao As NumeroVersao, Versao.ArquivoZip FROM Versao "
               "WHERE Versao.Publicada=1 AND Versao.Ativo=1 AND Versao.Sistema_Id=2 "
               "AND Versao.TipoAtualizacao = 'Todos' " +
                   critica + ordem,
               "Erro ao retornar versão do tipo Todos: ", numero, zip);

    if (!BuildDesatualizado(StrToVersion(numero), StrToVersion(pVersao), false)) return false;
    sArquivoZip = zip;
    return true;
}

}  // namespace

bool TSMPrincipal::VersaoDisponivelPdv(const std::string& pVersao, const std::string& pTerminalNome,
                                       const std::string& pNumeroHD, std::string& sHost,
                                       std::string& sArquivoZip) {
    return VersaoPdv(pVersao, pTerminalNome, pNumeroHD, false, false, sHost, sArquivoZip);
}

bool TSMPrincipal::VersaoDisponivelPdv_v2(const std::string& pVersao, const std::string& pTerminalNome,
                                          const std::string& pNumeroHD, bool pCritica, std::string& sHost,
                                          std::string& sArquivoZip) {
    return VersaoPdv(pVersao, pTerminalNome, pNumeroHD, true, pCritica, sHost, sArquivoZip);
}

bool TSMPrincipal::NovoModeloUpdate() { return ParametroGlobal().AsString("NovoModeloDownloadUpdate") == "S"; }

// ---- Update files ----

platform::Variant TSMPrincipal::EnviarArquivo() { return PacoteArquivoAtualizacao("Arquivo.Ini"); }

platform::Variant TSMPrincipal::EnviarAtualizacao() {
    return PacoteArquivoAtualizacao(TrocarExtensao(NomeArquivoCliente(FArquivo), ".zip"));
}

platform::Variant TSMPrincipal::EnviarNovaVersao(const std::string& Arq) { return PacoteArquivoAtualizacao(Arq); }

// ---- Workstation agent, logo and icon ----

std::string SeloKaWinCmd(const std::string& Comando) {
    const std::string numero = ConfigLocal().Ini().ReadString(kSecao, "SeloKaWinCmd", kSeloPadrao);
    return MD5DigestToHex(MD5OfText(Comando + numero));
}

void TSMPrincipal::KaWinCmd(const std::string& Comando) {
    // Commands run on the company's workstations: only an operator holding the user
    // administration permission queues them, and each one is written to the service log
    // with who queued it.
    const auto principal = PrincipalAtual();
    if (SessaoVinculadaAoPrincipal() && !principal) RaiseError(kMsgSessaoNaoAutenticada);
    ExigirAdministradorDeUsuarios();
    platform::Query q(Servidor().ConexaoMysqlGravacao());
    q.SetSQL("INSERT INTO KaWinCmd(Comando, Controle, Sistema) VALUES(:Comando, :Controle, 1)");
    q.ParamByName("Comando").SetAsString(Hexadecimal(platform::Utf8ToCp1252(Comando)));
    q.ParamByName("Controle").SetAsString(SeloKaWinCmd(Comando));
    q.ExecSQL();
    const std::string quem = principal ? "usuário " + std::to_string(principal->Usuario_Id) + " (" +
                                             principal->Usuario_Login + ")"
                                       : "chamador web";
    Servidor().LogServidor("KaWinCmd: comando enfileirado por " + quem + ": " + Comando);
}

std::string TSMPrincipal::RetornarLogoEmpresa() {
    try {
        const TKaPassagemGateway gateway = dadosreferencia::LicencaHashKaPassagem(*Servidor().ConexaoMysqlGravacao());
        std::string host = platform::Trim(gateway.Host);
        const std::string token = gateway.Token;
        if (token.empty()) return {};
        if (host.empty()) host = ConfigLocal().Ini().ReadString(kSecao, "EnderecoGatewayPadrao", kGatewayPadrao);
        if (host.find("://") == std::string::npos) host = "https://" + host;
        auto base = boost::urls::parse_uri(host);
        if (!base) throw platform::Exception("Endereço do gateway inválido: " + platform::net::UrlOrigin(host));
        // The gateway's address may carry a path of its own; the parameter's path follows it.
        boost::urls::url endereco(*base);
        std::string caminho(endereco.encoded_path());
        while (!caminho.empty() && caminho.back() == '/') caminho.pop_back();
        endereco.set_encoded_path(caminho + "/v1/parameter");
        endereco.set_encoded_query("name=logo");

        platform::net::HttpClient http;
        http.ConnectTimeoutMs = 60000;
        http.TimeoutMs = 120000;  // connecting and reading, 60 s each
        http.FollowRedirects = true;
        // The token is for the gateway alone: a redirect to any other host, or from https
        // down to http, ends the request before the token goes anywhere else.
        http.RedirectsSameHostOnly = true;
        platform::net::HttpRequest req;
        req.Method = platform::net::HttpMethod::Get;
        req.Url = endereco.buffer();
        req.Headers = {{"Content-Type", "application/json; charset=utf-8"},
                       {"Accept", "application/json"},
                       {"hash", token}};
        const platform::net::HttpResponse resp = http.Send(req);
        if (!resp.Ok())
            throw platform::Exception("HTTP/1.1 " + std::to_string(resp.StatusCode) + " " + resp.StatusText,
                                      "EHttpProtocolError");
        const json::value corpo = platform::net::ParseJsonBody(resp);
        const json::value* valor = nullptr;
        if (corpo.is_array() && !corpo.as_array().empty() && corpo.as_array()[0].is_object())
            valor = corpo.as_array()[0].as_object().if_contains("value");
        else if (corpo.is_object())
            valor = corpo.as_object().if_contains("value");
        if (!valor) return {};
        if (valor->is_string()) return platform::Trim(std::string(valor->as_string()));
        if (valor->is_null()) return {};
        return platform::Trim(json::serialize(*valor));
    } catch (const std::exception& e) {
        Servidor().LogServidor("RetornarLogoEmpresa: " + platform::ClassNameOf(e) + " - " + platform::MessageOf(e));
        return {};
    }
}

platform::Variant TSMPrincipal::RetornarIconeVelumar() {
    try {
        return Servidor().ResultOleVariant("SELECT Arquivo As Icone FROM Parametro WHERE Nome = \"IconeVelumar\"");
    } catch (const std::exception& e) {
        RaiseError("Erro ao consultar ícone personalizado: " + platform::MessageOf(e));
    }
}
