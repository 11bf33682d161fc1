// uSMVendas: the sales module's creation and destruction and its log writers with their
// publication (see uSMVendas.h for the other files of the class; the method table is in
// uSMVendasPublicacao.cpp).
#include "sales/uSMVendas.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/KaUtils.h"
#include "host/KaLogFile.h"
#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "host/uSMPrincipal.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "schedules/uSMHorarios.h"

namespace {

void Nenhum(platform::rpc::ServerModule*) {}

// Exactly n characters: cut, or filled with blanks on the right (counted in characters,
// so an accented login keeps its columns).
std::string Colunas(const std::string& texto, size_t n) {
    std::string r;
    size_t chars = 0;
    for (size_t i = 0; i < texto.size() && chars < n;) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > texto.size()) len = texto.size() - i;
        r.append(texto, i, len);
        i += len;
        ++chars;
    }
    r.append(n - chars, ' ');
    return r;
}

template <class M>
void Liberar(TSMVendas::TModulo<M>& campo) {
    // The field is cleared before its module runs its destruction.
    TSMVendas::TModulo<M> m(campo.release(), campo.get_deleter());
    campo = TSMVendas::TModulo<M>(nullptr, &Nenhum);
    m.reset();
}

}  // namespace

TSMVendas::TSMVendas()
    : FSMHorario(nullptr, &Nenhum),
      FSMPrincipal(nullptr, &Nenhum),
      FSMPessoa(nullptr, &Nenhum) {}

TSMVendas::~TSMVendas() = default;

void TSMVendas::PublishLogs(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("Log", &TSMVendas::Log, {"sMsg", "sArquivo"}).Reads();
    t.Publish("LogArquivo", &TSMVendas::LogArquivo, {"Operacao", "Texto", "Usuario_Login"}).Reads();
    t.Publish("LogHistorico", &TSMVendas::LogHistorico,
              {"Operacao", "Entidade", "Atributo", "Valor", "Chave", "Tipo", "Usuario_Id"})
        .Writes(rule::Owner,
                "the history line is written in the principal's own name: the user id sent must be the "
                "session's");
    t.Publish("StatusInfo", &TSMVendas::StatusInfo, {"sMsg"}).Reads();
}

void TSMVendas::OnCreate() {
    FGravacao.reset();
    FConsultas.reset();
    FSMHorario = platform::rpc::ServerModule::Create<TSMHorarios>(Context());
    FSMPrincipal = platform::rpc::ServerModule::Create<TSMPrincipal>(Context());
    FSMPessoa = platform::rpc::ServerModule::Create<TSMPessoa>(Context());
    FAtendimentoAlpManual = false;
}

void TSMVendas::OnDestroy() {
    // The services hold the companions: they go first.
    FGravacao.reset();
    FConsultas.reset();
    Liberar(FSMHorario);
    Liberar(FSMPrincipal);
    Liberar(FSMPessoa);
}

void TSMVendas::Log(const std::string& sMsg, const std::string& sArquivo) {
    // Clients name the file; it must stay below the instance folder like every topic log.
    const std::string rel = ReplaceAll(sArquivo, "\\", "/");
    bool valido = !rel.empty() && rel.front() != '/' && rel.back() != '/' &&
                  rel.find('\0') == std::string::npos;
    for (const std::string& parte : platform::SplitString(rel, "/"))
        if (parte == ".." || parte == "." || parte.empty()) valido = false;
    if (!valido) throw platform::Exception("Caminho de log fora da pasta da instância: " + sArquivo);
    // The server's own logs are not a caller's to write: caller text counts under the other
    // files' cap, where it cannot rotate them out.
    const std::string primeira = rel.substr(0, rel.find('/'));
    if (rel.find('/') != std::string::npos &&
        (platform::SameText(primeira, "Log") || platform::SameText(primeira, "LogServidor")))
        throw platform::Exception("Caminho de log reservado aos logs do servidor: " + sArquivo);
    // Nor is the operation log beside the program.
    if (platform::SameText(ExeFolder() + rel, ArquivoLogOperacoes()))
        throw platform::Exception("Caminho de log reservado aos logs do servidor: " + sArquivo);
    logarquivo::ExigirTextoDoChamador(sMsg.size());
    const std::string caminho = ExeFolder() + rel;
    logarquivo::CriarPastas(std::filesystem::path(caminho).parent_path().string());
    logarquivo::Gravar(caminho, platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", LogNow()) + " - " +
                                    logarquivo::UmaLinha(sMsg) + "\n");
}

std::function<void(const std::string& Texto, const std::string& Arquivo)> TSMVendas::EscritorLog() {
    return [this](const std::string& Texto, const std::string& Arquivo) { Log(Texto, Arquivo); };
}

std::string TSMVendas::ArquivoLogOperacoes() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without /proc the name the program was started by, which is the same file's.
    std::string nome = ec ? std::filesystem::path(program_invocation_short_name).stem().string() : exe.stem().string();
    return ExeFolder() + nome + ".log";
}

std::string TSMVendas::EntradaLogArquivo(const std::string& Operacao, const std::string& Texto,
                                         const std::string& Usuario_Login) {
    return Colunas(Usuario_Login, 15) + Colunas(Operacao, 20) + Texto;
}

void TSMVendas::LogArquivo(const std::string& Operacao, const std::string& Texto,
                           const std::string& Usuario_Login) {
    VerificarPrincipalLogin(Usuario_Login);
    logarquivo::ExigirTextoDoChamador(Operacao.size() + Texto.size());
    try {
        TKaLogFile::ClassWrite(ArquivoLogOperacoes(), EntradaLogArquivo(Operacao, Texto, Usuario_Login));
    } catch (const std::exception& e) {
        // The callers log on their way out of a sale: a full disk must not undo the sale.
        if (Context()) ContextoDe(*this).LogServidor("TSMVendas.LogArquivo: " + std::string(e.what()));
    }
}

void TSMVendas::LogHistorico(const std::string& Operacao, const std::string& Entidade,
                             const std::string& Atributo, const std::string& Valor, int32_t Chave,
                             int32_t Tipo, int32_t Usuario_Id) {
    VerificarPrincipalUsuario(Usuario_Id);
    ContextoDe(*this).LogHistoricoNew(Operacao, Entidade, Atributo, Valor, Tipo, Chave, Usuario_Id);
}

void TSMVendas::StatusInfo(const std::string&) {}
