// KaBPe.Servico: the requests of TKaBPE to the company's BP-e REST service. See KaBPe.h.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <boost/json.hpp>

#include "base/KaUtils.h"
#include "bpe/KaBPe.Resposta.h"
#include "bpe/KaBPe.h"
#include "host/uSMMonitor.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/net/HttpClient.h"

namespace fs = std::filesystem;
namespace net = platform::net;

// Holds only the HTTP status; the body of the same reply is in JSONResult, which the next Enviar
// overwrites. The initial 0 does not count as Ok.
struct TKaBPE::TRetorno {
    int Status = 0;
    std::string StatusText;
    bool Ok() const { return Status >= 200 && Status < 300; }
};

namespace {

// An existing folder is accepted, and its permissions are set again on every call, so a folder
// that was opened wider returns to owner access only.
void CriarPastaPrivada(const fs::path& pasta) {
    fs::create_directories(pasta);
    fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace);
}

// Written whole under a temporary name, readable by the service account alone, then put
// in place: a reader never sees half a key.
void GravarArquivoPrivado(const fs::path& arquivo, const std::string& conteudo) {
    fs::path temporario = arquivo;
    temporario += ".tmp";
    {
        std::ofstream f(temporario, std::ios::binary | std::ios::trunc);
        if (!f) throw platform::Exception("Não foi possível criar o arquivo " + temporario.string());
        // Set before the first byte is written, so the content is never in a file with wider
        // access.
        fs::permissions(temporario, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        f.write(conteudo.data(), std::streamsize(conteudo.size()));
        // Flushed inside the block so that a write error shows here, before the rename; the target
        // then keeps its earlier content.
        if (!f.flush()) throw platform::Exception("Não foi possível gravar o arquivo " + temporario.string());
    }
    // The block above has closed the stream by now. The temporary file lies in the same folder, so
    // this is a rename within one file system and replaces an earlier file in one step.
    fs::rename(temporario, arquivo);
}

std::string AgenteUsuario() {
    static const std::string agente = "Mozilla/4.0 (compatible; IndyLibrary) VRK/" + VersaoServidorExecutavel();
    return agente;
}

}  // namespace

void TKaBPE::LogBPe(const std::string& texto) {
    if (OnLogBPe) OnLogBPe(texto);
}

// Sends one request and waits for the reply. caminho is joined to URL as it stands, so the caller
// encodes it; a metodo other than "POST" is sent as GET. An HTTP error status does not raise here:
// it comes back in TRetorno for the caller to judge.
TKaBPE::TRetorno TKaBPE::Enviar(const char* metodo, const std::string& caminho, const std::string& corpo) {
    net::HttpRequest req;
    req.Method = std::string_view(metodo) == "POST" ? net::HttpMethod::Post : net::HttpMethod::Get;
    req.Url = URL + caminho;
    req.Headers = {{"Authorization", "BRVN vrk:" + Token},
                   {"x-log-id", std::to_string(Usuario_Id)},
                   {"Accept", "application/json; charset=utf-8"},
                   {"Accept-Charset", "UTF-8"}};
    if (req.Method == net::HttpMethod::Post) req.ContentType = "application/json; charset=utf-8";
    req.Body = corpo;
    req.TimeoutMs = TimeoutMs;
    // Connecting gets at most 30 seconds of the whole: a TimeoutMs of 10000 stays 10000, one of
    // 60000 gives 30000.
    req.ConnectTimeoutMs = TimeoutMs < 30000 ? TimeoutMs : 30000;
    // The header carries the token: it never follows a redirect to another host.
    req.RedirectsSameHostOnly = true;
    req.UserAgent = AgenteUsuario();
    req.CaFile = CaFile;
    // The same limit as the parse, so no body is fetched that Analisar would refuse for its size.
    req.MaxResponseBytes = TamanhoMaximoResposta;
    net::HttpResponse resp;
    try {
        resp = net::Send(req);
    } catch (const net::HttpError& e) {
        // A timeout becomes EAbort, while other transport errors go on unchanged. Either way
        // JSONResult is not assigned.
        if (e.Kind() == net::HttpErrorKind::Timeout) throw platform::EAbort();
        throw;
    }
    // Kept for error statuses too, since LerRetorno reads the cause from the body.
    JSONResult = std::move(resp.Body);
    TRetorno r;
    r.Status = resp.StatusCode;
    r.StatusText = resp.StatusText;
    return r;
}

