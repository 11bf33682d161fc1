// uSMAtualizacao: the update-folder routines and the legacy update module (see
// uSMAtualizacao.h).
#include "host/uSMAtualizacao.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"

namespace {

// Ordinals of the client's field and parameter types in a packed parameter list.
constexpr int64_t kTipoCampoBlob = 15;
constexpr int64_t kTipoParametroEntrada = 1;

// Does not return, so CaminhoArquivoAtualizacao can use it as a plain guard before building the
// path.
[[noreturn]] void NomeInvalido(const std::string& nome) {
    RaiseError("Nome de arquivo inválido: \"" + nome +
               "\". Informe apenas o nome de um arquivo da pasta de atualização.");
}

}  // namespace

// Joined without a separator, so this relies on ExeFolder() ending in one.
std::string PastaAtualizacao() { return ExeFolder() + "Update/"; }

std::string NomeArquivoCliente(const std::string& caminho) {
    // Backslash and colon are searched explicitly because a POSIX path library would not split a
    // Windows path. A path ending in a separator gives "", which CaminhoArquivoAtualizacao then
    // refuses.
    const size_t p = caminho.find_last_of("/\\:");
    return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

std::string TrocarExtensao(const std::string& nome, const std::string& extensao) {
    // Only the last dot counts: "a.b.exe" becomes "a.b.zip", and a name without a dot just gains
    // the extension.
    const size_t p = nome.find_last_of('.');
    return (p == std::string::npos ? nome : nome.substr(0, p)) + extensao;
}

std::string CaminhoArquivoAtualizacao(const std::string& nome) {
    // The explicit length 4 keeps the NUL in the searched set; without it the literal would end at
    // the colon.
    if (nome.empty() || nome == "." || nome == ".." ||
        nome.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
        NomeInvalido(nome);
    return PastaAtualizacao() + nome;
}

platform::Variant PacoteArquivoAtualizacao(const std::string& nome) {
    const std::string caminho = CaminhoArquivoAtualizacao(nome);
    std::error_code ec;
    std::ifstream f;
    // The error_code overload turns a failed lookup into false, and a folder is never opened; both
    // leave the stream closed and end in the same error below.
    if (std::filesystem::is_regular_file(caminho, ec)) f.open(caminho, std::ios::binary);
    // The folder's own name only: the caller never learns where the instance lives.
    if (!f.is_open())
        throw platform::Exception("Não foi possível abrir o arquivo \"Update/" + nome +
                                      "\": arquivo inexistente ou sem permissão de leitura.",
                                  "EFOpenError");
    // The whole file is held in memory, and an empty file gives an empty blob instead of an error.
    platform::Bytes conteudo{std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())};
    platform::VariantArray parametro{platform::Variant(std::string("UPDATE")),
                                     platform::Variant(std::move(conteudo)),
                                     platform::Variant(kTipoCampoBlob),
                                     platform::Variant(kTipoParametroEntrada),
                                     platform::Variant(int64_t(0)),
                                     platform::Variant(int64_t(0)),
                                     platform::Variant(int64_t(0))};
    // The outer array is the parameter list, the inner one its single parameter.
    return platform::VarArrayOf({platform::VarArrayOf(std::move(parametro))});
}

FileVersion VersaoArquivoServidor(const std::string& caminho) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(caminho);
    // On a POSIX host "C:\PDV\VRK_Cliente.exe" is not absolute, so it yields 0.0.0.0.
    if (caminho.empty() || !p.is_absolute()) return {};
    // Resolves ".." and symbolic links before the comparison, even when the file itself does not
    // exist.
    const fs::path alvo = fs::weakly_canonical(p, ec);
    if (ec) return {};
    const fs::path base = fs::weakly_canonical(fs::path(ExeFolder()), ec);
    if (ec) return {};
    // Inside the instance folder only: compare the leading components.
    auto b = base.begin(), a = alvo.begin();
    // Whole components are compared, not a text prefix: with base /srv/app, /srv/app2/x.exe fails
    // at the third component.
    for (; b != base.end(); ++b, ++a) {
        if (b->empty()) continue;  // trailing separator of the folder
        if (a == alvo.end() || *a != *b) return {};
    }
    return ReadFileVersion(alvo.string());
}

bool VersaoMaisNovaNaPasta(const std::string& arquivoCliente) {
    const std::string caminho = CaminhoArquivoAtualizacao(NomeArquivoCliente(arquivoCliente));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(caminho, ec)) return false;
    return CompareVersion(ReadFileVersion(caminho), VersaoArquivoServidor(arquivoCliente)) > 0;
}

std::string RespostaVersaoLegada(FileVersion arquivo, FileVersion cliente) {
    if (CompareVersion(arquivo, cliente) > 0)
        return "ATUALIZAÇÃO DISPONÍVEL( " + VersionToStr(arquivo) + " )clique aqui para baixar!";
    return kMsgSistemaAtualizado;
}

// ---- TSMAtualizacao ----

void TSMAtualizacao::Publish(platform::rpc::MethodTable<TSMAtualizacao>& t) {
    // The legacy clients' update module only checks versions and hands out update files;
    // its clients never log in.
    t.OpenBeforeLogin();
    t.Publish("EnviarArquivo", &TSMAtualizacao::EnviarArquivo).Reads();
    t.Publish("EnviarAtualizacao", &TSMAtualizacao::EnviarAtualizacao).Reads();
    t.Publish("EnviarNovaVersao", &TSMAtualizacao::EnviarNovaVersao, {"Arq"}).Reads();
    t.Publish("VerificarVersao", &TSMAtualizacao::VerificarVersao, {"Arquivo"}).Reads();
    t.Publish("VersaoDisponivel", &TSMAtualizacao::VersaoDisponivel, {"Arquivo"}).Reads();
}

platform::Variant TSMAtualizacao::EnviarArquivo() { return PacoteArquivoAtualizacao("Arquivo.Ini"); }

platform::Variant TSMAtualizacao::EnviarAtualizacao() {
    // Needs an earlier VerificarVersao or VersaoDisponivel in the session to set FArquivo;
    // otherwise the name asked for is just ".zip".
    return PacoteArquivoAtualizacao(TrocarExtensao(NomeArquivoCliente(FArquivo), ".zip"));
}

// Arq is not reduced to its last component, so a name with a path is refused, not trimmed.
platform::Variant TSMAtualizacao::EnviarNovaVersao(std::string Arq) { return PacoteArquivoAtualizacao(Arq); }

bool TSMAtualizacao::VerificarVersao(std::string Arquivo) {
    FArquivo = Arquivo;
    FPasta = PastaAtualizacao();
    return VersaoMaisNovaNaPasta(Arquivo);
}

std::string TSMAtualizacao::VersaoDisponivel(std::string Arquivo) {
    if (Arquivo == kVersaoRecusada) RaiseError(kMsgVersaoRecusada);
    // Arquivo carries a version here, not a file name, so the fixed name is remembered and a
    // following EnviarAtualizacao sends VRK_Cliente.zip.
    FArquivo = kArquivoClienteLegado;
    FPasta = PastaAtualizacao();
    const std::string caminho = CaminhoArquivoAtualizacao(kArquivoClienteLegado);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(caminho, ec)) return kMsgNenhumaAtualizacao;
    return RespostaVersaoLegada(ReadFileVersion(caminho), StrToVersion(Arquivo));
}