void TKaBPE::TratarResposta(const boost::json::object* JSONObject) {
    // A null object changes nothing and fires no event.
    if (!JSONObject) return;
    TratarRespostaBPe(*JSONObject, Resposta);
    DoOnResposta(Resposta);
}

// The reply (or error body) into Resposta; on an HTTP error status the status stands in
// for a code the body did not give, and OnErro is raised.
void TKaBPE::LerRetorno(const TRetorno& r) {
    // Callers reset Resposta before the request, because a body that is not JSON leaves it
    // untouched and an old code would hide the HTTP one. A 404 with an HTML page thus gives code
    // 404 and the status text, while a code given in the body is kept.
    if (LerRespostaBPe(JSONResult, Resposta)) DoOnResposta(Resposta);
    if (r.Ok()) return;
    if (Resposta.CodigoStatus == 0) {
        Resposta.CodigoStatus = r.Status;
        Resposta.Motivo = r.StatusText;
    }
    DoOnErro(Resposta.CodigoStatus, Resposta.Motivo);
}

bool TKaBPE::Executar() {
    Resposta = TKaBPe_Resposta();
    JSONResult.clear();
    JSONString.clear();
    MontarJSON(EstruturaDemoJSON);
    JSONString = GerarJSONEmissao();
    if (SalvarJSON) GravarLogRequisicao(JSONString);
    const TRetorno r = Enviar("POST", Host, JSONString);
    LerRetorno(r);
    if (r.Ok() && SalvarXML) {
        // The key becomes a file name, so it must be 44 digits. An invalid one is only logged, and
        // the result of the emission stays the same.
        if (ChaveAcessoValida(Resposta.ChaveAcesso)) {
            const fs::path pasta = ExeFolder() + "xml bpe";
            CriarPastaPrivada(pasta);
            SaveToFile((pasta / (Resposta.ChaveAcesso + "_bp-e.xml")).string());
        } else {
            LogBPe("Espelho do BP-e não gravado, chave de acesso inválida: " + Resposta.ChaveAcesso);
        }
    }
    // Does not depend on the HTTP status or on SalvarXML: the raw reply is kept whenever the
    // service reports contingency. The milliseconds in the name keep replies within the same
    // second apart.
    if (Resposta.Contingencia) {
        const fs::path pasta = ExeFolder() + "logbpe_contingencia";
        CriarPastaPrivada(pasta);
        GravarTextoEmArquivo(
            (pasta / ("logbpe_contingencia" + platform::FormatDateTime("ddmmYY_hhnnsszzz", platform::Now()) + ".txt"))
                .string(),
            JSONResult, false, false);
    }
    if (Resposta.Contingencia || Resposta.Emitido) return true;
    // For an HTTP error LerRetorno has already called DoOnErro; this covers a successful request
    // whose document was not issued, so the caller is told once.
    if (r.Ok()) DoOnErro(Resposta.CodigoStatus, Resposta.Motivo);
    return false;
}

// Common path of the event requests. The result says only that the HTTP status was 2xx; what the
// service decided is in Resposta.
bool TKaBPE::ExecutarEvento(const std::string& caminho, const std::string& rotulo, const std::string& corpo) {
    Resposta = TKaBPe_Resposta();
    JSONResult.clear();
    JSONString = corpo;
    if (Log) GravarLogRequisicao(rotulo + JSONString);
    const TRetorno r = Enviar("POST", caminho, JSONString);
    LerRetorno(r);
    return r.Ok();
}

bool TKaBPE::ExecutarCancelamento() {
    std::string corpo = CorpoEvento(Cancelado.ChaveAcesso, Cancelado.Justificativa, Cancelado.Protocolo);
    ExecutarEvento(HostCancelar, "Cancelamento: ", corpo);
    // The protocol decides, not the HTTP status: a 200 reply without one gives false.
    return !Resposta.Protocolo.empty();
}

bool TKaBPE::ExecutarNaoEmbarcou() {
    std::string corpo = CorpoEvento(NaoEmbarcou.ChaveAcesso, NaoEmbarcou.Justificativa, NaoEmbarcou.Protocolo);
    return ExecutarEvento(HostNaoEmbarcou, "Não embarque: ", corpo);
}

bool TKaBPE::ExecutarTrocarDePoltrona() {
    return ExecutarEvento(HostAlterarPoltrona, "Alterar poltrona: ", CorpoTrocaPoltrona());
}

bool TKaBPE::ConsultarStatus(const std::string& pChaveAcesso) {
    Resposta = TKaBPe_Resposta();
    JSONResult.clear();
    JSONString.clear();
    if (Log) GravarLogRequisicao("Consultar situação chave acesso: " + pChaveAcesso);
    // The key is a path segment: encoded, it can never reach another path.
    const TRetorno r = Enviar("GET", "consultar/situacao/" + net::UrlEncode(pChaveAcesso), {});
    LerRetorno(r);
    // Both conditions must hold: a 200 reply with code 101 gives false.
    return r.Ok() && (Resposta.CodigoStatus == 100 || Resposta.CodigoStatus == 102);
}

bool TKaBPE::ExecutarNFse(int32_t iPassagem_Id) {
    Resposta = TKaBPe_Resposta();
    JSONResult.clear();
    JSONString = CorpoEvento(NaoEmbarcou.ChaveAcesso, NaoEmbarcou.Justificativa, NaoEmbarcou.Protocolo);
    if (Log) GravarLogRequisicao("Não embarque: " + JSONString);
    const TRetorno r = Enviar("POST", "nfse.v1/emitir/" + std::to_string(iPassagem_Id), JSONString);
    // This reply is not parsed: the whole body becomes Motivo and CodigoStatus stays 0, so the
    // error event below gets the HTTP status.
    Resposta.Motivo = JSONResult;
    if (r.Ok()) return true;
    DoOnErro(r.Status, Resposta.Motivo);
    return false;
}

void TKaBPE::ConsultarCertificado() {
    Resposta = TKaBPe_Resposta();
    JSONResult.clear();
    JSONString.clear();
    HostCertificados = "certificados";
    TRetorno r = Enviar("GET", HostCertificados, {});
    if (!r.Ok()) {
        DoOnErro(r.Status, JSONResult);
        return;
    }
    // Read into its own list before the loop, since each download overwrites JSONResult.
    const std::vector<TCertificadoBPe> lista = LerCertificadosBPe(JSONResult);
    const fs::path pasta = ExeFolder() + "certificados";
    for (const TCertificadoBPe& c : lista) {
        std::string codigo;
        for (char ch : c.Empresa)
            if (ch != '"') codigo += ch;
        // A certificate with an unusable or empty code is logged and skipped, and the others are
        // still fetched.
        if (!CodigoEmpresaCertificadoValido(codigo)) {
            LogBPe("Certificado " + std::to_string(c.CertificadoId) + " ignorado, código de empresa inválido: " + codigo);
            continue;
        }
        CriarPastaPrivada(pasta);
        HostCertificados = "certificados/" + std::to_string(c.CertificadoId) + "/private_key/download";
        r = Enviar("GET", HostCertificados, {});
        // A failed download ends the whole run; the files already written stay in place.
        if (!r.Ok()) {
            DoOnErro(r.Status, JSONResult);
            return;
        }
        // JSONResult now holds the downloaded key, not JSON. Two certificates with the same code
        // share one file name, so the later one remains.
        GravarArquivoPrivado(pasta / ("CERTIFICADO_" + codigo + ".crt"), JSONResult);
    }
}

// Reads back the file that ConsultarCertificado stored under the same code, so that must have run
// for this company first; otherwise opening the file raises.
std::string TKaBPE::LerCertificadoPassagem() {
    const std::string& codigo = Passagem.BilheteCodigo;
    // Tested before the code enters the path below.
    if (!CodigoEmpresaCertificadoValido(codigo))
        throw platform::Exception("Código de empresa inválido para o certificado: " + codigo);
    const std::string arquivo = ExeFolder() + "certificados/CERTIFICADO_" + codigo + ".crt";
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) throw platform::Exception("Não foi possível abrir o arquivo " + arquivo);
    std::string texto, linha;
    while (std::getline(f, linha)) {
        // getline removes the LF and this the CR, so files with either line end give the same
        // text, each line closed by CR LF, the last one included.
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        texto += linha;
        texto += "\r\n";
    }
    return texto;
}
